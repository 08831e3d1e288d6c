// korvel-cli where a port does not open (no permission, busy, missing, not a
// serial device), the detection report of find --explain over korvel-sim,
// and scan over four virtual printers at once. Ports are pseudo-terminals of
// the test or of korvel-sim and files in a temporary folder; discovery reads
// an empty sysfs tree, so the machine's own serial devices are never opened.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Processes.h"
#include "Pty.h"

namespace {

namespace fs = std::filesystem;
using korvel::test::ChildProcess;
using korvel::test::ProcessResult;
using korvel::test::SimProcess;

// User and group number of "nobody" on Linux, the account the permission test expects to see named
// in the suggested command.
constexpr int kNobody = 65534;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The kernel cuts this name to 15 characters and ends the file with a newline. Reading it here
// gives the expected message the same cut name, whatever the test binary is called; the newline
// has to go because the name stands in mid-sentence.
std::string ownComm()
{
    std::string comm = korvel::test::readFile("/proc/self/comm");
    while (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return comm;
}

// Keeps one temporary folder per test, holding the empty sysfs tree, a home for the unprivileged
// user and the port map, and the virtual printers that share it. Tests either wait for a single
// run through cli() or start several side by side through startCli().
class CliDetect : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir.path / "sys");
        fs::create_directories(m_dir.path / "home");
        // korvel-cli may run as another user below: it reads the folder and
        // may make its per-user folder under the temporary home.
        fs::permissions(m_dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        // Set explicitly because the mode of a new directory depends on the umask, and the
        // unprivileged user must be able to write here.
        fs::permissions(m_dir.path / "home", fs::perms::all);
    }
    std::string folder() const { return m_dir.path.string(); }
    std::string sys() const { return (m_dir.path / "sys").string(); }
    // Runs korvel-cli, as the unprivileged user when `drop` is set.
    ProcessResult cli(std::vector<std::string> args, bool drop = false, int timeoutMs = 60000)
    {
        // The program goes in front first and the user switch in front of that, giving: setpriv
        // ... env HOME=... korvel-cli status ...
        args.insert(args.begin(), korvel::test::cliProgram());
        if (drop) {
            // Clearing the supplementary groups matters: a dialout membership inherited from the
            // caller would open the port and defeat the test. HOME is replaced because setpriv
            // would otherwise pass on the caller's. Switching users needs root, so callers set
            // `drop` only when running as root.
            args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(kNobody),
                                       "--regid=" + std::to_string(kNobody), "--clear-groups", "/usr/bin/env",
                                       "HOME=" + (m_dir.path / "home").string()});
        }
        return korvel::test::runProcess(args, timeoutMs);
    }
    // Returns while the program is still running; the caller collects the result with finish(),
    // which takes the time limit. This is what lets several searches overlap.
    std::unique_ptr<ChildProcess> startCli(std::vector<std::string> args)
    {
        args.insert(args.begin(), korvel::test::cliProgram());
        return std::make_unique<ChildProcess>(args);
    }
    // The printer gets the same folder that the tests pass to korvel-cli with --folder, which is
    // how "com5" leads to the printer started with number 5. The process object is kept in m_sims,
    // so the printer lives until the test ends. False means it is not running.
    bool startSim(int number, std::vector<std::string> extra)
    {
        std::vector<std::string> args{"--folder", folder(), "--com", std::to_string(number)};
        args.insert(args.end(), extra.begin(), extra.end());
        m_sims.push_back(std::make_unique<SimProcess>(args));
        return m_sims.back()->running();
    }
    static bool simBuilt() { return fs::exists(korvel::test::simProgram()); }

    // Declared before m_sims on purpose: members are destroyed in reverse order, so the printers
    // go before the folder they use.
    korvel::test::TempDir m_dir;
    std::vector<std::unique_ptr<SimProcess>> m_sims;
};

