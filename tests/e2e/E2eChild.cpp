/*
 * Runs a program in a forked child, captures its output in files and reports its exit code,
 * elapsed time and CPU time. The constructor makes the folder and starts the child; finish polls
 * until it ends or overruns, then reads the files, which the destructor removes. m_pid ties these
 * together: it is positive only while a child is still to be reaped, so a second finish returns
 * the defaults and the destructor kills only a child nobody waited for.
 */
#include "E2eChild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvel::test {

namespace {

std::string slurp(const std::string& path)
{
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

long ms(const timeval& t)
{
    return static_cast<long>(t.tv_sec) * 1000 + static_cast<long>(t.tv_usec) / 1000;
}

} // namespace

long monotonicMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

MeasuredChild::MeasuredChild(std::vector<std::string> argv)
{
    // mkdtemp writes the real name over the X's, so it needs a buffer it can change.
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvel-e2e-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        return;
    m_dir = tmpl;
    const std::string out = m_dir + "/out";
    const std::string err = m_dir + "/err";
    // execv wants a null-terminated array of pointers; these point into argv, which outlives the
    // call.
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    m_startMs = monotonicMs();
    m_pid = ::fork();
    if (m_pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
}

MeasuredChild::~MeasuredChild()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (!m_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
}

MeasuredRun MeasuredChild::finish(int timeoutMs)
{
    MeasuredRun r;
    if (m_pid <= 0)
        return r;
    int status = 0;
    rusage usage{};
    for (;;) {
        // WNOHANG returns 0 while the child runs. usage is filled in when the child is reaped.
        const pid_t done = ::wait4(m_pid, &status, WNOHANG, &usage);
        if (done == m_pid)
            break;
        // The second wait4 blocks until the killed child is reaped, so its CPU time is still
        // reported.
        if (monotonicMs() - m_startMs > timeoutMs) {
            ::kill(m_pid, SIGKILL);
            ::wait4(m_pid, &status, 0, &usage);
            r.killed = true;
            break;
        }
        ::usleep(5000);
    }
    // Once reaped, the pid may be given to another process, which the destructor must not kill.
    m_pid = -1;
    r.wallMs = monotonicMs() - m_startMs;
    r.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    // A child ended by a signal keeps -1.
    if (!r.killed && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    r.out = slurp(m_dir + "/out");
    r.err = slurp(m_dir + "/err");
    return r;
}

MeasuredRun runMeasured(std::vector<std::string> argv, int timeoutMs)
{
    MeasuredChild child(std::move(argv));
    // The result holds copies of the output before child's destructor deletes the folder.
    return child.finish(timeoutMs);
}

std::vector<std::string> unprivileged()
{
    if (::geteuid() != 0)
        return {};
    return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

} // namespace korvel::test
