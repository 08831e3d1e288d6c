#pragma once
// A child process measured from outside: wall time and the CPU time it used
// (user + system, from wait4), so that a wait that spins shows up. Standard
// input is /dev/null, standard output and error go to files of a private
// folder; every run is bounded in real time and killed when it overruns.

#include <sys/types.h>

#include <string>
#include <vector>

namespace korvel::test {

struct MeasuredRun {
    int status = -1; // exit code; -1 when it was killed or did not start
    bool killed = false;
    std::string out;
    std::string err;
    long wallMs = 0;
    long cpuMs = 0;
};

class MeasuredChild {
public:
    // Starts argv[0] with the rest as arguments.
    explicit MeasuredChild(std::vector<std::string> argv);
    ~MeasuredChild();
    MeasuredChild(const MeasuredChild&) = delete;
    MeasuredChild& operator=(const MeasuredChild&) = delete;
    pid_t pid() const { return m_pid; }
    // Waits for the end, at most timeoutMs of real time (then SIGKILL).
    MeasuredRun finish(int timeoutMs);

private:
    pid_t m_pid = -1;
    std::string m_dir;
    long m_startMs = 0;
};

MeasuredRun runMeasured(std::vector<std::string> argv, int timeoutMs);

// Prefix that runs a program as the unprivileged user nobody (65534) when
// this process is root; empty otherwise (the process is unprivileged already).
std::vector<std::string> unprivileged();

long monotonicMs();

} // namespace korvel::test
