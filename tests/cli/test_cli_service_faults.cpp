// korvel-cli service commands where the window's texts and frames are not
// enough for a script: the model-dependent VAT form of vat and fiscalize on
// every model and variant (compared with the frame the window's printer
// object sends), printers that give no sign of life, periodic report dates
// the dialog would drop, what fiscalize says after it stopped, and a
// recording that the disk did not take whole.

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "FakeLine.h"
#include "Frames.h"
#include "Processes.h"
#include "Pty.h"
#include "SimPeer.h"
#include "VirtualClock.h"
#include "history/HistoryStore.h"
#include "lib/VirtualPrinter.h"
#include "link/Drukarka.h"
#include "link/ServiceObserver.h"

namespace {

using korvel::test::ProcessResult;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// An entity file (CP1250, CR LF) with a header, a NIP and the VAT rates;
// `extra` lines replace or add keys.
std::string podFile(const korvel::test::TempDir& dir, const std::string& extra = {})
{
    // The name is fixed, so a second call with the same folder overwrites the first file.
    const std::string path = (dir.path / "firma.pod").string();
    // The extra lines come after the standard ones, so "PTUC=abc" follows "PTUC=5" and takes its
    // place by coming later. The temporary stream is closed at the end of the statement, before
    // the path is handed out.
    std::ofstream(path, std::ios::binary)
        << "Linia1=FIRMA\r\nLinia2=ul. D\xB3uga 5\r\nNIP=123-45-67-890\r\nPTUA=23\r\nPTUB=8\r\n"
           "PTUC=5\r\nPTUD=0\r\nPTUE=zw\r\nPTUF=nak\r\nPTUG=nak\r\n"
        << extra;
    return path;
}

// A steady clock, so that setting the computer's time during a test cannot move the virtual
// printer's time back or make it jump.
std::int64_t monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A printer of our own on the master side of a pty, served by a thread:
// `behaviour` gets everything received so far (at every input and every
// 20 ms) and writes what it answers.
class PtyPrinter {
public:
    using Behaviour = std::function<void(korvel::test::Pty&, const std::string& received)>;
    // With flood the printer also pours out bytes whenever the line takes them, whatever the
    // behaviour does.
    explicit PtyPrinter(Behaviour behaviour, bool flood = false)
        : m_behaviour(std::move(behaviour)), m_flood(flood)
    {
        // Started in the body, when all the members are initialised, since the thread uses them at
        // once.
        m_thread = std::thread([this] { run(); });
    }
    // The join has to come before the members go, because the thread still uses the pty and the
    // mutex. The loop looks at the flag after each wait of at most 20 ms.
    ~PtyPrinter()
    {
        m_stop = true;
        m_thread.join();
    }
    // The thread holds a pointer to this object, so a copy would leave it serving the wrong one.
    PtyPrinter(const PtyPrinter&) = delete;
    PtyPrinter& operator=(const PtyPrinter&) = delete;
    bool ok() const { return m_pty.ok(); }
    const std::string& device() const { return m_pty.slavePath(); }
    // A copy taken under the lock, so a test can look at it while the thread is still receiving.
    std::string received()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    void run()
    {
        const std::string flood(4096, 'A');
        while (!m_stop && m_pty.ok()) {
            // POLLOUT is asked for only when flooding. An idle line can nearly always be written
            // to, so asking for it without need would make poll return at once and the loop spin.
            pollfd p{m_pty.masterFd(), static_cast<short>(POLLIN | (m_flood ? POLLOUT : 0)), 0};
            ::poll(&p, 1, 20);
            // The behaviour gets a copy and runs outside the lock, so received() does not have to
            // wait while an answer is being written.
            std::string all;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if ((p.revents & POLLIN) != 0) {
                    char buf[4096];
                    // One read per pass is enough: what is left over makes the next poll return at
                    // once.
                    const ssize_t n = ::read(m_pty.masterFd(), buf, sizeof buf);
                    if (n > 0)
                        m_received.append(buf, static_cast<std::size_t>(n));
                }
                all = m_received;
            }
            if (m_flood && (p.revents & POLLOUT) != 0) {
                // How much was taken does not matter, since the aim is to keep the line full; what
                // did not fit is followed by more of the same.
                const ssize_t ignored = ::write(m_pty.masterFd(), flood.data(), flood.size());
                (void)ignored;
            }
            // Called after a timeout as well, which lets a behaviour send an answer that falls due
            // with time and not with input.
            m_behaviour(m_pty, all);
        }
    }

