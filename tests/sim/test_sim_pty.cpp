// End to end: the built korvel-sim serves on a real pseudo-terminal and the
// built korvel-cli talks to it through the real serial layer. Every wait has
// a deadline and every child is killed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Processes.h"

namespace {

using korvel::test::readFile;
using korvel::test::TempDir;
using Sim = korvel::test::SimProcess;
using CliRun = korvel::test::ProcessResult;

// Runs korvel-cli; its standard output without the final line breaks.
CliRun cli(std::vector<std::string> args)
{
    CliRun r = korvel::test::runCli(std::move(args));
    // Only '\n' is stripped, and only from the standard output: a trailing '\r' would stay and
    // fail an exact comparison, and the error text and exit status pass through unchanged.
    while (!r.out.empty() && r.out.back() == '\n')
        r.out.pop_back();
    return r;
}

} // namespace

TEST(SimEndToEnd, CliIdentifiesEveryPrinterProfileOverAPty)
{
    struct Row {
        const char* model;
        const char* type;
    } rows[] = {
        {"kaptor", "KORVEL KAPTOR"},        {"strada", "KORVEL STRADA"},
        {"strada-ej", "KORVEL STRADA EJ"},  {"qx7", "KORVEL QX-7"},
        {"qx7lt", "KORVEL QX-7LT"},         {"rz410", "KORVEL RZ410"},
        {"orbita", "KORVEL ORBITA TQ58RL"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.model);
        // Each profile gets a fresh simulator. It starts in fiscal mode, which is why status 0 1
        // reads "1" and the ENQ answer below has 0x08 set.
        Sim sim({"--model", r.model, "--fiskalna"});
        ASSERT_FALSE(sim.device().empty());
        const std::vector<std::string> port = {"--port", sim.device()};
        auto run = [&](std::vector<std::string> a) {
            // The port goes right after the command word, so {"identify", "1"} becomes identify
            // --port DEVICE 1. The list must hold at least the command, or begin() + 1 is out of
            // range.
            a.insert(a.begin() + 1, port.begin(), port.end());
            return cli(a);
        };
        CliRun id = run({"identify", "1"});
        EXPECT_EQ(id.status, 0);
        EXPECT_EQ(id.out, r.type);
        CliRun clk = run({"clock"});
        EXPECT_EQ(clk.status, 0);
        // Sixteen characters are the form "2009-05-18 15:03", without seconds. The next check
        // rejects a year that starts with 19.
        EXPECT_EQ(clk.out.size(), 16u) << clk.out;
        EXPECT_NE(clk.out.substr(0, 2), "19");
        EXPECT_EQ(run({"status", "0", "1"}).out, "1");
        // 0x6D is 0x60 plus 0x08 for fiscal mode, 0x04 for a correct last command and 0x01 for a
        // correct last transaction. An open transaction would add 0x02.
        EXPECT_EQ(run({"enq"}).out, "0x6D");
        EXPECT_EQ(run({"dle"}).out, "0x74");
    }
}

TEST(SimEndToEnd, AnswersOnlyAtItsOwnSpeed)
{
    Sim sim({"--predkosc", "19200"});
    // At the wrong speed the simulator stays silent, so the CLI ends with 1. The same query at
    // 19200 then shows that the mismatch did not upset the simulator.
    EXPECT_EQ(cli({"enq", "--port", sim.device(), "--speed", "9600"}).status, 1);
    CliRun ok = cli({"enq", "--port", sim.device(), "--speed", "19200"});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "0x65");
}

TEST(SimEndToEnd, WrongChecksumIsRefusedAndReportedWithErrorFrames)
{
    // Declared before the simulator, so it is destroyed after it: the folder object outlives the
    // process that writes the roll there.
    TempDir dir;
    const auto roll = dir.path / "rolka.txt";
    Sim sim({"--bledy", "--rolka", roll.string()});
    // With --no-checksum the request goes out as typed and error frame 2 comes back. The CLI shows
    // the ESC byte as the text [x1B], so the expected string holds those characters and not the
    // byte itself.
    CliRun bad = cli({"send", "--port", sim.device(), "--no-checksum", "0$h"});
    EXPECT_NE(bad.out.find("[x1B]P1#E2[x1B]\\"), std::string::npos) << bad.out;
    EXPECT_EQ(cli({"enq", "--port", sim.device()}).out, "0x61"); // last command refused
    // No answer to a receipt start: the send waits out its silence.
    EXPECT_EQ(cli({"send", "--port", sim.device(), "--timeout", "100", "0$h"}).status, 1);
    // 0x67 is 0x65 plus 0x02: the receipt start was accepted and the receipt is still open,
    // although the CLI itself ended with 1 for want of an answer.
    EXPECT_EQ(cli({"enq", "--port", sim.device()}).out, "0x67"); // in transaction
    // Stopping first means the roll is read once its writer has exited. The receipt was never
    // closed, yet its title must already be on the paper.
    EXPECT_EQ(sim.stop(), 0);
    const std::string text = readFile(roll);
    EXPECT_NE(text.find("PARAGON"), std::string::npos) << text;
    EXPECT_NE(text.find("*** TRYB SZKOLENIOWY ***"), std::string::npos);
}

