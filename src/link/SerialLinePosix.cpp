#include "link/SerialLinePosix.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Clock.h"

namespace korvel {

namespace {

// Used when no write time-out was set: a write never blocks for ever.
constexpr std::uint32_t kDefaultWriteTotalMs = 20000;

std::int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string errnoText(int err)
{
    char buf[256];
    // GNU strerror_r returns the message pointer.
    const char* msg = ::strerror_r(err, buf, sizeof buf);
    return msg ? std::string(msg) : std::string();
}

} // namespace

LineFailure lineFailureFromErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return LineFailure::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return LineFailure::NoPermission;
    case EBUSY:
    case EWOULDBLOCK:
        return LineFailure::Busy;
    case EIO:
        return LineFailure::Lost;
    case EINVAL:
        return LineFailure::Unsupported;
    default:
        return LineFailure::Other;
    }
}

unsigned termiosSpeed(std::int64_t baud)
{
    switch (baud) {
    case 50:
        return B50;
    case 75:
        return B75;
    case 110:
        return B110;
    case 134:
        return B134;
    case 150:
        return B150;
    case 200:
        return B200;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 1800:
        return B1800;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    case 460800:
        return B460800;
    case 500000:
        return B500000;
    case 576000:
        return B576000;
    case 921600:
        return B921600;
    case 1000000:
        return B1000000;
    case 1152000:
        return B1152000;
    case 1500000:
        return B1500000;
    case 2000000:
        return B2000000;
    default:
        return 0;
    }
}

SerialLinePosix::~SerialLinePosix()
{
    close();
}

bool SerialLinePosix::fail(LineFailure f, const std::string& detail)
{
    m_failure = f;
    m_detail = detail;
    return false;
}

bool SerialLinePosix::failErrno(int err, const std::string& what)
{
    return fail(lineFailureFromErrno(err), what + ": " + errnoText(err));
}

void SerialLinePosix::markLost(const std::string& what)
{
    if (m_lost)
        return;
    m_lost = true;
    m_failure = LineFailure::Lost;
    m_detail = what;
}

bool SerialLinePosix::open(const std::string& name)
{
    if (m_fd >= 0)
        return fail(LineFailure::Busy, "the line is already open");
    m_lost = false;
    m_failure = LineFailure::None;
    m_detail.clear();

    const std::string device = resolvePortName(name);
    if (device.empty())
        return fail(LineFailure::NotFound, name + ": no device is assigned to this port");

    char resolved[PATH_MAX];
    if (!::realpath(device.c_str(), resolved))
        return failErrno(errno, device);
    m_path = resolved;

    const int fd = ::open(resolved, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        failErrno(err, m_path);
        // EIO at open: a device node without hardware behind it (a ttyS
        // without a UART), or one that just went away. No such port.
        if (m_failure == LineFailure::Lost)
            m_failure = LineFailure::NotFound;
        return false;
    }

    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == ENOTTY)
            return fail(LineFailure::NotFound, m_path + ": not a serial device");
        return failErrno(err, m_path);
    }
    // Ignore the modem's carrier from the start, so that a missing carrier
    // never reads as a hang-up before the line is configured.
    t.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &t);
    // flock keeps out other programs that lock (root passes TIOCEXCL, not flock).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(err == EWOULDBLOCK ? LineFailure::Busy : lineFailureFromErrno(err),
                    m_path + ": " + errnoText(err));
    }
    if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL) {
        const int err = errno;
        ::close(fd);
        return failErrno(err, m_path);
    }
    struct stat st {};
    // Unix98 pty slaves have majors 136 to 143.
    m_pty =
        ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
    m_writeAborted = false;
    m_fd = fd;
    return true;
}

void SerialLinePosix::close()
{
    if (m_fd < 0)
        return;
    // After a stalled write, drop the unsent rest so that close never waits
    // for it to drain; a completed write has drained already (see write).
    if (m_writeAborted && !m_pty)
        ::tcflush(m_fd, TCOFLUSH);
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

bool SerialLinePosix::setQueues(std::uint32_t /*rx*/, std::uint32_t /*tx*/)
{
    // The kernel's queues have fixed sizes; asking is harmless.
    return m_fd >= 0 && !m_lost;
}

bool SerialLinePosix::purge(unsigned flags)
{
    if (m_fd < 0 || m_lost)
        return false;
    const bool rx = flags & (kPurgeRxAbort | kPurgeRxClear);
    const bool tx = flags & (kPurgeTxAbort | kPurgeTxClear);
    if (!rx && !tx)
        return true;
    // Output handed to a pseudo-terminal is already with the other side.
    const bool txFlush = tx && !m_pty;
    if (!rx && !txFlush)
        return true;
    const int which = rx && txFlush ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH);
    if (::tcflush(m_fd, which) != 0) {
        if (errno == EIO)
            markLost("tcflush: " + errnoText(errno));
        return false;
    }
    return true;
}

bool SerialLinePosix::counts(std::uint32_t& input, std::uint32_t& output)
{
    input = 0;
    output = 0;
    if (m_fd < 0 || m_lost)
        return false;
    int in = 0;
    if (::ioctl(m_fd, FIONREAD, &in) != 0) {
        if (errno == EIO || errno == ENXIO)
            markLost("FIONREAD: " + errnoText(errno));
        return false;
    }
    int out = 0;
    if (::ioctl(m_fd, TIOCOUTQ, &out) != 0)
        out = 0;
    input = in > 0 ? static_cast<std::uint32_t>(in) : 0;
    output = out > 0 ? static_cast<std::uint32_t>(out) : 0;
    // A hung-up pty reports no input; poll tells the hang-up apart from silence.
    if (input == 0)
        pollFor(POLLIN, 0);
    return !m_lost;
}