    korvel::test::Pty m_pty;
    Behaviour m_behaviour;
    bool m_flood;
    std::mutex m_mutex;
    std::string m_received;
    // Written by the destructor and read by the thread without the mutex, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The virtual printer in real time behind the pty, silent from the moment
// `silentWhen` says so (given the commands it has carried out).
PtyPrinter::Behaviour
virtualPrinter(std::function<bool(const std::vector<korvel::sim::CommandRecord>&)> silentWhen)
{
    // Kept behind a shared pointer because a std::function may be copied: the copies must go on
    // with the same printer and the same position in the input.
    struct State {
        korvel::sim::VirtualPrinter printer;
        std::size_t fed = 0;
    };
    auto state = std::make_shared<State>();
    return [state, silentWhen](korvel::test::Pty& pty, const std::string& received) {
        const std::int64_t now = monotonicMs();
        // The received text is the whole of it from the start, so only the part after fed is new.
        // With 10 bytes fed and 14 received, the printer gets the last 4; without fed it would
        // carry out old commands again.
        if (received.size() > state->fed) {
            state->printer.input(std::string_view(received).substr(state->fed), now);
            state->fed = received.size();
        }
        // Taken on each call, input or not, so that an answer the printer holds back for a while
        // still goes out.
        const std::string answer = state->printer.takeOutput(now);
        // Asked after the input was handled, so the command that brings on the silence gets no
        // answer itself. The printer's state has changed by then, and the answer taken above is
        // dropped, not kept for later.
        if (!answer.empty() && !silentWhen(state->printer.commands()))
            pty.write(answer);
    };
}

// ---------------------------------------------------------------- the VAT form of every model

struct ModelRow {
    const char* name;
    const char* simModel;
    korvel::sim::Model model;
    int variant; // the digit before #R (the sim's --wariant for the QX-7 models)
};

// GoogleTest finds this by argument lookup and prints the row's name in its messages instead of
// the bytes of the struct.
void PrintTo(const ModelRow& row, std::ostream* os)
{
    *os << row.name;
}

// The frame the window's printer object sends for the rates after the
// connection's identification (Identify on the main printer object, then
// WriteVatRates), on the same printer in virtual time.
std::string windowVatFrame(const ModelRow& row, const double rates[7])
{
    // The clock, the ports and the peer are local, so each call starts with a new printer and no
    // real time passes.
    korvel::test::VirtualClock clock;
    korvel::test::FakePorts ports(clock);
    korvel::sim::PrinterOptions options;
    options.model = row.model;
    options.variant = row.variant;
    korvel::test::SimPeer peer(options);
    ports.add("com3", &peer);
    DrukarkaClass printer;
    printer.SetPort("COM3", 9600);
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(printer.OpenPort());
    // Has to come before the rates: the form of the frame depends on the model and variant learned
    // here.
    printer.Identify(0);
    // The port keeps everything written since it was opened. The length before the call marks
    // where the rates frame begins and leaves the identification out of the comparison.
    const std::size_t before = ports.written("com3").size();
    printer.SetVatRates(rates);
    const std::string frame = ports.written("com3").substr(before);
    printer.ClosePort();
    return korvel::test::escapedBytes(frame);
}

// Each row is checked three ways: the frame of the window's printer object, the one from vat and
// the one from fiscalize must be the same.
class CliVatForm : public ::testing::TestWithParam<ModelRow> {};

TEST_P(CliVatForm, VatAndFiscalizeSendTheWindowsFrameForTheIdentifiedModel)
{
    if (!std::filesystem::exists(korvel::test::simProgram()))
        GTEST_SKIP() << "korvel-sim is not built";
    const ModelRow& row = GetParam();
    // The printer object takes the special rates as negative numbers: -2 goes with zw and -1 with
    // nak, in the same order as on the command line below.
    const double rates[7] = {23, 8, 5, 0, -2, -1, -1};
    const std::string window = windowVatFrame(row, rates);
    // The new form for QX-7 and QX-7LT of variant 3 or 4, the old one otherwise.
    const bool qx = row.model == korvel::sim::Model::Qx7 || row.model == korvel::sim::Model::Qx7Lt;
    const bool newForm = qx && (row.variant == 3 || row.variant == 4);
    // Compares the reference itself with a written-out frame. Otherwise a change in the shared
    // code could alter both sides at once and the later comparisons would still agree.
    EXPECT_EQ(window,
              korvel::test::escapedFrameOf(newForm ? "7$p23.00/8.00/5.00/0.00/100/101/101/"
                                                   : "7;0;0;0;0;2;1;1$p23.00/8.00/5.00/0.00/0.00/0.00/0.00/"))
        << row.name;

    korvel::test::TempDir dir;
    const std::vector<std::string> simArgs = {"--model", row.simModel, "--wariant",
                                              std::to_string(row.variant)};
    {
        // The inner block ends this printer before the next one starts, so fiscalize meets a fresh
        // printer and not one whose rates vat has already changed.
        korvel::test::SimProcess sim(simArgs);
        ASSERT_TRUE(sim.running());
        const ProcessResult vat =
            korvel::test::runCli({"vat", "-v", "--no-history", "--port", sim.device(), "--folder",
                                  dir.path.string(), "23", "8", "5", "0", "zw", "nak", "nak"});
        EXPECT_EQ(vat.status, 0) << vat.err;
        // With -v the frames sent are shown on standard error in their escaped form, which is why
        // the reference is escaped too.
        EXPECT_TRUE(contains(vat.err, "Zapytanie: " + window)) << vat.err;
    }
    korvel::test::SimProcess sim(simArgs);
    ASSERT_TRUE(sim.running());
    const ProcessResult fiscalize =
        korvel::test::runCli({"fiscalize", "-v", "--no-history", "--yes", "--pod", podFile(dir), "--port",
                              sim.device(), "--folder", dir.path.string()},
                             60000);
    EXPECT_EQ(fiscalize.status, 0) << fiscalize.out << fiscalize.err;
    EXPECT_TRUE(contains(fiscalize.err, "Zapytanie: " + window)) << fiscalize.err;
    EXPECT_TRUE(contains(fiscalize.out, "Stan po fiskalizacji:")) << fiscalize.out;
    EXPECT_TRUE(contains(fiscalize.out, "Tryb fiskalny.")) << fiscalize.out;
}

using korvel::sim::Model;
// The QX-7 models run with variants 2 to 5, so each edge of the range that takes the new form is
// tested from both sides. The names are letters and digits alone because GoogleTest makes test
// names of them.
INSTANTIATE_TEST_SUITE_P(Models, CliVatForm,
                         ::testing::Values(ModelRow{"Kaptor", "kaptor", Model::Kaptor, 1},
                                           ModelRow{"Strada", "strada", Model::Strada, 1},
                                           ModelRow{"StradaEj", "strada-ej", Model::StradaEj, 1},
                                           ModelRow{"Rz410", "rz410", Model::Rz410, 1},
                                           ModelRow{"Orbita", "orbita", Model::Orbita, 1},
                                           ModelRow{"Qx7Variant2", "qx7", Model::Qx7, 2},
                                           ModelRow{"Qx7Variant3", "qx7", Model::Qx7, 3},
                                           ModelRow{"Qx7Variant4", "qx7", Model::Qx7, 4},
                                           ModelRow{"Qx7Variant5", "qx7", Model::Qx7, 5},
                                           ModelRow{"Qx7LtVariant2", "qx7lt", Model::Qx7Lt, 2},
                                           ModelRow{"Qx7LtVariant3", "qx7lt", Model::Qx7Lt, 3},
                                           ModelRow{"Qx7LtVariant4", "qx7lt", Model::Qx7Lt, 4},
                                           ModelRow{"Qx7LtVariant5", "qx7lt", Model::Qx7Lt, 5}),
                         [](const ::testing::TestParamInfo<ModelRow>& row) { return row.param.name; });

// ---------------------------------------------------------------- no sign of life

struct DeadRow {
    std::string name;
    const char* command; // "header" or "receipt-test"
    bool history;
    // Decides which printer is used: if it holds anything, korvel-sim is started with it and own
    // and flood are not looked at.
    std::vector<std::string> simArgs; // a korvel-sim fault, or empty for a printer of our own
    PtyPrinter::Behaviour own;
    bool flood = false;
};

void PrintTo(const DeadRow& row, std::ostream* os)
{
    *os << row.name;
}

// Silence, garbage, lateness, a flood and endless busy answers look different on the line but must
// end alike for a script: exit 1 and a message that starts the same way.
class CliNoSignOfLife : public ::testing::TestWithParam<DeadRow> {};

TEST_P(CliNoSignOfLife, SaysSoAndExitsOne)
{
    if (!std::filesystem::exists(korvel::test::simProgram()))
        GTEST_SKIP() << "korvel-sim is not built";
    const DeadRow& row = GetParam();
    std::unique_ptr<korvel::test::SimProcess> sim;
    std::unique_ptr<PtyPrinter> own;
    std::string device;
    if (!row.simArgs.empty()) {
        sim = std::make_unique<korvel::test::SimProcess>(row.simArgs);
        ASSERT_TRUE(sim->running());
        device = sim->device();
    } else {
        own = std::make_unique<PtyPrinter>(row.own, row.flood);
        ASSERT_TRUE(own->ok());
        device = own->device();
    }
    // A new folder for each row, so no earlier run can have left a history or a port there.
    korvel::test::TempDir dir;
    std::vector<std::string> args = {row.command, "--port", device, "--folder", dir.path.string()};
    // The header command needs at least one line of text; without it the run would end as a usage
    // error before reaching the printer.
    if (std::string(row.command) == "header")
        args.push_back("SKLEP");
    if (!row.history)
        args.push_back("--no-history");
    const ProcessResult r = korvel::test::runCli(args, 60000);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // Only the common beginning is compared, because the message goes on differently for different
    // faults.
    EXPECT_TRUE(contains(r.err, "drukarka nie")) << r.err;
    // Needs a printer of our own, whose input can be looked at, and the history, which makes the
    // command ask the printer something before its own frames. $f belongs to the header frame and
    // $h to the one that opens a receipt.
    if (own && row.history) {
        // Nothing after the unanswered question: no header, no receipt.
        const std::string received = own->received();
        EXPECT_FALSE(contains(received, "$f")) << korvel::test::escapedBytes(received);
        EXPECT_FALSE(contains(received, "$h")) << korvel::test::escapedBytes(received);
    }
}

// Answers every ENQ with a byte that is not a status: busy for ever. Each
// printer has a thread of its own, so the count is the printer's.
void busyForEver(korvel::test::Pty& pty, const std::string& received)
{
    static thread_local std::size_t answered = 0;
    // Counted anew from the whole text on each call, as the text only grows. If it holds 3 ENQs
    // and 2 were answered, the loop below writes one byte, so each ENQ gets exactly one answer.
    std::size_t enqs = 0;
    for (char c : received)
        enqs += c == '\x05' ? 1 : 0;
    for (; answered < enqs; ++answered)
        pty.write(std::string(1, '\0'));
}

// Two commands, with and without history, against five printers: 20 rows. The name joins all
// three, as in HeaderSilentWithHistory, which keeps the names distinct as GoogleTest requires.
std::vector<DeadRow> deadRows()
{
    std::vector<DeadRow> rows;
    for (const char* command : {"header", "receipt-test"}) {
        const std::string base = std::string(command) == "header" ? "Header" : "ReceiptTest";
        for (const bool history : {true, false}) {
            const std::string mode = history ? "WithHistory" : "NoHistory";
            // Captures the loop variables by reference, which holds because it is called within
            // the same pass and not kept.
            auto add = [&](const char* printer, std::vector<std::string> simArgs,
                           PtyPrinter::Behaviour b = {}, bool flood = false) {
                rows.push_back(
                    {base + printer + mode, command, history, std::move(simArgs), std::move(b), flood});
            };
            add("Silent", {"--usterka", "cisza"});
            add("Garbage", {"--usterka", "smieci"});
            add("FourSecondsLate", {"--usterka", "wolna", "--opoznienie", "4000"});
            // The behaviour does nothing but must be there: calling an empty std::function throws.
            // The bytes come from the flood flag.
            add(
                "Flooding", {}, [](korvel::test::Pty&, const std::string&) {}, true);
            add("BusyForEver", {}, &busyForEver);
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Printers, CliNoSignOfLife, ::testing::ValuesIn(deadRows()),
                         [](const ::testing::TestParamInfo<DeadRow>& row) { return row.param.name; });

// ---------------------------------------------------------------- periodic report dates

TEST(CliPeriodicReport, ADateUnderTwoCharactersIsRefusedByName)
{
    // The named part is the message's own wording: which of the two dates it is and the text
    // exactly as it was given, in quotes.
    struct Case {
        std::string from, to, named;
    };
    const Case cases[] = {
        {"2024-05-01", "x", "druga data \"x\""},
        {"", "2024-05-01", "pierwsza data \"\""},
        {"x", "2024-05-01", "pierwsza data \"x\""},
        {"2024-05-01", "", "druga data \"\""},
    };
    for (const Case& c : cases) {
        const ProcessResult r = korvel::test::runCli({"report", "--dry-run", "periodic", c.from, c.to});
        // Even an empty date is a refusal (3) and not a usage error, since both arguments are
        // there.
        EXPECT_EQ(r.status, 3) << c.from << "|" << c.to << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.from << "|" << c.to;
        EXPECT_TRUE(contains(r.err, c.named)) << r.err;
        // A date that is too short must be reported as such. Comparing it with the other one could
        // give a misleading message about their order.
        EXPECT_FALSE(contains(r.err, "Druga data jest wcześniejsza")) << r.err;
    }
}

// ---------------------------------------------------------------- fiscalize after it stopped

TEST(CliFiscalizeDryRun, TheNewerProcedureStoppedByACheckEndsWithoutReading)
{
    // The line with which a dry run shows that the procedure would read the printer again at its
    // end; its presence is what tells the two procedures apart below.
    const std::string kReadAgain = "(koniec: program odczytuje drukarkę ponownie)";
    struct Case {
        const char* what;
        std::string pod;
    };
    // Each text spoils one thing in an otherwise valid file, so the check named is the one that
    // stops the procedure. "PTUD=zw" is enough for two exempt rates because the file already has
    // PTUE=zw.
    const Case cases[] = {
        {"empty header", "Linia1=\r\nLinia2=\r\n"},
        {"50-byte line", "Linia2=" + std::string(50, 'x') + "\r\n"},
        {"invalid rate", "PTUC=abc\r\n"},
        {"two exempt rates", "PTUD=zw\r\n"},
        {"invalid NIP", "NIP=12345\r\n"},
    };
    for (const Case& c : cases) {
        korvel::test::TempDir dir;
        const std::string pod = podFile(dir, c.pod);
        const ProcessResult newer =
            korvel::test::runCli({"fiscalize", "--pod", pod, "--generation", "2", "--dry-run"});
        // Both procedures refuse with 3; they differ in what is printed after the stop.
        EXPECT_EQ(newer.status, 3) << c.what << "\n" << newer.err;
        EXPECT_FALSE(contains(newer.out, kReadAgain)) << c.what << "\n" << newer.out;
        // The older procedure reads the printer again at its end in every case.
        const ProcessResult older =
            korvel::test::runCli({"fiscalize", "--pod", pod, "--generation", "1", "--dry-run"});
        EXPECT_EQ(older.status, 3) << c.what << "\n" << older.err;
        EXPECT_TRUE(contains(older.out, kReadAgain)) << c.what << "\n" << older.out;
    }
}

TEST(CliFiscalize, APrinterSilentAfterTheReadoutIsReportedAsNotAnswering)
{
    // Silent from the preliminary daily report on: the procedure's frames go
    // out, nothing answers, and the closing readout finds no printer.
    PtyPrinter printer(virtualPrinter([](const std::vector<korvel::sim::CommandRecord>& done) {
        // Looks through the whole list and not at the last command alone, so once the report is in
        // it the printer stays silent for good.
        for (const auto& c : done)
            if (c.command == "#r")
                return true;
        return false;
    }));
    ASSERT_TRUE(printer.ok());
    korvel::test::TempDir dir;
    // With --yes no question waits for an answer, so the run goes on by itself until the printer
    // falls silent.
    const ProcessResult r = korvel::test::runCli({"fiscalize", "--pod", podFile(dir), "--yes", "--no-history",
                                                  "--port", printer.device(), "--folder", dir.path.string()},
                                                 60000);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // No answer must not be taken for an answer: saying that the printer did not enter fiscal mode
    // would claim a state nobody has read. For the same reason no closing state is printed.
    EXPECT_TRUE(contains(r.err, "drukarka nie odpowiada")) << r.err;
    EXPECT_FALSE(contains(r.err, "nie przeszła w tryb fiskalny")) << r.err;
    EXPECT_FALSE(contains(r.out, "Stan po fiskalizacji:")) << r.out;
}

TEST(CliFiscalize, CancellingEitherProcedureExitsThree)
{
    if (!std::filesystem::exists(korvel::test::simProgram()))
        GTEST_SKIP() << "korvel-sim is not built";
    struct Case {
        const char* model;
        const char* answers; // standard input
    };
    // The older procedure cancelled at its question after the NIP step (the
    // printer is fiscal then), the newer at its first question.
    const Case cases[] = {{"strada", "t\nn\n"}, {"strada-ej", "n\n"}};
    // A new printer for each case, because the first one is left in fiscal mode when the procedure
    // is cancelled.
    for (const Case& c : cases) {
        korvel::test::SimProcess sim({"--model", c.model});
        ASSERT_TRUE(sim.running());
        korvel::test::TempDir dir;
        // The command runs without --yes and takes its answers from the pipe. A pipeline's exit
        // status is that of its last command, so the shell hands on korvel-cli's own. The paths
        // stand in single quotes and so must not contain one.
        const std::string command = "printf '" + std::string(c.answers) + "' | exec '" +
                                    korvel::test::cliProgram() + "' fiscalize --no-history --pod '" +
                                    podFile(dir) + "' --port '" + sim.device() + "' --folder '" +
                                    dir.path.string() + "'";
        const ProcessResult r = korvel::test::runProcess({"/bin/sh", "-c", command}, 60000);
        EXPECT_EQ(r.status, 3) << c.model << "\n" << r.out << r.err;
        EXPECT_TRUE(contains(r.err, "fiskalizacja przerwana")) << r.err;
    }
}

// ---------------------------------------------------------------- a recording cut short

TEST(CliRecord, ARecordingTheDiskDidNotTakeWholeFailsTheCommand)
{
    if (!std::filesystem::exists(korvel::test::simProgram()))
        GTEST_SKIP() << "korvel-sim is not built";
    korvel::test::SimProcess sim({});
    ASSERT_TRUE(sim.running());
    korvel::test::TempDir dir;
    const std::string record = (dir.path / "r.rec").string();
    // A file size limit stands in for a disk that fills: writes past it fail
    // (the signal it would raise is ignored, as a full disk raises none).
    const std::string command = "trap '' XFSZ; exec prlimit --fsize=1200 -- '" + korvel::test::cliProgram() +
                                "' read --port '" + sim.device() + "' --record '" + record + "' --folder '" +
                                dir.path.string() + "'";
    // An ignored signal stays ignored across exec, so the trap set in the shell still holds in
    // korvel-cli: a write past 1200 bytes returns an error there instead of ending the process.
    const ProcessResult r = korvel::test::runProcess({"/bin/sh", "-c", command}, 60000);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // The message must name the recording and call it incomplete, so the failure is not taken for
    // one of the readout, whose result is still printed.
    EXPECT_TRUE(contains(r.err, "zapis wymiany")) << r.err;
    EXPECT_TRUE(contains(r.err, "niepełny")) << r.err;
    EXPECT_TRUE(contains(r.out, "ENumerPF=")) << "the readout itself went through\n" << r.out;
    // The same command with room for the file exits 0.
    const ProcessResult whole = korvel::test::runCli(
        {"read", "--port", sim.device(), "--record", record, "--folder", dir.path.string()});
    // Same printer, same path, no limit: this shows that the failure above came from the size and
    // not from the printer or the place of the file.
    EXPECT_EQ(whole.status, 0) << whole.err;
}

} // namespace

// ---------------------------------------------------------------- what the history records

namespace {

// Runs the commands with the history left on and then opens the database they wrote, so the tests
// see what is on the disk and not what the program says about it.
class CliHistoryRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(korvel::test::simProgram()))
            GTEST_SKIP() << "korvel-sim is not built";
        m_sim = std::make_unique<korvel::test::SimProcess>(std::vector<std::string>{});
        ASSERT_TRUE(m_sim->running());
    }
    ProcessResult cli(std::vector<std::string> args)
    {
        // Appended at the end, behind the command's own arguments. The folder is the same in all
        // calls, so each run finds the printer and the history left by the one before.
        args.insert(args.end(), {"--port", m_sim->device(), "--folder", m_dir.path.string()});
        return korvel::test::runCli(args);
    }
    // Opens the store anew on each call, after the command has ended, so rows written since the
    // last look are included. The number is the one the simulated printer reports, and rows are
    // looked up by it.
    std::vector<korvel::history::OperationRow> operations()
    {
        korvel::history::HistoryStore store;
        EXPECT_TRUE(store.Open((m_dir.path / korvel::history::HistoryStore::kFileName).string()));
        return store.Operations("KRV00012345");
    }

