// Line faults end to end: korvel-cli with the real serial layer against the
// virtual printer's faults and against small printers of our own on
// pseudo-terminals. Each row states the exit code and the Polish message,
// and every run ends in bounded time without spinning (the CPU time the CLI
// used stays below 5% of the time it waited).

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "E2eChild.h"
#include "Processes.h"
#include "Pty.h"
#include "lib/VirtualPrinter.h"

namespace {

using korvel::test::MeasuredRun;

// A printer of our own on the master side of a pty, run by a thread until
// the test ends or the printer hangs up.
class PtyPrinter {
public:
    using Behaviour = std::function<bool(korvel::test::Pty&, const std::string& received)>;
    // `behaviour` is called with everything received so far whenever bytes
    // arrive (and every 20 ms); it returns false to hang up.
    PtyPrinter(Behaviour behaviour, bool flood = false) : m_behaviour(std::move(behaviour)), m_flood(flood)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~PtyPrinter()
    {
        m_stop = true;
        m_thread.join();
    }
    const std::string& slavePath() const { return m_pty.slavePath(); }
    korvel::test::Pty& pty() { return m_pty; }

private:
    void run()
    {
        std::string received;
        const std::string flood(4096, 'A');
        while (!m_stop && m_pty.ok()) {
            pollfd p{m_pty.masterFd(), static_cast<short>(POLLIN | (m_flood ? POLLOUT : 0)), 0};
            ::poll(&p, 1, 20);
            if ((p.revents & POLLIN) != 0) {
                char buf[4096];
                const ssize_t n = ::read(m_pty.masterFd(), buf, sizeof buf);
                if (n > 0)
                    received.append(buf, static_cast<std::size_t>(n));
            }
            if (m_flood && (p.revents & POLLOUT) != 0) {
                const ssize_t ignored = ::write(m_pty.masterFd(), flood.data(), flood.size());
                (void)ignored;
            }
            if (!m_behaviour(m_pty, received)) {
                m_pty.closeMaster();
                return;
            }
        }
    }

    korvel::test::Pty m_pty;
    Behaviour m_behaviour;
    bool m_flood;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::size_t count(const std::string& s, char c)
{
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), c));
}