TEST_F(CliDetect, NoPermissionNamesDeviceGroupAndCommand)
{
    korvel::test::Pty pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    // Root ignores file modes, so as root the port is given to another group and korvel-cli runs
    // as nobody; otherwise the test takes away its own access to the port.
    const bool root = ::geteuid() == 0;
    if (root) {
        // Our own pseudo-terminal, given to dialout as the udev rule gives ports.
        const group* dialout = ::getgrnam("dialout");
        if (dialout == nullptr)
            GTEST_SKIP() << "no dialout group";
        ASSERT_EQ(::chown(pty.slavePath().c_str(), 0, dialout->gr_gid), 0);
        // Owner root and group dialout may read and write, others may not; nobody without groups
        // falls under others.
        ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0660), 0);
    } else {
        // Mode 0 denies even the owner, which is the user running the test.
        ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0), 0);
    }
    const ProcessResult r = cli({"status", "--port", pty.slavePath()}, root);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "Brak uprawnień do urządzenia " + pty.slavePath() + ".")) << r.err;
    EXPECT_TRUE(contains(r.err, "grupy dialout")) << r.err;
    // The user name is known only when korvel-cli runs as nobody; otherwise the check stops at the
    // group.
    EXPECT_TRUE(contains(r.err, root ? "sudo usermod -aG dialout nobody" : "sudo usermod -aG dialout"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "wyloguj się i zaloguj ponownie")) << r.err;
    ::chmod(pty.slavePath().c_str(), 0600);
}

TEST_F(CliDetect, BusyNamesTheProgramThatHoldsTheLock)
{
    korvel::test::Pty pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
    const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The lock belongs to this process, so the messages must carry its own name and PID. It lasts
    // as long as the descriptor, which therefore stays open until both runs are over.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const ProcessResult r = cli({"status", "--port", pty.slavePath()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Urządzenie " + pty.slavePath() + " jest zajęte przez program " + ownComm() +
                                    " (PID " + std::to_string(::getpid()) + ")"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "Zamknij ten program")) << r.err;

    // The same port through the COM map, to find: it names the port and exits 1 too.
    {
        std::ofstream map(m_dir.path / "ports.kvl", std::ios::binary);
        map << "com9=" << pty.slavePath() << "\r\n";
    }
    const ProcessResult f = cli({"find", "--port", "com9", "--folder", folder(), "--sysfs", sys()});
    EXPECT_EQ(f.status, 1);
    // With a COM name the sentence is about the port and gives the device in brackets; the bare
    // path above yields a sentence about the device.
    EXPECT_TRUE(contains(f.err, "Port com9 (urządzenie " + pty.slavePath() + ") jest zajęty przez program " +
                                    ownComm()))
        << f.err;
    ::close(fd);
}

TEST_F(CliDetect, BusyWithoutALockSaysAnotherProgramHoldsIt)
{
    // An exclusive open (TIOCEXCL) without a lock: the system cannot tell who.
    korvel::test::Pty pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    // Opens the port to every user, so the unprivileged run fails because the port is busy and not
    // for lack of permission.
    ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0666), 0);
    const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // From here on the kernel refuses further opens of this terminal, except by a privileged
    // process. No lock is taken, so there is no holder to name.
    ASSERT_EQ(::ioctl(fd, TIOCEXCL), 0);
    // Root passes TIOCEXCL: the other program runs unprivileged then.
    const ProcessResult r = cli({"status", "--port", pty.slavePath()}, ::geteuid() == 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Urządzenie " + pty.slavePath() + " jest zajęte przez inny program."))
        << r.err;
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    ::chmod(pty.slavePath().c_str(), 0600);
}

TEST_F(CliDetect, MissingDeviceSaysWhatWasLookedFor)
{
    // Never created, so the path is certain not to exist inside the fresh folder.
    const std::string gone = (m_dir.path / "gone").string();
    {
        std::ofstream map(m_dir.path / "ports.kvl", std::ios::binary);
        // The two ways the map can describe a port: com9 by device path, com11 by the identity of
        // a USB adapter. Each has its own message when the target is absent.
        map << "com9=" << gone << "\r\n"
            << "com11.id=usb:vid=f15c,pid=0102,serial=NIEMA,if=00\r\n";
    }
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"status", "--port", "com9"},
         "Port com9 nie istnieje: mapa portów " + (m_dir.path / "ports.kvl").string() +
             " przypisuje mu urządzenie " + gone + ", którego nie ma."},
        {{"status", "--port", "com11"},
         "Port com11 nie istnieje: mapa portów " + (m_dir.path / "ports.kvl").string() +
             " przypisuje go adapterowi USB o identyfikatorze usb:vid=f15c,pid=0102,serial=NIEMA,if=00, "
             "którego "
             "nie ma w systemie."},
        {{"enq", "--port", gone}, "Urządzenie " + gone + " nie istnieje."},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Appended at the end so that the port stays at index 2 of the arguments, where the check
        // below reads it: for the first case "nie można otworzyć portu com9: Port com9 nie
        // istnieje...".
        args.insert(args.end(), {"--folder", folder()});
        const ProcessResult r = cli(args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_TRUE(contains(r.err, "nie można otworzyć portu " + c.args[2] + ": " + c.message)) << r.err;
    }
}