    korvel::test::TempDir m_dir;
    std::unique_ptr<korvel::test::SimProcess> m_sim;
};

} // namespace

TEST_F(CliHistoryRecords, EveryFrameThatIsNotAQueryIsRecordedAndQueriesAreNot)
{
    ASSERT_EQ(cli({"receipt-test"}).status, 0);
    const std::size_t first = operations().size(); // the readout that met the printer, the receipt
    // Fatal, because the later counts build on it. The first command to meet a printer adds a
    // readout of its own, so one receipt gives two rows.
    ASSERT_EQ(first, 2u);
    // Covers raw queries through send, with and without checksum, as well as the commands that
    // only read. The exit codes are checked too, since a query that failed would prove nothing
    // about recording.
    for (const std::vector<std::string>& query : {std::vector<std::string>{"send", "0#s"},
                                                  {"send", "#v"},
                                                  {"send", "--no-checksum", "23#s"},
                                                  {"status"},
                                                  {"identify"},
                                                  {"clock"},
                                                  {"enq"},
                                                  {"read"}})
        EXPECT_EQ(cli(query).status, 0) << query[0];
    EXPECT_EQ(operations().size(), first) << "queries change nothing and record nothing";

    const ProcessResult cancel = cli({"send", "--no-wait", "#e"});
    ASSERT_EQ(cancel.status, 0) << cancel.err;
    const auto ops = operations();
    // One row and not two: the printer is known by now, so no new readout is added before the
    // frame.
    ASSERT_EQ(ops.size(), first + 1);
    EXPECT_EQ(ops.back().kind, korvel::history::kKindFrame);
    EXPECT_EQ(ops.back().result, "ok");
    EXPECT_TRUE(contains(ops.back().exchange, korvel::test::escapedFrameOf("#e"))) << ops.back().exchange;
    // Checked before it is dereferenced: the state before the command is optional in a row.
    ASSERT_TRUE(ops.back().before);
    EXPECT_EQ(ops.back().before->type, "KORVEL STRADA");
}