// A .bin file of `frames` frames in a temporary folder.
std::string binFile(const korvel::test::TempDir& dir, int frames)
{
    std::string bytes;
    for (int i = 0; i < frames; ++i)
        bytes += "\x1bP0#v9B\x1b\\";
    const std::string path = (dir.path / "sekwencja.bin").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// An entity file (CP1250, CR LF) with a header, a NIP and the VAT rates.
std::string podFile(const korvel::test::TempDir& dir)
{
    const std::string path = (dir.path / "firma.pod").string();
    std::ofstream(path, std::ios::binary)
        << "Linia1=FIRMA\r\nLinia2=ul. D\xB3uga 5\r\nNIP=123-45-67-890\r\nPTUA=23\r\nPTUB=8\r\n"
           "PTUC=5\r\nPTUD=0\r\nPTUE=zw\r\nPTUF=nak\r\nPTUG=nak\r\n";
    return path;
}

struct FaultRow {
    const char* name;
    // Sets up the line and returns the port for --port; may keep state alive in `keep`.
    std::function<std::string(std::vector<std::shared_ptr<void>>& keep, std::vector<std::string>& prefix)>
        line;
    std::vector<std::string> command; // korvel-cli arguments; "@bin" is a .bin file of 3 frames
    int exitCode;
    const char* message;           // part of standard error
    int boundMs;                   // the run ends within this
    bool waits = true;             // the run spends its time waiting: check for spinning
    const char* notDone = nullptr; // must not appear in the output (a result claimed after the loss)
};

std::function<std::string(std::vector<std::shared_ptr<void>>&, std::vector<std::string>&)>
sim(std::vector<std::string> args)
{
    return [args](std::vector<std::shared_ptr<void>>& keep, std::vector<std::string>&) {
        auto s = std::make_shared<korvel::test::SimProcess>(args);
        keep.push_back(s);
        return s->running() ? s->device() : std::string();
    };
}

std::function<std::string(std::vector<std::shared_ptr<void>>&, std::vector<std::string>&)>
own(PtyPrinter::Behaviour behaviour, bool flood = false)
{
    return [behaviour, flood](std::vector<std::shared_ptr<void>>& keep, std::vector<std::string>&) {
        auto p = std::make_shared<PtyPrinter>(behaviour, flood);
        keep.push_back(p);
        return p->pty().ok() ? p->slavePath() : std::string();
    };
}

// Answers every ENQ with "last command correct"; hangs up after `frames` frames.
PtyPrinter::Behaviour acceptFrames(std::size_t frames)
{
    auto answered = std::make_shared<std::size_t>(0);
    return [answered, frames](korvel::test::Pty& pty, const std::string& received) {
        const std::size_t enqs = count(received, '\x05');
        while (*answered < enqs) {
            if (*answered >= frames)
                return false;
            pty.write("\x6c");
            ++*answered;
        }
        return true;
    };
}

// The virtual printer (in real time) behind the pty; it hangs up as soon as
// it has carried out its `cutAfter`-th header-or-NIP command, before the tool
// reads the answer: the first is the fiscalization's header, the second its
// NIP, the fiscalization request itself.
PtyPrinter::Behaviour printerCutInFiscalization(int cutAfter)
{
    struct State {
        korvel::sim::VirtualPrinter printer;
        std::size_t fed = 0;
    };
    auto state = std::make_shared<State>();
    return [state, cutAfter](korvel::test::Pty& pty, const std::string& received) {
        const std::int64_t now = korvel::test::monotonicMs();
        if (received.size() > state->fed) {
            state->printer.input(std::string_view(received).substr(state->fed), now);
            state->fed = received.size();
        }
        const auto& done = state->printer.commands();
        if (std::count_if(done.begin(), done.end(), [](const auto& c) { return c.command == "$f"; }) >=
            cutAfter)
            return false;
        const std::string answer = state->printer.takeOutput(now);
        if (!answer.empty())
            pty.write(answer);
        return true;
    };
}

// A pty whose slave is held by this process in the way `hold` does it.
std::function<std::string(std::vector<std::shared_ptr<void>>&, std::vector<std::string>&)>
held(std::function<void(int fd, const std::string& path)> hold, bool asNobody)
{
    return [hold, asNobody](std::vector<std::shared_ptr<void>>& keep, std::vector<std::string>& prefix) {
        auto p = std::make_shared<PtyPrinter>([](korvel::test::Pty&, const std::string&) { return true; });
        keep.push_back(p);
        if (!p->pty().ok())
            return std::string();
        const int fd = ::open(p->slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        keep.push_back(std::shared_ptr<void>(nullptr, [fd](void*) { ::close(fd); }));
        hold(fd, p->slavePath());
        if (asNobody)
            prefix = korvel::test::unprivileged();
        return p->slavePath();
    };
}

const char* const kNoAnswer = "brak odpowiedzi drukarki";
const char* const kLost = "połączenie z drukarką zostało przerwane";

std::vector<FaultRow> rows()
{
    return {
        {"Silent", sim({"--usterka", "cisza"}), {"identify"}, 1, kNoAnswer, 10000},
        // A line that never falls silent ends at the read ceiling (30 s).
        {"Babbling", sim({"--usterka", "gadanie"}), {"identify"}, 1, "odpowiedź bez identyfikacji", 45000},
        // A flood fills the read ceiling (64 KiB) at once.
        {"Flooding",
         own([](korvel::test::Pty&, const std::string&) { return true; }, true),
         {"identify"},
         1,
         "odpowiedź bez identyfikacji",
         20000,
         false},
        {"Garbage", sim({"--usterka", "smieci"}), {"identify"}, 1, "odpowiedź bez identyfikacji", 10000},
        {"SlowAfterTheSilenceTimeOut",
         sim({"--usterka", "wolna", "--opoznienie", "4000"}),
         {"identify"},
         1,
         kNoAnswer,
         10000},
        // Every byte comes back: the echo is never taken for a status, and
        // the piece's budget (5 s from its write) ends the wait.
        // The tool answers every echoed byte with another ENQ, as the protocol
        // asks, so its CPU time here is line traffic (at memory speed on a
        // pty), bounded by the re-ask cap; the row checks the bounded end.
        {"EchoingLineDuringASequence",
         own([echoed = std::make_shared<std::size_t>(0)](korvel::test::Pty& pty,
                                                         const std::string& received) {
             if (received.size() > *echoed) {
                 pty.write(received.substr(*echoed));
                 *echoed = received.size();
             }
             return true;
         }),
         {"sendfile", "@bin", "--no-history"},
         1,
         "drukarka nie przyjęła sekwencji",
         20000,
         false},
        {"LostInTheMiddleOfAnAnswer", sim({"--usterka", "rozlaczenie"}), {"identify"}, 1, kLost, 10000},
        {"LostInTheMiddleOfAReadout",
         sim({"--usterka", "rozlaczenie"}),
         {"read"},
         1,
         "przerwane w trakcie",
         30000},
        {"LostInTheMiddleOfAFileSend",
         own(acceptFrames(1)),
         {"sendfile", "@bin", "--no-history"},
         1,
         kLost,
         20000},
        // The line hangs up in the fiscalization, right after its header
        // went out, or right after the fiscalization request (NIP) went out.
        {"LostInTheMiddleOfAFiscalizationAfterTheHeader",
         own(printerCutInFiscalization(1)),
         {"fiscalize", "--pod", "@pod", "--yes", "--no-history"},
         1,
         kLost,
         60000,
         true,
         "Tryb fiskalny."},
        {"LostInTheMiddleOfAFiscalizationAfterTheRequest",
         own(printerCutInFiscalization(2)),
         {"fiscalize", "--pod", "@pod", "--yes", "--no-history"},
         1,
         kLost,
         60000,
         true,
         "Tryb fiskalny."},
        {"HeldByAnotherProgramWithFlock",
         held([](int fd, const std::string&) { ::flock(fd, LOCK_EX | LOCK_NB); }, false),
         {"enq"},
         1,
         "jest zajęte przez",
         5000,
         false},
        // A program that opened the port exclusively (TIOCEXCL) keeps out
        // every other user (root passes TIOCEXCL, so the CLI runs as nobody).
        {"HeldByAnotherProgramOpenedExclusively",
         held(
             [](int fd, const std::string& path) {
                 ::ioctl(fd, TIOCEXCL);
                 ::chmod(path.c_str(), 0666);
             },
             true),
         {"enq"},
         1,
         "jest zajęte przez",
         5000,
         false},
        {"PermissionDenied",
         held([](int, const std::string& path) { ::chmod(path.c_str(), 0600); }, true),
         {"enq"},
         1,
         "Brak uprawnień do urządzenia",
         5000,
         false},
        // The device goes away while the CLI waits for the answer.
        {"DeviceRemovedWhileOpen",
         own([](korvel::test::Pty&, const std::string& received) {
             return received.find("\x1b\\") == std::string::npos;
         }),
         {"send", "--timeout", "5000", "#v"},
         1,
         kLost,
         15000},
    };
}

// Rows print as their names in test listings and failures.
void PrintTo(const FaultRow& row, std::ostream* os)
{
    *os << row.name;
}

class LineFaults : public ::testing::TestWithParam<FaultRow> {};

TEST_P(LineFaults, EndsWithItsStatedResultInBoundedTimeWithoutSpinning)
{
    const FaultRow& row = GetParam();
    if (!std::filesystem::exists(korvel::test::simProgram()) ||
        !std::filesystem::exists(korvel::test::cliProgram()))
        GTEST_SKIP() << "korvel-sim or korvel-cli is not built";
    std::vector<std::shared_ptr<void>> keep;
    std::vector<std::string> argv;
    const std::string port = row.line(keep, argv);
    ASSERT_FALSE(port.empty()) << "the line could not be set up";
    if (row.name == std::string("PermissionDenied") ||
        row.name == std::string("HeldByAnotherProgramOpenedExclusively")) {
        if (argv.empty() && ::geteuid() == 0)
            GTEST_SKIP() << "cannot drop privileges";
    }
    korvel::test::TempDir dir;
    std::filesystem::permissions(dir.path, std::filesystem::perms::all);
    argv.push_back(korvel::test::cliProgram());
    for (const std::string& a : row.command)
        argv.push_back(a == "@bin" ? binFile(dir, 3) : a == "@pod" ? podFile(dir) : a);
    argv.insert(argv.end(), {"--port", port});

    const MeasuredRun r = korvel::test::runMeasured(argv, row.boundMs + 10000);
    EXPECT_FALSE(r.killed) << "still running after " << row.boundMs + 10000 << " ms";
    EXPECT_LE(r.wallMs, row.boundMs);
    EXPECT_EQ(r.status, row.exitCode) << r.out << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    if (row.notDone != nullptr) {
        EXPECT_EQ(r.out.find(row.notDone), std::string::npos) << r.out;
    }
    if (row.waits && r.wallMs >= 1000) {
        EXPECT_LT(r.cpuMs * 20, r.wallMs) << "CPU " << r.cpuMs << " ms in " << r.wallMs << " ms";
    }
    RecordProperty("wall_ms", std::to_string(r.wallMs));
    RecordProperty("cpu_ms", std::to_string(r.cpuMs));
}

INSTANTIATE_TEST_SUITE_P(Table, LineFaults, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<FaultRow>& row) { return row.param.name; });

} // namespace
