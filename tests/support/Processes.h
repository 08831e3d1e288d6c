#pragma once
// Child processes for the end-to-end tests: korvel-cli runs and korvel-sim
// instances. Standard input is /dev/null; standard output and error go to
// files in a private temporary folder, so a child never blocks on a full
// pipe while the test acts as the printer. Every wait is bounded in real
// time, and a child still running at the end is killed.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

namespace korvel::test {

// The built programs.
const std::string& cliProgram();
const std::string& simProgram();

struct ProcessResult {
    int status = -1; // exit code; -1 when it did not start or had to be killed
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    // Starts argv[0] with the rest as arguments.
    explicit ChildProcess(std::vector<std::string> argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    // Waits for the end, at most timeoutMs (then SIGKILL).
    ProcessResult finish(int timeoutMs = 20000);
    // SIGTERM, at most graceMs for the end, then SIGKILL.
    ProcessResult stop(int graceMs = 3000);
    // What it wrote to standard output so far.
    std::string outSoFar() const;
    // Waits until standard output holds `lines` complete lines; false when the
    // process ended or timeoutMs passed first.
    bool waitForLines(int lines, int timeoutMs);

private:
    ProcessResult collect(int waitStatus, bool exited);

    pid_t m_pid = -1;
    std::filesystem::path m_dir;
};

// Runs a program to its end (bounded).
ProcessResult runProcess(std::vector<std::string> argv, int timeoutMs = 20000);
// Runs korvel-cli with the arguments.
ProcessResult runCli(std::vector<std::string> args, int timeoutMs = 20000);

// A running korvel-sim: its device path, and its COM name when it registered
// itself (--folder). The destructor stops it.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args);
    bool running() const { return !m_device.empty(); }
    const std::string& device() const { return m_device; }
    const std::string& com() const { return m_com; }
    // Stops it (SIGTERM, bounded) and returns its exit code.
    int stop() { return m_process.stop().status; }

private:
    ChildProcess m_process;
    std::string m_device;
    std::string m_com;
};

std::string readFile(const std::filesystem::path& p);

} // namespace korvel::test
