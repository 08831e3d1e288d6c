// The detection report: the probe tells its observer what it does, without
// changing a byte or a millisecond of what it does, and the report names the
// real cause of every outcome. Also the port-open messages built from facts
// and the windows' exchanges that explain a port that did not open.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>

#include "ProbePeers.h"
#include "Processes.h"
#include "ScriptedDialogs.h"
#include "SimPeer.h"
#include "connection/Fiscalbiblio.h"
#include "connection/SearchReport.h"
#include "goods/GoodsSession.h"
#include "link/PrinterExchange.h"
#include "platform/ProgramFolder.h"
#include "ports/PortOpenMessage.h"

using namespace korvel::test;

namespace {

// The port-open diagnosis reads the COM map of the program folder: a temporary one.
class TemporaryProgramFolder : public ::testing::Environment {
public:
    // Runs once before the first test. The directory must exist before its path is set as the
    // program folder.
    void SetUp() override
    {
        m_dir = std::make_unique<TempDir>();
        korvel::setProgramFolder(m_dir->path.string());
    }
    // Clears the folder first, so the setting does not name a directory that is already deleted.
    void TearDown() override
    {
        korvel::setProgramFolder({});
        m_dir.reset();
    }

private:
    std::unique_ptr<TempDir> m_dir;
};
// The call has to run before the tests start, and initialising a namespace-scope constant does
// that. The framework owns the environment and deletes it, so nothing here may.
const auto* const g_folder = ::testing::AddGlobalTestEnvironment(new TemporaryProgramFolder);

using Event = std::tuple<int, std::int64_t, std::string>; // kind, time from the start, bytes

KorvelPortsType portRecord(int number, int code)
{
    KorvelPortsType r;
    r.portNumber = r.key = number;
    r.portName = "com" + std::to_string(number);
    r.deviceCode = code;
    r.description = "device";
    return r;
}

// What one run leaves behind. Event times count from the start of the run, so two runs can be
// compared directly; attempts stays empty when no recorder was attached.
struct ProbeRun {
    int result = 0;
    std::vector<Event> events;
    std::int64_t elapsed = 0;
    std::vector<korvel::ProbeAttempt> attempts;
};

struct Scenario {
    const char* name;
    korvel::sim::PrinterOptions printer;
    int recordCode; // -1: the named-port search (FindPrinter), else one probe with a record of this code
    int result;
    std::vector<std::string> verdictWords; // in the verdict or hint of the attempt that decided
};

// Runs the scenario on a fresh virtual printer, with or without a recorder.
ProbeRun runScenario(const Scenario& s, bool observed)
{
    // Clock, line and printer are built anew on each call, so two runs of a scenario start alike
    // and a difference between them can come only from the observer.
    VirtualClock clock;
    FakePorts ports(clock);
    SimPeer printer(s.printer);
    ports.add("com5", &printer);
    // Declared before the scope that points to it, so the scope ends first and no observer is left
    // pointing at a destroyed recorder.
    korvel::ProbeRecorder recorder;
    std::optional<korvel::ScopedProbeObserver> scope;
    if (observed)
        scope.emplace(&recorder);
    ProbeRun run;
    const std::int64_t start = clock.nowMs();
    if (s.recordCode < 0) {
        std::string name = "com5";
        int speed = 0;
        // Searches com5 over several speeds, each try an attempt of its own; the else branch makes
        // a single attempt at 9600.
        run.result = FindPrinter(nullptr, name, speed);
    } else {
        FastCom port;
        const KorvelPortsType record = portRecord(5, s.recordCode);
        run.result = ProbePort(port, "com5", 9600, &record);
    }
    run.elapsed = clock.nowMs() - start;
    for (const LineEvent& e : ports.events("com5"))
        run.events.emplace_back(static_cast<int>(e.kind), e.time - start, e.bytes);
    run.attempts = recorder.take();
    return run;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

korvel::sim::PrinterOptions printerAt(int speed, korvel::sim::Model model = korvel::sim::Model::Strada,
                                      korvel::sim::Fault fault = korvel::sim::Fault::None)
{
    korvel::sim::PrinterOptions o;
    o.speed = speed;
    o.model = model;
    o.fault = fault;
    return o;
}

TEST(SearchReport, ObservedProbeIsByteAndTimeIdenticalAndNamesTheCause)
{
    using korvel::sim::Fault;
    using korvel::sim::Model;
    // Each row gives the printer, the way in, the expected code and the words the telling attempt
    // must contain. In the first row the printer listens at 19200, so the attempt at 9600 is
    // silent and its verdict has to point to the later success.
    const Scenario scenarios[] = {
        {"printer at 19200, searched from 9600",
         printerAt(19200),
         -1,
         kProbeFiscalPrinter,
         {"nic nie odpowiada przy 9600", "odpowiada drukarka fiskalna przy prędkości 19200"}},
        {"silent printer",
         printerAt(9600, Model::Strada, Fault::Silent),
         -1,
         kProbeNoAnswer,
         {"nic nie odpowiada", "kabel", "zasilanie", "właściwy port"}},
        {"copy device on its discovered port",
         printerAt(9600, Model::CopyDevice),
         3,
         kProbeCopyDevice,
         {"Kopia Elektroniczna", "nie drukarka fiskalna"}},
        {"LUMINA on its discovered port",
         printerAt(9600, Model::Lumina),
         6,
         kProbeLumina,
         {"LUMINA", "nie obsługuje"}},
        {"LUMINA on a plain port", printerAt(9600, Model::Lumina), -1, kProbeLumina, {"drukarka LUMINA"}},
        {"a line that never falls quiet",
         printerAt(9600, Model::Strada, Fault::NeverQuiet),
         -1,
         kProbeNeverQuiet,
         {"nie ucichła", "nadaje bez przerwy"}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        const ProbeRun plain = runScenario(s, false);
        const ProbeRun observed = runScenario(s, true);
        EXPECT_EQ(plain.result, s.result);
        EXPECT_EQ(observed.result, plain.result);
        EXPECT_EQ(observed.elapsed, plain.elapsed);
        // Compares kind, time and bytes of each event in order, so a request moved by a
        // millisecond fails.
        EXPECT_EQ(observed.events, plain.events);
        EXPECT_TRUE(plain.attempts.empty());

        // The recorder saw exactly the bytes that went over the line.
        ASSERT_FALSE(observed.attempts.empty());
        // Only steps both sent and written count. A request sent after the port was closed is
        // recorded with written unset and must not be expected on the wire; the LUMINA check at
        // 9600 leads to one.
        std::string sent;
        for (const korvel::ProbeAttempt& a : observed.attempts)
            for (const korvel::ProbeStep& step : a.steps)
                if (step.sent && step.written)
                    sent += step.bytes;
        std::string wire;
        for (const Event& e : observed.events)
            if (std::get<0>(e) == LineEvent::Write)
                wire += std::get<2>(e);
        EXPECT_EQ(sent, wire);
        EXPECT_EQ(observed.attempts.back().result, s.result);

        // The first attempt carries the cause of a wrong speed; otherwise the last decides.
        const korvel::ProbeAttempt& telling =
            s.result == kProbeFiscalPrinter ? observed.attempts.front() : observed.attempts.back();
        // The whole list goes in with the attempt because its meaning depends on the others:
        // silence means a wrong speed when another attempt was answered, and cable, power or port
        // when none was.
        const korvel::AttemptVerdict v = korvel::JudgeAttempt(telling, observed.attempts);
        for (const std::string& word : s.verdictWords)
            EXPECT_NE((v.verdict + " | " + v.hint).find(word), std::string::npos)
                << v.verdict << " | " << v.hint;
        const std::string report = joined(korvel::SearchReportLines(observed.attempts));
        EXPECT_NE(report.find("Port com5, 9600 bodów"), std::string::npos) << report;
        EXPECT_NE(report.find("werdykt: " + v.verdict), std::string::npos) << report;
    }
}

TEST(SearchReport, ReportShowsBytesWithTimesAndSendsIntoAClosedPort)
{
    VirtualClock clock;
    FakePorts ports(clock);
    ScriptedPeer silent;
    ports.add("com5", &silent);
    korvel::ProbeRecorder recorder;
    {
        korvel::ScopedProbeObserver scope(&recorder);
        FastCom port;
        EXPECT_EQ(ProbePort(port, "com5", 9600, nullptr), kProbeNoAnswer);
    }
    const std::vector<std::string> lines = korvel::SearchReportLines(recorder.attempts());
    // The times trace the probe: 10 ms after opening and 10 more give +20; each unanswered status
    // query waits 1300, giving +1320 and +2620; the LUMINA check takes 300 and closing 100, giving
    // +3020; the last wait of 500 ends at 3520 ms. Control bytes are shown as hex in brackets,
    // printable ones as they are, so the double backslash is one character of output.
    const std::vector<std::string> expected{
        "Port com5, 9600 bodów (bez opisu portu)",
        "  otwarcie: port otwarty",
        "  +20 ms wysłano:  [x10][x05]",
        "  +1320 ms wysłano:  [x10][x05]",
        "  +2620 ms wysłano:  [x10][x05][x1B]P0^91[x1B]\\",
        // The LUMINA check at 9600 closed the port: the last request goes nowhere.
        "  +3020 ms wysłano (port zamknięty, nic nie wyszło): [x10][x1A][x1B]S",
        "  wynik: -1 (port nie otworzył się lub nic nie odpowiedziało), 3520 ms",
        "  werdykt: nic nie odpowiada",
        "  wskazówka: Sprawdź kabel, zasilanie drukarki i czy to właściwy port.",
    };
    EXPECT_EQ(lines, expected);
}

TEST(SearchReport, PortsThatDoNotOpenAreToldByKind)
{
    VirtualClock clock;
    FakePorts ports(clock);
    ports.refuse("com6", korvel::LineFailure::Busy);
    ports.refuse("com7", korvel::LineFailure::NoPermission);
    korvel::ProbeRecorder recorder;
    {
        korvel::ScopedProbeObserver scope(&recorder);
        for (const char* name : {"com6", "com7", "com8"}) {
            std::string n = name;
            int speed = 0;
            EXPECT_EQ(FindPrinter(nullptr, n, speed), kProbeNoAnswer) << name;
        }
    }
    const auto& attempts = recorder.attempts();
    // Must hold before the indexing below: attempts 0 to 2 belong to com6, 3 to 5 to com7 and 6 to
    // 8 to com8, so 0, 3 and 6 are the first of each port.
    ASSERT_EQ(attempts.size(), 9u); // three speeds each
    struct Expect {
        std::size_t index;
        const char* verdict;
        const char* hint;
    };
    for (const Expect& e : {Expect{0, "port zajęty", "zajęty przez inny program"},
                            Expect{3, "brak uprawnień do portu", "usermod -aG"},
                            Expect{6, "port nie istnieje", "Port com8 nie istnieje"}}) {
        const korvel::AttemptVerdict v = korvel::JudgeAttempt(attempts[e.index], attempts);
        EXPECT_FALSE(attempts[e.index].opened);
        // A port that did not open leaves no steps, unlike one closed midway, whose later sends
        // are still recorded.
        EXPECT_TRUE(attempts[e.index].steps.empty());
        EXPECT_EQ(v.verdict, e.verdict);
        EXPECT_NE(v.hint.find(e.hint), std::string::npos) << v.hint;
    }
    const std::vector<std::string> table = korvel::SearchReportTable(attempts);
    ASSERT_EQ(table.size(), 10u);
    // A search backwards from position 0 can match only at the start, so this checks the beginning
    // of the first row under the heading.
    EXPECT_EQ(table[1].rfind("com6    9600      bez opisu portu   -1     ", 0), 0u) << table[1];
}

TEST(SearchReport, LockHolderIsFoundByDeviceAndInode)
{
    // Lines in the form of /proc/locks: the field after the process id is major:minor:inode, with
    // the device numbers in hexadecimal and the inode in decimal. The arrow marks a process still
    // waiting for the lock.
    const std::string locks = "1: POSIX  ADVISORY  WRITE 4242 08:02:1234 0 EOF\n"
                              "2: FLOCK  ADVISORY  WRITE 777 00:19:3 0 EOF\n"
                              "2: -> FLOCK  ADVISORY  WRITE 999 00:19:3 0 EOF\n"
                              "3: OFDLCK ADVISORY  READ  -1 00:1a:3 0 EOF\n";
    // 777 holds the lock and 999 only waits for it, so 999 must not be named.
    EXPECT_EQ(korvel::LockHolderPid(locks, 0x00, 0x19, 3), 777);
    EXPECT_EQ(korvel::LockHolderPid(locks, 0x08, 0x02, 1234), 4242);
    EXPECT_EQ(korvel::LockHolderPid(locks, 0x00, 0x1a, 3), 0); // an OFD lock has no process
    EXPECT_EQ(korvel::LockHolderPid(locks, 0x00, 0x19, 4), 0);
    EXPECT_EQ(korvel::LockHolderPid("", 0, 0, 0), 0);
}

TEST(PortOpenMessage, EachFailureSaysWhatToDo)
{
    // A present serial device, with the failure left to the cases; each case copies it and changes
    // the facts that matter to its message.
    korvel::PortOpenFacts base;
    base.portName = "com3";
    base.number = 3;
    base.mapFile = "/home/jan/.config/korvel/ports.kvl";
    base.device = "/dev/ttyUSB0";
    base.deviceExists = true;
    base.charDevice = true;
    base.owner = "root";
    base.group = "dialout";
    base.user = "jan";

    struct Case {
        const char* name;
        korvel::PortOpenFacts facts;
        std::string expected;
    };
    // Copies base on each call, so one case's changes do not reach the next. The parameter is auto
    // since each lambda passed in has a type of its own.
    auto with = [&](auto change) {
        korvel::PortOpenFacts f = base;
        change(f);
        return f;
    };
    using F = korvel::PortOpenFacts;
    const Case cases[] = {
        {"permission", with([](F& f) { f.failure = korvel::LineFailure::NoPermission; }),
         "Brak uprawnień do portu com3 (urządzenie /dev/ttyUSB0). Urządzenie należy do grupy dialout. Dodaj "
         "użytkownika do tej grupy poleceniem: sudo usermod -aG dialout jan, a potem wyloguj się i zaloguj "
         "ponownie."},
        {"in the group, not yet in this session", with([](F& f) {
             // A session keeps the groups it got at login, so joining again would not help; the
             // message drops the usermod command and asks for a new login.
             f.failure = korvel::LineFailure::NoPermission;
             f.inGroupOnFile = true;
         }),
         "Brak uprawnień do portu com3 (urządzenie /dev/ttyUSB0). Urządzenie należy do grupy dialout. "
         "Użytkownik "
         "jan "
         "jest już w tej grupie, ale ta sesja jeszcze o tym nie wie: wyloguj się i zaloguj ponownie."},
        {"a device its group may not use", with([](F& f) {
             // Joining the device's group would not help when that group has no access, so the
             // message names dialout instead of root.
             f.failure = korvel::LineFailure::NoPermission;
             f.group = "root";
             f.groupMayUse = false;
         }),
         "Brak uprawnień do portu com3 (urządzenie /dev/ttyUSB0). Urządzenie należy do użytkownika root i "
         "grupy "
         "root, "
         "a ta grupa nie ma do niego dostępu. Urządzenie powinno należeć do grupy dialout (reguła udev "
         "pakietu); "
         "wtedy dodaj użytkownika do tej grupy poleceniem: sudo usermod -aG dialout jan, a potem wyloguj się "
         "i "
         "zaloguj ponownie."},
        {"busy, holder known", with([](F& f) {
             f.failure = korvel::LineFailure::Busy;
             f.holderPid = 4242;
             f.holderName = "minicom";
         }),
         "Port com3 (urządzenie /dev/ttyUSB0) jest zajęty przez program minicom (PID 4242). Zamknij ten "
         "program "
         "i spróbuj ponownie."},
        {"busy, holder unknown", with([](F& f) { f.failure = korvel::LineFailure::Busy; }),
         "Port com3 (urządzenie /dev/ttyUSB0) jest zajęty przez inny program. Zamknij ten program i spróbuj "
         "ponownie."},
        {"adapter not plugged in", with([](F& f) {
             // The map names an adapter by identity and there is no device path for it, so device
             // is empty and the message shows the identity.
             f.failure = korvel::LineFailure::NotFound;
             f.mapEntry = true;
             f.identity = "usb:f15c:0102:SN1:00";
             f.device.clear();
             f.deviceExists = false;
         }),
         "Port com3 nie istnieje: mapa portów /home/jan/.config/korvel/ports.kvl przypisuje go adapterowi "
         "USB o "
         "identyfikatorze usb:f15c:0102:SN1:00, którego nie ma w systemie. Podłącz ten adapter albo wybierz "
         "inny "
         "port."},
        {"map entry to a missing device", with([](F& f) {
             // The map entry is a plain path here, without an identity, so the message blames the
             // path and the entry.
             f.failure = korvel::LineFailure::NotFound;
             f.mapEntry = true;
             f.device = "/dev/pts/9";
             f.deviceExists = false;
         }),
         "Port com3 nie istnieje: mapa portów /home/jan/.config/korvel/ports.kvl przypisuje mu urządzenie "
         "/dev/pts/9, którego nie ma. Sprawdź, czy urządzenie jest podłączone, albo popraw wpis com3 w mapie "
         "portów."},
        {"no entry, default device missing", with([](F& f) {
             // mapEntry is not set: com3 falls back to /dev/ttyS2, one below the port number, and
             // the advice is to add an entry rather than correct one.
             f.failure = korvel::LineFailure::NotFound;
             f.device = "/dev/ttyS2";
             f.deviceExists = false;
         }),
         "Port com3 nie istnieje: mapa portów /home/jan/.config/korvel/ports.kvl nie ma wpisu com3, a "
         "urządzenie domyślne /dev/ttyS2 nie istnieje. Sprawdź, czy urządzenie jest podłączone, albo dopisz "
         "com3=/dev/... do mapy portów."},
        {"not a tty", with([](F& f) {
             // deviceExists stays true from base, so the cleared charDevice is what turns the same
             // NotFound failure into a message about the wrong kind of device.
             f.failure = korvel::LineFailure::NotFound;
             f.device = "/home/jan/plik.txt";
             f.charDevice = false;
         }),
         "Port com3 (urządzenie /home/jan/plik.txt) nie jest portem szeregowym (terminalem). Wskaż "
         "urządzenie "
         "portu szeregowego we wpisie com3 mapy portów."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(korvel::FormatPortOpenMessage(c.facts), c.expected) << c.name;
}

TEST(PortOpenMessage, AWindowsExchangeExplainsAPortThatDidNotOpenOnceAfterwards)
{
    VirtualClock clock;
    FakePorts ports(clock);
    ports.refuse("com4", korvel::LineFailure::Busy);
    ScriptedDialogs dialogs;
    // Sets the dialogs for the whole program, not for one printer. They are a local object, so the
    // last line of the test takes them out before they are destroyed.
    korvel::InstallPortOpenMessages(&dialogs, "KORVEL");
    DrukarkaClass printer;
    printer.SetPort("com4", 9600);
    {
        PrinterExchange exchange(printer);
        ASSERT_TRUE(exchange.started());
        EXPECT_FALSE(exchange.portOpened());
        // Nothing is shown while the exchange holds the printer.
        EXPECT_TRUE(dialogs.prompts().empty());
        // Pausing and resuming must not add a second message for the same exchange.
        exchange.pause();
        exchange.resume();
    }
    // The message comes when the exchange has ended, by leaving the block. The count is asserted
    // since the first entry is read next.
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0].title, "KORVEL");
    EXPECT_EQ(dialogs.prompts()[0].text.rfind("Port com4", 0), 0u) << dialogs.prompts()[0].text;
    EXPECT_NE(dialogs.prompts()[0].text.find("jest zajęty przez inny program"), std::string::npos);

    // A port that opens, and the exchanges that open ports of their own, say nothing.
    ScriptedPeer peer;
    ports.add("com5", &peer);
    printer.SetPort("com5", 9600);
    {
        PrinterExchange opened(printer);
    }
    printer.SetPort("com4", 9600);
    {
        // With Port::Leave the exchange does not open the port itself, so com4's refusal is not
        // its to report.
        PrinterExchange leave(printer, PrinterExchange::Port::Leave);
    }
    EXPECT_EQ(dialogs.prompts().size(), 1u);

    // The goods window opens the port itself at every show and says so too.
    korvel::GoodsSession goods(&printer);
    goods.Begin();
    ASSERT_EQ(dialogs.prompts().size(), 2u);
    EXPECT_NE(dialogs.prompts()[1].text.find("Port com4"), std::string::npos) << dialogs.prompts()[1].text;
    // Begin has let go of the printer after the failure, so the port can be changed without
    // calling End first.
    EXPECT_FALSE(printer.InExchange());
    printer.SetPort("com5", 9600);
    goods.Begin();
    goods.End();
    EXPECT_EQ(dialogs.prompts().size(), 2u);
    korvel::InstallPortOpenMessages(nullptr, "");
}

TEST(SearchReport, ConnectKeepsTheLastSearchForTheWindow)
{
    VirtualClock clock;
    FakePorts ports(clock);
    // The last search is kept outside any test, so one left by an earlier test is cleared before
    // the first check.
    korvel::StoreLastSearch({});
    EXPECT_FALSE(korvel::LastSearch().done);
    korvel::SearchRecording recording;
    FastCom port;
    ProbePort(port, "com9", 19200, nullptr);
    // Stores the attempts together with the result passed in; the probe's own return value is not
    // used.
    recording.finish(kProbeNoAnswer);
    const korvel::SearchRecord last = korvel::LastSearch();
    EXPECT_TRUE(last.done);
    EXPECT_EQ(last.result, kProbeNoAnswer);
    ASSERT_EQ(last.attempts.size(), 1u);
    EXPECT_EQ(last.attempts[0].port, "com9");
    EXPECT_EQ(last.attempts[0].speed, 19200);
    // Recording stopped at finish: a later probe is nobody's.
    ProbePort(port, "com9", 9600, nullptr);
    EXPECT_EQ(korvel::LastSearch().attempts.size(), 1u);
    // finish has removed the observer although recording is still in scope.
    EXPECT_EQ(korvel::probeObserver(), nullptr);
}

} // namespace
