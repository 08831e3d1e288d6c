// End to end: the built korvel-sim serves on a real pseudo-terminal and the
// built korvel-cli talks to it through the real serial layer. Every wait has
// a deadline and every child is killed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string kSim = std::string(KORVEL_BINARY_DIR) + "/sim/korvel-sim";
const std::string kCli = std::string(KORVEL_BINARY_DIR) + "/tools/cli/korvel-cli";

struct CliRun {
    int status = -1; // exit code, -1 when killed at the deadline
    std::string out;
};

// Starts a program with its standard output on a pipe.
pid_t spawn(const std::vector<std::string>& args, int& outFd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    outFd = fds[0];
    return pid;
}

// Reads until `done` says so, the pipe closes, or the deadline passes.
template <class Done> std::string readUntil(int fd, int ms, Done done)
{
    std::string s;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done(s)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
}

CliRun cli(std::vector<std::string> args)
{
    args.insert(args.begin(), kCli);
    CliRun r;
    int fd = -1;
    const pid_t pid = spawn(args, fd);
    if (pid < 0)
        return r;
    r.out = readUntil(fd, 15000, [](const std::string&) { return false; });
    ::close(fd);
    int st = 0;
    bool exited = false;
    for (int i = 0; i < 500 && !exited; ++i) {
        exited = ::waitpid(pid, &st, WNOHANG) == pid;
        if (!exited)
            ::usleep(10000);
    }
    if (!exited) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
        return r;
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    while (!r.out.empty() && r.out.back() == '\n')
        r.out.pop_back();
    return r;
}

// A running korvel-sim; the destructor stops it (SIGTERM, then SIGKILL).
class Sim {
public:
    explicit Sim(std::vector<std::string> args)
    {
        args.insert(args.begin(), kSim);
        m_pid = spawn(args, m_out);
        const bool registers = std::find(args.begin(), args.end(), "--folder") != args.end();
        const std::string head = readUntil(m_out, 5000, [&](const std::string& s) {
            return std::count(s.begin(), s.end(), '\n') >= (registers ? 2 : 1);
        });
        std::istringstream in(head);
        std::getline(in, m_device);
        std::getline(in, m_com);
    }
    ~Sim() { stop(); }
    const std::string& device() const { return m_device; }
    const std::string& com() const { return m_com; }
    // SIGTERM and wait (bounded) for a clean exit; returns the exit code.
    int stop()
    {
        if (m_pid <= 0)
            return m_code;
        ::kill(m_pid, SIGTERM);
        int st = 0;
        for (int i = 0; i < 300 && ::waitpid(m_pid, &st, WNOHANG) == 0; ++i)
            ::usleep(10000);
        if (::waitpid(m_pid, &st, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &st, 0);
        }
        m_code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        m_pid = -1;
        if (m_out >= 0)
            ::close(m_out);
        m_out = -1;
        return m_code;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_code = -1;
    std::string m_device, m_com;
};

std::string readFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

struct TempDir {
    TempDir()
    {
        char tmpl[] = "/tmp/korvel-sim-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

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
        Sim sim({"--model", r.model, "--fiskalna"});
        ASSERT_FALSE(sim.device().empty());
        const std::vector<std::string> port = {"--port", sim.device()};
        auto run = [&](std::vector<std::string> a) {
            a.insert(a.begin() + 1, port.begin(), port.end());
            return cli(a);
        };
        CliRun id = run({"identify", "1"});
        EXPECT_EQ(id.status, 0);
        EXPECT_EQ(id.out, r.type);
        CliRun clk = run({"clock"});
        EXPECT_EQ(clk.status, 0);
        EXPECT_EQ(clk.out.size(), 16u) << clk.out;
        EXPECT_NE(clk.out.substr(0, 2), "19");
        EXPECT_EQ(run({"status", "0", "1"}).out, "1");
        EXPECT_EQ(run({"enq"}).out, "0x6D");
        EXPECT_EQ(run({"dle"}).out, "0x74");
    }
}

TEST(SimEndToEnd, AnswersOnlyAtItsOwnSpeed)
{
    Sim sim({"--predkosc", "19200"});
    EXPECT_EQ(cli({"enq", "--port", sim.device(), "--speed", "9600"}).status, 1);
    CliRun ok = cli({"enq", "--port", sim.device(), "--speed", "19200"});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out, "0x65");
}