TEST_F(CliDetect, NotASerialDeviceSaysSo)
{
    const fs::path file = m_dir.path / "plik.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // korvel-cli starts. An ordinary file can be opened, which leaves the terminal check as the
    // reason for refusal.
    std::ofstream(file) << "to nie port\n";
    const ProcessResult r = cli({"status", "--port", file.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Urządzenie " + file.string() + " nie jest portem szeregowym (terminalem)."))
        << r.err;
}

// Splits without the newlines; empty output gives an empty list, so callers check the size before
// indexing.
std::vector<std::string> reportOf(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(CliDetect, ExplainNamesTheRealCauseOnEachVirtualPrinter)
{
    if (!simBuilt())
        GTEST_SKIP() << "korvel-sim is not built";
    // This printer talks at 19200, so the first attempt at 9600 must stay silent and a later one
    // must find it and advise the speed.
    ASSERT_TRUE(startSim(5, {"--predkosc", "19200", "--bez-usb"}));
    ASSERT_TRUE(startSim(6, {"--usterka", "cisza"}));
    ASSERT_TRUE(startSim(7, {"--model", "kopia"}));
    ASSERT_TRUE(startSim(8, {"--model", "lumina"}));
    struct Case {
        int port;
        int rc;
        std::string result;
        std::vector<std::string> lines; // in this order in the report
    };
    // The exit code tells whether something answered, not whether it is usable: results 1, 2 and 3
    // all give 0, and only -1 gives 1.
    const Case cases[] = {
        {5,
         0,
         "wynik: 1 (drukarka fiskalna)",
         {"Port com5, 9600 bodów (kod urządzenia 0)", "  werdykt: nic nie odpowiada przy 9600 bodów",
          "  wskazówka: Na tym porcie odpowiada drukarka fiskalna przy prędkości 19200 bodów: ustaw tę "
          "prędkość.",
          "Port com5, 19200 bodów (bez opisu portu)", "  werdykt: odpowiada drukarka fiskalna"}},
        {6,
         1,
         "wynik: -1 (port nie otworzył się lub nic nie odpowiedziało)",
         {"Port com6, 9600 bodów (kod urządzenia 2)", "  werdykt: nic nie odpowiada",
          "Port com6, 38400 bodów (bez opisu portu)", "  werdykt: nic nie odpowiada",
          "  wskazówka: Sprawdź kabel, zasilanie drukarki i czy to właściwy port."}},
        {7,
         0,
         "wynik: 2 (kopia elektroniczna)",
         {"Port com7, 9600 bodów (kod urządzenia 3)", "  werdykt: na tym porcie jest Kopia Elektroniczna"}},
        {8,
         0,
         "wynik: 3 (drukarka LUMINA)",
         {"Port com8, 9600 bodów (kod urządzenia 6)", "  werdykt: na tym porcie jest drukarka LUMINA",
          "  wskazówka: Program nie obsługuje drukarek LUMINA; drukarkę rodziny KORVEL podłącz do innego "
          "portu."}},
    };
    // In the order of `cases`, so runs[i] belongs to cases[i].
    std::vector<std::unique_ptr<ChildProcess>> runs;
    for (const Case& c : cases) {
        // All searches start before any is waited for, so their timeouts overlap instead of adding
        // up.
        runs.push_back(startCli({"find", "--explain", "--port", "com" + std::to_string(c.port), "--folder",
                                 folder(), "--sysfs", sys()}));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        const ProcessResult r = runs[i]->finish(90000);
        SCOPED_TRACE("com" + std::to_string(c.port));
        EXPECT_EQ(r.status, c.rc) << r.err;
        const std::vector<std::string> lines = reportOf(r.out);
        ASSERT_GE(lines.size(), 2u) << r.out;
        EXPECT_EQ(lines[0], c.result);
        EXPECT_EQ(lines[1], "Raport wyszukiwania:");
        // The search goes on from the last match and never back, so extra lines are allowed but a
        // changed order is not. For com6 "nic nie odpowiada" is wanted twice; the 38400 port line
        // between the two moves the search past the first one.
        std::size_t at = 2;
        for (const std::string& want : c.lines) {
            while (at < lines.size() && lines[at] != want)
                ++at;
            EXPECT_LT(at, lines.size()) << "missing in order: " << want << "\n" << r.out;
        }
        // Every attempt says whether its port opened, what went out, and how it ended.
        EXPECT_TRUE(contains(r.out, "  otwarcie: port otwarty")) << r.out;
        EXPECT_TRUE(contains(r.out, " ms wysłano:  ")) << r.out;
    }
}

TEST_F(CliDetect, ScanFindsFourPrintersAtOnce)
{
    if (!simBuilt())
        GTEST_SKIP() << "korvel-sim is not built";
    ASSERT_TRUE(startSim(5, {"--predkosc", "9600", "--bez-usb"}));
    ASSERT_TRUE(startSim(6, {"--predkosc", "19200", "--bez-usb"}));
    ASSERT_TRUE(startSim(7, {"--predkosc", "38400", "--bez-usb"}));
    ASSERT_TRUE(startSim(8, {"--usterka", "cisza", "--bez-usb"}));
    // A twin of the silent printer for the single probe that runs beside the scan.
    ASSERT_TRUE(startSim(9, {"--usterka", "cisza", "--bez-usb"}));

    using Steady = std::chrono::steady_clock;
    // One starting point serves both measurements, and the two programs are started back to back
    // so that they run under the same load.
    const auto start = Steady::now();
    auto scan = startCli({"scan", "com5", "com6", "com7", "com8", "--folder", folder(), "--sysfs", sys()});
    auto single = startCli({"find", "--port", "com9", "--folder", folder(), "--sysfs", sys()});
    const ProcessResult singleResult = single->finish(90000);
    const auto singleMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();
    // Waited for after the single probe, so scanMs is never below singleMs and the printed ratio
    // is at least about 1.
    const ProcessResult r = scan->finish(90000);
    const auto scanMs = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();

    EXPECT_EQ(singleResult.status, 1);
    // One silent port does not fail the scan: it exits 0 because the others were found, while the
    // single probe of a silent port exits 1.
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = reportOf(r.out);
    ASSERT_FALSE(lines.empty()) << r.out;
    // rfind with position 0 tests only the start of the line, so whatever follows the heading is
    // left open.
    EXPECT_EQ(lines[0].rfind("port    prędkość  ścieżka           wynik  czas     werdykt", 0), 0u)
        << lines[0];
    for (const char* want :
         {"com5: drukarka fiskalna, 9600 bodów", "com6: drukarka fiskalna, 19200 bodów",
          "com7: drukarka fiskalna, 38400 bodów", "com8: nie znaleziono drukarki (wynik -1)"}) {
        // Compares whole lines, so any addition to a summary line would count as missing.
        EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want << "\n" << r.out;
    }
    // The rows of the silent port say nothing answers, those of com7 at 9600 where it does answer.
    bool silentTold = false;
    bool speedTold = false;
    for (const std::string& line : lines) {
        // The space after "com8" picks table rows; the summary line starts with "com8:". Verdict
        // and advice must stand in the same row.
        silentTold = silentTold || (line.rfind("com8 ", 0) == 0 && contains(line, "nic nie odpowiada") &&
                                    contains(line, "Sprawdź kabel"));
        // The row of the wrong speed must already name the right one: com7 is tried at 9600 while
        // its printer talks at 38400.
        speedTold = speedTold || (line.rfind("com7    9600 ", 0) == 0 &&
                                  contains(line, "odpowiada drukarka fiskalna przy prędkości 38400 bodów"));
    }
    EXPECT_TRUE(silentTold) << r.out;
    EXPECT_TRUE(speedTold) << r.out;
    // The figure (not an assertion: timing is checked by reading it).
    std::printf("scan of four ports: %lld ms; single probe of the silent port: %lld ms; ratio %.2f\n",
                static_cast<long long>(scanMs), static_cast<long long>(singleMs),
                singleMs > 0 ? static_cast<double>(scanMs) / static_cast<double>(singleMs) : 0.0);
    // The list was checked to be non-empty above, so back() is valid.
    std::printf("%s", lines.back().c_str());
    std::printf("\n");
}

} // namespace