TEST(SimEndToEnd, RegistersInPortsMapAndRemovesItsEntry)
{
    TempDir dir;
    const auto map = dir.path / "ports.kvl";
    {
        // The temporary stream closes at the end of this statement, so the entry is on disk before
        // the simulator starts. Binary mode keeps the "\r\n" exactly as written.
        std::ofstream(map, std::ios::binary) << "com9=/dev/null\r\n";
    }
    Sim sim({"--model", "qx7lt", "--folder", dir.path.string(), "--com", "5"});
    EXPECT_EQ(sim.com(), "com5");
    const std::string text = readFile(map);
    EXPECT_NE(text.find("com5=" + sim.device() + "\r\n"), std::string::npos) << text;
    // For a qx7lt the map's description says QX-7, so it differs from the type that identify
    // prints for the same profile.
    EXPECT_NE(text.find("com5.desc=KORVEL QX-7 COM0\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("com5.hwid=USB\\VID_F15C&PID_0114&REV_0100\r\n"), std::string::npos) << text;
    EXPECT_EQ(sim.stop(), 0);
    // Comparing the whole file proves both halves: every com5 line is gone and the com9 entry that
    // was there before is unchanged byte for byte.
    EXPECT_EQ(readFile(map), "com9=/dev/null\r\n");
}

TEST(SimEndToEnd, RegistersInAPerUserFolderThatDoesNotExistYet)
{
    // An installed tool's ~/.config/korvel/ appears with the first registration.
    TempDir dir;
    const auto folder = dir.path / ".config" / "korvel";
    Sim sim({"--folder", folder.string(), "--com", "5"});
    EXPECT_EQ(sim.com(), "com5");
    EXPECT_NE(readFile(folder / "ports.kvl").find("com5=" + sim.device() + "\r\n"), std::string::npos);
    EXPECT_EQ(sim.stop(), 0);
}

TEST(SimEndToEnd, HangUpInTheMiddleOfAnAnswerLosesTheLine)
{
    Sim sim({"--usterka", "rozlaczenie"});
    CliRun id = cli({"identify", "0", "--port", sim.device()});
    EXPECT_EQ(id.status, 1); // the cut answer lacks its end; no identity
    // The simulator hung up its side; the device's number may already belong
    // to another test's pseudo-terminal, so the CLI's words are what counts.
    EXPECT_NE(id.err.find("przerwane"), std::string::npos) << id.err;
    EXPECT_EQ(sim.stop(), 0);
}

TEST(SimEndToEnd, CompanionDevicesAndFaultyLinesOverAPty)
{
    struct Row {
        std::vector<std::string> simArgs;
        std::vector<std::string> command;
        int status;
        // An expected empty string with status 1 stands for no usable answer; nullptr selects the
        // check on the bit pattern in the loop instead of an exact text.
        const char* out; // nullptr: any text that is not a status of the family
    } rows[] = {
        {{"--model", "kopia"}, {"enq"}, 1, ""},
        {{"--model", "lumina"}, {"enq"}, 1, ""},
        {{"--usterka", "cisza"}, {"enq"}, 1, ""},
        {{"--usterka", "gadanie"}, {"enq"}, 0, "0x00"},
        {{"--usterka", "smieci"}, {"enq"}, 0, nullptr},
        {{"--usterka", "wolna", "--opoznienie", "400"}, {"identify", "1"}, 0, "KORVEL STRADA"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.simArgs.back());
        Sim sim(r.simArgs);
        std::vector<std::string> args = r.command;
        // The rows are const, so the port is appended to a copy of the command.
        args.insert(args.end(), {"--port", sim.device()});
        const CliRun run = cli(args);
        EXPECT_EQ(run.status, r.status);
        if (r.out != nullptr) {
            EXPECT_EQ(run.out, r.out);
        } else {
            // Four characters are "0x" and two digits. The check must be fatal, because substr(2)
            // and stoi below throw on a text that is too short.
            ASSERT_EQ(run.out.size(), 4u);
            const int value = std::stoi(run.out.substr(2), nullptr, 16);
            // A status byte of the family has 011 as its top three bits: 0x65 & 0xE0 and 0x74 &
            // 0xE0 both give 0x60. Line noise must not look like that.
            EXPECT_NE(value & 0xE0, 0x60) << run.out;
        }
    }
}

TEST(SimEndToEnd, HelpIsPolishAndBadOptionsAreUsageErrors)
{
    const korvel::test::ProcessResult r = korvel::test::runProcess({korvel::test::simProgram(), "--help"});
    EXPECT_EQ(r.status, 0);
    const std::string& help = r.out;
    for (const char* option :
         {"--model", "--predkosc", "--usterka", "--rolka", "--folder", "--bledy", "--stawki"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    EXPECT_NE(help.find("szkoleniowym"), std::string::npos);
    // The first element names its type so that the type of the list can be deduced; the bare
    // braces after it have none of their own. Each entry is copied because the loop inserts into
    // it.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--model", "xyz"},
                                         {"--predkosc", "4800"},
                                         {"--stawki", "23,8"},
                                         {"--nieznana"}}) {
        // runProcess takes the program as the first argument, which moves the option to bad[1].
        // Usage errors end with 2, unlike the 1 of a device that gives no answer.
        bad.insert(bad.begin(), korvel::test::simProgram());
        EXPECT_EQ(korvel::test::runProcess(bad).status, 2) << bad[1];
    }
}

namespace {

// Opens the device raw at `baud`, writes `request` and returns the real time
// in milliseconds until the answer ended with ESC \ (-1 after 3 s).
double answerTimeMs(const std::string& device, speed_t baud, const std::string& request)
{
    // O_NOCTTY keeps the device from becoming the controlling terminal, O_NONBLOCK keeps a read
    // from outlasting the deadline, and O_CLOEXEC keeps the descriptor out of programs started
    // later.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Raw mode is needed because line editing would hold the answer back until a line end, and
    // echo would send received bytes back. The speed must match the simulator's or nothing
    // answers.
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, baud);
    ::cfsetospeed(&t, baud);
    ::tcsetattr(fd, TCSANOW, &t);
    using Clock = std::chrono::steady_clock;
    // The clock starts before the write, so the time spent writing counts too and the measurement
    // cannot come out shorter than the exchange.
    const auto start = Clock::now();
    double result = -1;
    if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        std::string got;
        while (Clock::now() - start < std::chrono::seconds(3)) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buf[256];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, static_cast<std::size_t>(n));
            }
            // The end mark may arrive split over two reads, so it is looked for in the collected
            // text. Without the size test, size() - 2 would wrap around for fewer than two bytes.
            if (got.size() >= 2 && got.compare(got.size() - 2, 2, "\x1B\\") == 0) {
                result = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

} // namespace

TEST(SimEndToEnd, NoAnswerBeatsTheWireTimeOfRequestAndAnswer)
{
    // The identity request (6 bytes) and its answer (25 bytes) take 31 bytes
    // of wire time plus the turnaround: the answer can never be complete
    // sooner, however fast the tool writes.
    struct Row {
        const char* speed;
        speed_t baud;
        int turnaroundUs;
    } rows[] = {{"9600", B9600, 300}, {"38400", B38400, 300}, {"38400", B38400, 20000}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.speed) + " " + std::to_string(r.turnaroundUs));
        Sim sim({"--predkosc", r.speed, "--czas-reakcji", std::to_string(r.turnaroundUs)});
        // Ten bits a byte give 10000 / speed milliseconds per byte. At 9600 baud that is 32.29 +
        // 0.3 = 32.59 ms; at 38400 it is 8.37 ms, or 28.07 ms with the turnaround of 20000
        // microseconds.
        const double floorMs = 31 * 10000.0 / std::stoi(r.speed) + r.turnaroundUs / 1000.0;
        const double ms = answerTimeMs(sim.device(), r.baud, "\x1BP#v\x1B\\");
        // Separates the -1 of a failed or unanswered exchange from an answer that came too early.
        ASSERT_GT(ms, 0);
        EXPECT_GE(ms, floorMs);
    }
}