TEST(SimEndToEnd, WrongChecksumIsRefusedAndReportedWithErrorFrames)
{
    TempDir dir;
    const auto roll = dir.path / "rolka.txt";
    Sim sim({"--bledy", "--rolka", roll.string()});
    CliRun bad = cli({"send", "--port", sim.device(), "--no-checksum", "0$h"});
    EXPECT_NE(bad.out.find("[x1B]P1#E2[x1B]\\"), std::string::npos) << bad.out;
    EXPECT_EQ(cli({"enq", "--port", sim.device()}).out, "0x61"); // last command refused
    // No answer to a receipt start: the send waits out its silence.
    EXPECT_EQ(cli({"send", "--port", sim.device(), "--timeout", "100", "0$h"}).status, 1);
    EXPECT_EQ(cli({"enq", "--port", sim.device()}).out, "0x67"); // in transaction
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
        std::ofstream(map, std::ios::binary) << "com9=/dev/null\r\n";
    }
    Sim sim({"--model", "qx7lt", "--folder", dir.path.string(), "--com", "5"});
    EXPECT_EQ(sim.com(), "com5");
    const std::string text = readFile(map);
    EXPECT_NE(text.find("com5=" + sim.device() + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("com5.desc=KORVEL QX-7 COM0\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("com5.hwid=USB\\VID_F15C&PID_0114&REV_0100\r\n"), std::string::npos) << text;
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_EQ(readFile(map), "com9=/dev/null\r\n");
}

TEST(SimEndToEnd, HangUpInTheMiddleOfAnAnswerLosesTheLine)
{
    Sim sim({"--usterka", "rozlaczenie"});
    CliRun id = cli({"identify", "0", "--port", sim.device()});
    EXPECT_EQ(id.status, 1); // the cut answer lacks its end; no identity
    EXPECT_FALSE(std::filesystem::exists(sim.device()));
    EXPECT_EQ(sim.stop(), 0);
}

TEST(SimEndToEnd, CompanionDevicesAndFaultyLinesOverAPty)
{
    struct Row {
        std::vector<std::string> simArgs;
        std::vector<std::string> command;
        int status;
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
        args.insert(args.end(), {"--port", sim.device()});
        const CliRun run = cli(args);
        EXPECT_EQ(run.status, r.status);
        if (r.out != nullptr) {
            EXPECT_EQ(run.out, r.out);
        } else {
            ASSERT_EQ(run.out.size(), 4u);
            const int value = std::stoi(run.out.substr(2), nullptr, 16);
            EXPECT_NE(value & 0xE0, 0x60) << run.out;
        }
    }
}

TEST(SimEndToEnd, HelpIsPolishAndBadOptionsAreUsageErrors)
{
    int fd = -1;
    const pid_t pid = spawn({kSim, "--help"}, fd);
    ASSERT_GT(pid, 0);
    const std::string help = readUntil(fd, 5000, [](const std::string&) { return false; });
    ::close(fd);
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
    for (const char* option :
         {"--model", "--predkosc", "--usterka", "--rolka", "--folder", "--bledy", "--stawki"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    EXPECT_NE(help.find("szkoleniowym"), std::string::npos);
    for (std::vector<std::string> bad : {std::vector<std::string>{"--model", "xyz"},
                                         {"--predkosc", "4800"},
                                         {"--stawki", "23,8"},
                                         {"--nieznana"}}) {
        bad.insert(bad.begin(), kSim);
        const pid_t p = spawn(bad, fd);
        readUntil(fd, 5000, [](const std::string&) { return false; });
        ::close(fd);
        ::waitpid(p, &st, 0);
        EXPECT_EQ(WEXITSTATUS(st), 2) << bad[1];
    }
}
