/*
 * Makes a pseudo-terminal pair and moves bytes through its master side under real-time deadlines.
 * The constructor ends either with m_master set, or with m_error set and m_master still -1, which
 * read and write check first. The master is non-blocking, so both wait in poll and try again on
 * EAGAIN. readUntil asks read for one byte at a time, so it takes nothing past the terminator.
 */
#include "Pty.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace korvel::test {

namespace {

// A steady clock, so that setting the system time cannot stretch or cut a deadline.
std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

Pty::Pty(bool holdSlave)
{
    const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0) {
        m_error = std::string("posix_openpt: ") + std::strerror(errno);
        return;
    }
    char name[128] = {};
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0) {
        m_error = std::string("pty setup: ") + std::strerror(errno);
        ::close(m);
        return;
    }
    m_slavePath = name;
    const int flags = ::fcntl(m, F_GETFL);
    ::fcntl(m, F_SETFL, flags | O_NONBLOCK);

    // A raw slave from the start: no echo of what the "printer" writes.
    const int s = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (s < 0) {
        m_error = std::string("open slave: ") + std::strerror(errno);
        ::close(m);
        return;
    }
    // The settings belong to the terminal, not to this descriptor, so they also apply to another
    // open of the slave path.
    termios t{};
    if (::tcgetattr(s, &t) == 0) {
        ::cfmakeraw(&t);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(s, TCSANOW, &t);
    }
    // Set last, so that ok() stays false after a failure above.
    m_master = m;
    if (holdSlave)
        m_slave = s;
    else
        ::close(s);
}

Pty::~Pty()
{
    releaseSlave();
    closeMaster();
}

bool Pty::write(const std::string& bytes)
{
    if (m_master < 0)
        return false;
    std::size_t off = 0;
    // One deadline covers the whole string: if nobody reads the slave and the kernel buffer fills,
    // write fails after about 5 s.
    const std::int64_t deadline = nowMs() + 5000;
    while (off < bytes.size()) {
        const ssize_t w = ::write(m_master, bytes.data() + off, bytes.size() - off);
        if (w > 0) {
            // The kernel may take part of the bytes; the next round goes on from there.
            off += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (nowMs() >= deadline)
            return false;
        pollfd p{m_master, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
    return true;
}

std::string Pty::read(std::size_t n, int timeoutMs)
{
    std::string out;
    if (m_master < 0)
        return out;
    const std::int64_t deadline = nowMs() + timeoutMs;
    while (out.size() < n) {
        // Worked out anew each round, so trickling bytes cannot extend the wait: with 100 ms
        // allowed and 60 gone, poll gets 40.
        const std::int64_t left = deadline - nowMs();
        if (left <= 0)
            break;
        pollfd p{m_master, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char buf[4096];
        // Capped at what is still wanted, so extra bytes stay in the line for the next read.
        const ssize_t got = ::read(m_master, buf, std::min(sizeof buf, n - out.size()));
        if (got > 0) {
            out.append(buf, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // EIO: no slave is open any more. Wait out the deadline quietly.
        ::poll(nullptr, 0, static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(left, 5))));
    }
    return out;
}

std::string Pty::readUntil(const std::string& terminator, int timeoutMs)
{
    std::string out;
    const std::int64_t deadline = nowMs() + timeoutMs;
    // The size test comes first because the unsigned subtraction would wrap on a shorter string.
    // An empty terminator matches at once and nothing is read.
    while (out.size() < terminator.size() ||
           out.compare(out.size() - terminator.size(), terminator.size(), terminator) != 0) {
        const std::int64_t left = deadline - nowMs();
        if (left <= 0)
            break;
        out += read(1, static_cast<int>(left));
    }
    return out;
}

void Pty::closeMaster()
{
    if (m_master >= 0) {
        ::close(m_master);
        // Back to -1 so that the destructor does not close the same number again.
        m_master = -1;
    }
}

void Pty::releaseSlave()
{
    if (m_slave >= 0) {
        ::close(m_slave);
        m_slave = -1;
    }
}

} // namespace korvel::test
