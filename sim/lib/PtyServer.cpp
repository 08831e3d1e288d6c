#include "PtyServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/Clock.h"

namespace korvel::sim {

namespace {

// Longest the loop sleeps, so that a stop request is seen promptly.
constexpr int kTickMs = 20;
// While no one holds the slave open, poll reports HUP at once; this pause
// keeps that state from spinning.
constexpr int kIdleMs = 5;

// Real time in nanoseconds: the wire times of the line are fractions of a
// millisecond.
std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

long baudOfSpeed(unsigned speed)
{
    switch (speed) {
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return 0;
    }
}

PtyServer::~PtyServer()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

bool PtyServer::open(std::string& error)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        error = std::string("Nie można utworzyć pseudoterminala: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        error = std::string("Nie można odczytać nazwy pseudoterminala: ") + std::strerror(errno);
        return false;
    }
    m_path = name;
    // The server holds the slave open itself: the master then never sees a
    // hang-up between the tool's sessions, so poll blocks until bytes arrive
    // and a frame is read before the tool's close can purge it. The line is
    // raw at 9600 baud, so that nothing echoes before the tool sets it up.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m_slave >= 0) {
        termios t{};
        if (::tcgetattr(m_slave, &t) == 0) {
            ::cfmakeraw(&t);
            ::cfsetispeed(&t, B9600);
            ::cfsetospeed(&t, B9600);
            ::tcsetattr(m_slave, TCSANOW, &t);
        }
    }
    int one = 1;
    ::ioctl(m_master, TIOCPKT, &one);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    return true;
}

void PtyServer::handleInput(const unsigned char* data, long n, std::int64_t atNs)
{
    // Packet mode: a leading 0 marks data; anything else is a control packet.
    // A purge by the tool (at every open, and at close) loses what was in
    // flight and a half received frame, as on a real line.
    if (n < 1)
        return;
    if (data[0] != 0) {
        if (data[0] & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE))
            m_printer.lineReset();
        return;
    }
    if (n < 2)
        return;
    termios t{};
    if (::tcgetattr(m_master, &t) == 0) {
        const long baud = baudOfSpeed(static_cast<unsigned>(::cfgetospeed(&t)));
        m_printer.setLineSpeed(baud > 0 ? baud : 1);
    }
    m_printer.inputNs(data + 1, static_cast<std::size_t>(n - 1), atNs);
}

void PtyServer::serve(const volatile std::sig_atomic_t& stop)
{
    // Wake-ups as close to the due times as the kernel allows (its default
    // slack of 50 us is a fifth of a byte at 38400 baud).
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    unsigned char buf[4096];
    constexpr std::int64_t kTickNs = std::int64_t{kTickMs} * 1'000'000;
    while (stop == 0) {
        const std::int64_t now = nowNs();
        if (m_master >= 0 && m_printer.hungUpNs(now)) {
            // The far side goes away: the tool sees the line lost.
            if (m_slave >= 0)
                ::close(m_slave);
            m_slave = -1;
            ::close(m_master);
            m_master = -1;
        }
        if (m_master < 0) {
            korvel::clock().sleepMs(kTickMs);
            continue;
        }
        // Every answer byte goes out when it is complete on the modelled wire.
        const std::string out = m_printer.takeOutputNs(now);
        if (!out.empty()) {
            // A reader that does not read loses what does not fit, as on a wire.
            [[maybe_unused]] const ssize_t w = ::write(m_master, out.data(), out.size());
        }
        std::int64_t wait = kTickNs;
        const std::int64_t next = m_printer.nextOutputNs(now);
        if (next >= 0)
            wait = std::clamp<std::int64_t>(next - now, 0, kTickNs);
        const timespec ts{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
        pollfd p{m_master, POLLIN, 0};
        const int r = ::ppoll(&p, 1, &ts, nullptr);
        if (r < 0)
            continue; // EINTR: look at the stop flag
        const std::int64_t at = nowNs();
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0)
                handleInput(buf, n, at);
        }
        if ((p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN))
            korvel::clock().sleepMs(kIdleMs);
    }
}

} // namespace korvel::sim
