/*
 * Runs programs as child processes and hands back their exit code and output. ChildProcess sends
 * output to two files in its own folder, and its waits poll waitpid. Whichever wait sees the end
 * calls collect, which reads the files and clears m_pid; after that, finish and stop return an
 * empty result with status -1. runProcess, runCli and SimProcess are thin layers over it.
 */
#include "Processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

// Children get the tests' own environment, so a variable set with setenv before the spawn reaches
// them.
extern char** environ;

namespace korvel::test {

namespace fs = std::filesystem;

namespace {

std::filesystem::path makeTempDir(const char* prefix)
{
    std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        return {};
    return tmpl;
}

} // namespace

const std::string& cliProgram()
{
    static const std::string p = std::string(KORVEL_BINARY_DIR) + "/tools/cli/korvel-cli";
    return p;
}

const std::string& simProgram()
{
    static const std::string p = std::string(KORVEL_BINARY_DIR) + "/sim/korvel-sim";
    return p;
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// On an early return m_pid stays -1, so started() is false and finish returns at once.
ChildProcess::ChildProcess(std::vector<std::string> argv) : m_dir(makeTempDir("korvel-child"))
{
    if (m_dir.empty() || argv.empty())
        return;
    // These point into argv's strings, which must stay unchanged until the spawn; the list has to
    // end with a null pointer.
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (m_dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, (m_dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess()
{
    // The child is ended before its folder is removed, as it may still be writing there.
    if (m_pid > 0)
        stop(1000);
    std::error_code ec;
    if (!m_dir.empty())
        fs::remove_all(m_dir, ec);
}

ProcessResult ChildProcess::collect(int waitStatus, bool exited)
{
    ProcessResult r;
    // A child ended by a signal has no exit code and gives -1, even when it finished in time.
    r.status = exited && WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    r.out = readFile(m_dir / "out");
    r.err = readFile(m_dir / "err");
    // The child has been reaped and the system may reuse its pid, so it must not be signalled
    // again.
    m_pid = -1;
    return r;
}

ProcessResult ChildProcess::finish(int timeoutMs)
{
    if (m_pid <= 0)
        return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int st = 0;
    while (::waitpid(m_pid, &st, WNOHANG) == 0) {
        // After SIGKILL the blocking waitpid reaps the child, so no zombie is left.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &st, 0);
            return collect(st, false);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return collect(st, true);
}

ProcessResult ChildProcess::stop(int graceMs)
{
    if (m_pid <= 0)
        return {};
    ::kill(m_pid, SIGTERM);
    return finish(graceMs);
}

std::string ChildProcess::outSoFar() const
{
    return readFile(m_dir / "out");
}

// Lines are counted by their newlines: "a\nb" holds one complete line.
bool ChildProcess::waitForLines(int lines, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const std::string out = outSoFar();
        if (std::count(out.begin(), out.end(), '\n') >= lines)
            return true;
        int st = 0;
        // This waitpid reaps an ended child and its result is dropped, so a later finish() gives
        // status -1.
        if (m_pid <= 0 || ::waitpid(m_pid, &st, WNOHANG) == m_pid) {
            if (m_pid > 0)
                collect(st, true);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

ProcessResult runProcess(std::vector<std::string> argv, int timeoutMs)
{
    ChildProcess child(std::move(argv));
    return child.finish(timeoutMs);
}

ProcessResult runCli(std::vector<std::string> args, int timeoutMs)
{
    args.insert(args.begin(), cliProgram());
    return runProcess(std::move(args), timeoutMs);
}

namespace {

std::vector<std::string> simArgv(std::vector<std::string> args)
{
    args.insert(args.begin(), simProgram());
    return args;
}

} // namespace

SimProcess::SimProcess(std::vector<std::string> args) : m_process(simArgv(args))
{
    // With --folder a second line, the COM name, is awaited too. simArgv took a copy, so args is
    // still whole here. If the lines do not come within 10 s, m_device stays empty and running()
    // is false.
    const bool registers = std::find(args.begin(), args.end(), "--folder") != args.end();
    if (!m_process.waitForLines(registers ? 2 : 1, 10000))
        return;
    std::istringstream in(m_process.outSoFar());
    std::getline(in, m_device);
    std::getline(in, m_com);
}

} // namespace korvel::test
