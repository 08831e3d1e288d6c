/*
 * Plays a recorded conversation back over a pseudo-terminal. runReplay loads the record, opens the
 * terminal, optionally registers it as a port, and then runs serve until the stop flag is set.
 * serve passes the incoming bytes and the line speed to a ReplayPeer, which looks for a recorded
 * question and queues its answer, and serve writes that answer at the start of its next round.
 * Answers go out as soon as they are queued, without modelling wire time.
 */
#include "Replay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "PortRegistration.h"
#include "PtyServer.h"
#include "StopSignals.h"
#include "platform/Clock.h"

namespace korvel::sim {

ReplayPeer::ReplayPeer(std::vector<korvel::RecordedExchange> exchanges) : m_exchanges(std::move(exchanges))
{
    // Reads the member, since the parameter has been moved from. The longest question later limits
    // how many unmatched bytes are kept.
    for (const korvel::RecordedExchange& e : m_exchanges)
        m_longest = std::max(m_longest, e.question.size());
}

void ReplayPeer::input(const std::uint8_t* data, std::size_t n)
{
    m_collected.append(reinterpret_cast<const char*>(data), n);
    const std::size_t count = m_exchanges.size();
    for (std::size_t k = 0; k < count; ++k) {
        // The search starts after the exchange answered last and wraps round, so a question
        // recorded several times gets its answers in recorded order. With three exchanges and
        // m_next at 3, it begins again at index 0.
        const std::size_t i = (m_next + k) % count;
        const korvel::RecordedExchange& e = m_exchanges[i];
        // An empty question would match any input. Speeds are compared only when both are known.
        if (e.question.empty() || (m_speed > 0 && e.speed > 0 && e.speed != m_speed))
            continue;
        // Compares the end of the collected bytes, so noise before a question does no harm: "xAB"
        // matches "AB". The size test comes first because the subtraction would otherwise wrap.
        if (m_collected.size() < e.question.size() ||
            m_collected.compare(m_collected.size() - e.question.size(), e.question.size(), e.question) != 0)
            continue;
        m_output += e.answer;
        m_next = i + 1;
        ++m_answered;
        m_collected.clear();
        return;
    }
    // Nothing recognised: keep only as much as the longest question needs.
    if (m_collected.size() > m_longest)
        m_collected.erase(0, m_collected.size() - m_longest);
}

std::string ReplayPeer::takeOutput()
{
    std::string out;
    out.swap(m_output);
    return out;
}

// ---------------------------------------------------------------- pseudo-terminal

namespace {

// Longest the loop sleeps, so that a stop request is seen promptly.
constexpr int kTickMs = 20;
// While no one holds the slave open, poll reports HUP at once; this pause
// keeps that state from spinning.
constexpr int kIdleMs = 5;

// Owns both descriptors and closes them on every way out of runReplay. Pass it by reference: a
// copy would close them a second time.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;
    ~Pty()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
};

// On failure the master may already be open; the caller's Pty closes it.
bool openPty(Pty& pty, std::string& error)
{
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) {
        error = std::string("Nie można utworzyć pseudoterminala: ") + std::strerror(errno);
        return false;
    }
    char name[128];
    if (::ptsname_r(pty.master, name, sizeof name) != 0) {
        error = std::string("Nie można odczytać nazwy pseudoterminala: ") + std::strerror(errno);
        return false;
    }
    pty.path = name;
    // Held open by the server itself, raw, so the master never sees a hang-up
    // between the tool's sessions and nothing echoes before the tool sets up.
    pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (pty.slave >= 0) {
        termios t{};
        if (::tcgetattr(pty.slave, &t) == 0) {
            ::cfmakeraw(&t);
            ::cfsetispeed(&t, B9600);
            ::cfsetospeed(&t, B9600);
            ::tcsetattr(pty.slave, TCSANOW, &t);
        }
    }
    // serve relies on packet mode for the leading byte of each read, and on the non-blocking
    // master so that a full line cannot stall its write.
    int one = 1;
    ::ioctl(pty.master, TIOCPKT, &one);
    ::fcntl(pty.master, F_SETFL, ::fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    return true;
}

void serve(Pty& pty, ReplayPeer& peer, const volatile std::sig_atomic_t& stop)
{
    unsigned char buf[4096];
    while (stop == 0) {
        if (peer.hasOutput()) {
            const std::string out = peer.takeOutput();
            // A reader that does not read loses what does not fit, as on a wire.
            [[maybe_unused]] const ssize_t w = ::write(pty.master, out.data(), out.size());
        }
        pollfd p{pty.master, POLLIN, 0};
        const int r = ::poll(&p, 1, kTickMs);
        if (r < 0)
            continue; // EINTR: look at the stop flag
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(pty.master, buf, sizeof buf);
            // Packet mode: a leading 0 marks data, anything else a control packet.
            if (n >= 1 && buf[0] != 0) {
                if (buf[0] & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE))
                    peer.lineReset();
            } else if (n >= 2) {
                // The speed is read before the input is handed over, because input uses it to
                // choose among the exchanges and the tool may change it between questions.
                termios t{};
                if (::tcgetattr(pty.master, &t) == 0)
                    peer.setLineSpeed(baudOfSpeed(static_cast<unsigned>(::cfgetospeed(&t))));
                peer.input(buf + 1, static_cast<std::size_t>(n - 1));
            }
        }
        // Waiting input is read first; the pause applies only when there is none.
        if ((p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN))
            korvel::clock().sleepMs(kIdleMs);
    }
}

} // namespace

// Returns the exit status: 1 with a message on stderr when setup fails, 0 after a requested stop.
int runReplay(const std::string& path, const std::string& folder, int comNumber)
{
    std::vector<korvel::RecordEntry> entries;
    std::string error;
    if (!korvel::ReadExchangeRecord(path, entries, error)) {
        std::fprintf(stderr, "korvel-sim: %s\n", error.c_str());
        return 1;
    }
    ReplayPeer peer(korvel::ExchangesOf(entries));
    if (peer.exchanges() == 0) {
        std::fprintf(stderr, "korvel-sim: w pliku %s nie ma żadnego zapytania\n", path.c_str());
        return 1;
    }
    Pty pty;
    if (!openPty(pty, error)) {
        std::fprintf(stderr, "korvel-sim: %s\n", error.c_str());
        return 1;
    }

    // Fetched before the port is registered, so that a stop request from then on ends serve and
    // the entry is still removed.
    const volatile std::sig_atomic_t& stop = InstallStopSignals();

    int registered = 0;
    // An empty folder means no registration here, although registerPort itself would take it as
    // the current folder.
    if (!folder.empty()) {
        PortEntry e;
        e.folder = folder;
        e.number = comNumber;
        e.device = pty.path;
        registered = registerPort(e, error);
        if (registered == 0) {
            std::fprintf(stderr, "korvel-sim: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("%s\n", pty.path.c_str());
    if (registered > 0)
        std::printf("com%d\n", registered);
    // Output to a pipe is buffered, and serve does not return until stopped; without the flush a
    // waiting program would not learn the path in time.
    std::fflush(stdout);

    serve(pty, peer, stop);

    // Done while pty is still open, so the map does not name a device that is already gone.
    if (registered > 0)
        unregisterPort(folder, registered, pty.path);
    return 0;
}

} // namespace korvel::sim