TEST_F(CliHistoryRecords, ACommandThatIsNotIrreversibleNamesThePrinterWithOneStatusQuery)
{
    ASSERT_EQ(cli({"receipt-test"}).status, 0); // meets the printer: a whole readout
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"receipt-test"}, {"report", "periodic", "2000-01-01", "2000-01-31"}}) {
        // The row is const, so -v is added to a copy made on the spot.
        const ProcessResult r = cli([&] {
            auto a = command;
            a.push_back("-v");
            return a;
        }());
        EXPECT_EQ(r.status, 0) << r.err;
        // No identification, no clock: one status query before the command.
        EXPECT_FALSE(contains(r.err, "P#v")) << r.err;
        EXPECT_FALSE(contains(r.err, "#c")) << r.err;
        // The query as it looks in the -v output; it goes out without a checksum, right from the
        // payload to the closing ESC \.
        const std::string status = "Zapytanie: [x1B]P0#s[x1B]\\";
        const std::size_t at = r.err.find(status);
        EXPECT_NE(at, std::string::npos) << r.err;
        // The second search starts one character further on, so finding nothing there means that
        // the query was sent exactly once.
        EXPECT_EQ(r.err.find(status, at + 1), std::string::npos) << r.err;
    }
    const auto ops = operations();
    // The readout and the receipt from the first command, then a row each for the second receipt
    // and the periodic report.
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[0].kind, korvel::history::kKindReadout);
    // Starts at 1 because row 0 is the readout. The others must name the printer in full although
    // a single status query was sent: the type comes from what was already known.
    for (std::size_t i = 1; i < ops.size(); ++i) {
        ASSERT_TRUE(ops[i].before) << i;
        EXPECT_EQ(ops[i].before->uniqueNumber, "KRV00012345");
        EXPECT_EQ(ops[i].before->type, "KORVEL STRADA");
    }
    EXPECT_EQ(ops[3].kind, korvel::history::kKindPeriodicReport);
}