bool SerialLinePosix::configure(const LineSettings& settings)
{
    if (m_fd < 0 || m_lost)
        return false;
    termios t{};
    if (::tcgetattr(m_fd, &t) != 0) {
        if (errno == EIO)
            markLost("tcgetattr: " + errnoText(errno));
        return failErrno(errno, "tcgetattr");
    }
    const bool keepParityCheck = t.c_iflag & INPCK;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD | CS8;
    t.c_cflag &= ~static_cast<tcflag_t>(PARENB | CSTOPB | CRTSCTS | HUPCL);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    if (keepParityCheck)
        t.c_iflag |= INPCK;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
    // An unknown speed keeps the line's speed; the rest of the settings still apply.
    bool speedOk = true;
    if (settings.baudRate >= 1) {
        const unsigned speed = termiosSpeed(settings.baudRate);
        if (speed == 0) {
            speedOk = false;
        } else {
            ::cfsetispeed(&t, speed);
            ::cfsetospeed(&t, speed);
        }
    }
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0) {
        const int err = errno;
        if (err == EIO)
            markLost("tcsetattr: " + errnoText(err));
        return failErrno(err, "tcsetattr");
    }
    // DTR and RTS off, as the printers expect; a pty has no modem lines.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(m_fd, TIOCMBIC, &lines);
    if (!speedOk)
        return fail(LineFailure::Unsupported, "unsupported speed " + std::to_string(settings.baudRate));
    return true;
}

bool SerialLinePosix::setTimeouts(const LineTimeouts& timeouts)
{
    m_timeouts = timeouts;
    return m_fd >= 0 && !m_lost;
}

short SerialLinePosix::pollFor(short events, int timeoutMs)
{
    if (m_fd < 0)
        return 0;
    pollfd p{m_fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
        return 0;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
        markLost("the line hung up");
    return p.revents;
}

bool SerialLinePosix::read(std::uint8_t* dst, std::size_t n, std::size_t& got)
{
    got = 0;
    if (m_fd < 0 || m_lost)
        return false;
    if (n == 0)
        return true;
    const ssize_t r = ::read(m_fd, dst, n);
    if (r > 0) {
        got = static_cast<std::size_t>(r);
        return true;
    }
    if (r == 0) {
        // 0 is also what silence gives here (VMIN 0); only poll tells a hang-up.
        pollFor(POLLIN, 0);
        return !m_lost;
    }
    if (errno == EAGAIN || errno == EINTR)
        return true;
    if (errno == EIO || errno == ENXIO)
        markLost("read: " + errnoText(errno));
    return false;
}

bool SerialLinePosix::write(const std::uint8_t* src, std::size_t n, std::size_t& written)
{
    written = 0;
    if (m_fd < 0 || m_lost)
        return false;
    std::int64_t budget =
        static_cast<std::int64_t>(m_timeouts.writeTotalConstant) +
        static_cast<std::int64_t>(m_timeouts.writeTotalMultiplier) * static_cast<std::int64_t>(n);
    if (m_timeouts.writeTotalConstant == 0 && m_timeouts.writeTotalMultiplier == 0)
        budget = kDefaultWriteTotalMs;
    const std::int64_t deadline = steadyMs() + budget;
    while (written < n) {
        const ssize_t w = ::write(m_fd, src + written, n - written);
        if (w > 0) {
            written += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN) {
            const int err = errno;
            if (err == EIO || err == ENXIO)
                markLost("write: " + errnoText(err));
            return false;
        }
        // The driver takes no more now: wait for room until the write time-out.
        const std::int64_t left = deadline - steadyMs();
        if (left <= 0)
            break; // time-out: the count tells what went out
        const short re = pollFor(POLLOUT, static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
        if (m_lost)
            return false;
        if (re == 0 && deadline - steadyMs() <= 0)
            break;
    }
    m_writeAborted = written < n;
    // A write completes when the driver has sent the bytes, within the same
    // time-out, so that the purge of a following close takes nothing back.
    while (!m_writeAborted && !m_lost) {
        int out = 0;
        if (::ioctl(m_fd, TIOCOUTQ, &out) != 0 || out <= 0)
            break;
        const std::int64_t left = deadline - steadyMs();
        if (left <= 0) {
            m_writeAborted = true;
            break;
        }
        // Sleep about the wire time of what is still queued (10 bits a byte),
        // so that the wait ends close to the driver's last byte at any speed.
        termios t{};
        long baud = 0;
        if (::tcgetattr(m_fd, &t) == 0)
            for (const long b : {1200L, 2400L, 4800L, 9600L, 19200L, 38400L, 57600L, 115200L})
                if (termiosSpeed(b) == ::cfgetospeed(&t))
                    baud = b;
        const std::int64_t us = baud > 0 ? std::int64_t{out} * 10'000'000 / baud : 1000;
        ::usleep(
            static_cast<useconds_t>(std::min<std::int64_t>(std::max<std::int64_t>(us, 50), left * 1000)));
    }
    return true;
}

void SerialLinePosix::waitReadable(int ms)
{
    if (ms <= 0)
        return;
    Clock& c = korvel::clock();
    if (m_fd < 0 || m_lost) {
        c.sleepMs(ms);
        return;
    }
    const std::int64_t start = c.nowMs();
    const short re = pollFor(POLLIN, ms);
    if (m_lost) {
        // A hung-up line is silent from now on: sleep out the rest of the wait.
        const std::int64_t spent = c.nowMs() - start;
        if (spent < ms)
            c.sleepMs(static_cast<int>(ms - spent));
        return;
    }
    (void)re;
}

// The backend of this platform: the build compiles this file on POSIX systems.
std::unique_ptr<SerialLine> makePlatformSerialLine()
{
    return std::make_unique<SerialLinePosix>();
}

} // namespace korvel
