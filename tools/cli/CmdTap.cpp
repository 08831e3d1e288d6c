// korvel-cli tap: a line tap between another program and the printer. It
// makes a pseudo-terminal, registers it as comN in the COM map, and forwards
// every byte both ways between it and the printer's port, at the speed the
// program sets on its side (its termios, read from the master side before
// every forward and on every quiet wake). It prints (decoded on request) and
// records the exchange. One poll waits on both sides, so a byte is written
// on as soon as it has been read. A printer port that goes away is reported
// and reopened when it comes back; SIGINT or SIGTERM end the tap, closing
// both sides and removing the COM entry.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Cli.h"
#include "decode/FrameDecoder.h"
#include "link/SerialLine.h"
#include "link/SerialLinePosix.h"
#include "logs/ExchangeRecord.h"
#include "logs/MonitorLines.h"
#include "platform/Clock.h"
#include "ports/ComMap.h"
#include "sim/lib/PortRegistration.h"
#include "sim/lib/PtyServer.h"
#include "sim/lib/StopSignals.h"

namespace {

using korvel::decode::Direction;

// How often a quiet tap wakes: to follow a speed change that came without
// bytes, to give out what the decoder holds, and to retry a printer port
// that went away.
constexpr int kQuietWakeMs = 200;
constexpr int kReopenEveryMs = 500;
// A side that takes no bytes for this long is given up for the bytes in hand.
constexpr int kWriteBudgetMs = 2000;
constexpr std::size_t kChunk = 4096;

speed_t speedOfBaud(long baud)
{
    return static_cast<speed_t>(korvel::termiosSpeed(baud));
}

bool makeRaw(int fd, speed_t speed)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (speed != B0) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// Writes everything, waiting for room at most kWriteBudgetMs in all.
bool writeAll(int fd, const char* data, std::size_t n)
{
    int budget = kWriteBudgetMs;
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w > 0) {
            data += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN)
            return false;
        if (budget <= 0)
            return false;
        pollfd p{fd, POLLOUT, 0};
        const std::int64_t start = korvel::clock().nowMs();
        if (::poll(&p, 1, budget) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
        budget -= static_cast<int>(korvel::clock().nowMs() - start);
    }
    return true;
}

class Tap {
public:
    Tap(std::string printerName, long speed, bool decode, std::shared_ptr<korvel::ExchangeRecorder> recorder)
        : m_printerName(std::move(printerName)), m_baud(speed), m_decode(decode),
          m_recorder(std::move(recorder))
    {
    }
    ~Tap()
    {
        closePrinter(false);
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    Tap(const Tap&) = delete;
    Tap& operator=(const Tap&) = delete;

    bool openPty(std::string& error)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            error = std::string("nie można utworzyć pseudoterminala: ") + std::strerror(errno);
            return false;
        }
        char name[PATH_MAX];
        if (::ptsname_r(m_master, name, sizeof name) != 0) {
            error = "nie można odczytać nazwy pseudoterminala";
            return false;
        }
        m_path = name;
        // The tap keeps the slave open itself, so that the program closing and
        // reopening its port never hangs the master side up.
        m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_slave < 0 || !makeRaw(m_slave, speedOfBaud(m_baud))) {
            error = std::string("nie można ustawić pseudoterminala: ") + std::strerror(errno);
            return false;
        }
        const int flags = ::fcntl(m_master, F_GETFL);
        ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
        return true;
    }
    const std::string& path() const { return m_path; }

    // Opens the printer's port; `report` says so when it had gone away.
    bool openPrinter(std::string& error)
    {
        const std::string device = m_printerName.find('/') != std::string::npos
                                       ? m_printerName
                                       : korvel::resolvePortName(m_printerName);
        if (device.empty()) {
            error = "nie ma portu " + m_printerName;
            return false;
        }
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = "nie można otworzyć portu " + m_printerName + " (" + device +
                    "): " + korvel::lineFailureText(korvel::lineFailureFromErrno(errno));
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            error = "port " + m_printerName + " jest zajęty przez inny program";
            return false;
        }
        ::ioctl(fd, TIOCEXCL);
        if (!makeRaw(fd, speedOfBaud(m_baud))) {
            ::close(fd);
            error = "nie można ustawić portu " + m_printerName + ": " +
                    korvel::lineFailureText(korvel::LineFailure::Unsupported);
            return false;
        }
        m_printer = fd;
        record(korvel::RecordKind::Open, {}, m_printerName);
        record(korvel::RecordKind::Speed, {}, {});
        return true;
    }

    // Serves until the flag is set. Returns the exit code.
    int serve(const volatile std::sig_atomic_t& stop)
    {
        std::int64_t nextReopen = 0;
        char buf[kChunk];
        while (stop == 0) {
            pollfd fds[2] = {{m_master, POLLIN, 0}, {m_printer, POLLIN, 0}};
            const nfds_t n = m_printer >= 0 ? 2 : 1;
            const int ready = ::poll(fds, n, m_printer >= 0 ? kQuietWakeMs : kReopenEveryMs);
            if (ready < 0 && errno != EINTR)
                return kCliNoAnswer;
            if (ready <= 0) {
                followSpeed();
                flushDecoded(false);
                if (m_printer < 0 && korvel::clock().nowMs() >= nextReopen) {
                    std::string error;
                    if (openPrinter(error))
                        note("drukarka na porcie " + m_printerName + " jest z powrotem");
                    nextReopen = korvel::clock().nowMs() + kReopenEveryMs;
                }
                continue;
            }
            if (fds[0].revents & POLLIN) {
                const ssize_t got = ::read(m_master, buf, sizeof buf);
                if (got > 0)
                    toPrinter(buf, static_cast<std::size_t>(got));
            }
            if (n == 2 && fds[1].revents) {
                const ssize_t got = (fds[1].revents & POLLIN) ? ::read(m_printer, buf, sizeof buf) : -1;
                if (got > 0)
                    toProgram(buf, static_cast<std::size_t>(got));
                else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR) ||
                         (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
                    note("drukarka na porcie " + m_printerName +
                         " zniknęła (odłączona?); czekam na jej powrót");
                    closePrinter(true);
                    nextReopen = korvel::clock().nowMs() + kReopenEveryMs;
                }
            }
        }
        flushDecoded(true);
        return kCliOk;
    }

private:
    void toPrinter(const char* data, std::size_t n)
    {
        followSpeed();
        if (m_printer < 0) {
            note("drukarka nieobecna: " + std::to_string(n) + " bajtów programu nie wysłano");
            show(Direction::ToPrinter, std::string(data, n));
            return;
        }
        if (!writeAll(m_printer, data, n))
            note("drukarka nie przyjęła bajtów programu");
        record(korvel::RecordKind::Write, std::string(data, n), {});
        show(Direction::ToPrinter, std::string(data, n));
    }

    void toProgram(const char* data, std::size_t n)
    {
        if (!writeAll(m_master, data, n))
            note("program nie odbiera odpowiedzi drukarki");
        record(korvel::RecordKind::Read, std::string(data, n), {});
        show(Direction::FromPrinter, std::string(data, n));
    }

    // The program's speed, as it set it on its side of the pseudo-terminal.
    void followSpeed()
    {
        termios t{};
        if (tcgetattr(m_master, &t) != 0)
            return;
        const long baud = korvel::sim::baudOfSpeed(static_cast<unsigned>(cfgetospeed(&t)));
        if (baud <= 0 || baud == m_baud)
            return;
        m_baud = baud;
        if (m_printer >= 0) {
            termios p{};
            if (tcgetattr(m_printer, &p) == 0) {
                cfsetispeed(&p, cfgetospeed(&t));
                cfsetospeed(&p, cfgetospeed(&t));
                tcsetattr(m_printer, TCSANOW, &p);
            }
        }
        record(korvel::RecordKind::Speed, {}, {});
        note("prędkość " + std::to_string(m_baud) + " bodów");
    }

    void closePrinter(bool lost)
    {
        if (m_printer < 0)
            return;
        if (!lost)
            tcflush(m_printer, TCOFLUSH);
        ::close(m_printer);
        m_printer = -1;
        record(korvel::RecordKind::Close, {}, {});
    }

    void record(korvel::RecordKind kind, std::string bytes, std::string name)
    {
        if (!m_recorder)
            return;
        korvel::RecordEntry e;
        e.time = korvel::clock().localNow();
        e.kind = kind;
        e.bytes = std::move(bytes);
        e.name = std::move(name);
        e.speed = m_baud;
        m_recorder->add(e);
    }

    void show(Direction d, const std::string& bytes)
    {
        korvel::RecordEntry e;
        e.time = korvel::clock().localNow();
        if (!m_decode) {
            e.kind = d == Direction::ToPrinter ? korvel::RecordKind::Write : korvel::RecordKind::Read;
            e.bytes = bytes;
            std::printf("%s\n", korvel::RecordLine(e).c_str());
            std::fflush(stdout);
            return;
        }
        std::vector<korvel::decode::Record> out;
        m_decoder.feed(d, bytes, out);
        print(out);
    }

    // A quiet line gives out the bytes that are no frame; a frame that has
    // begun waits for its end (a slow printer pauses inside its answers),
    // and at the end everything goes out.
    void flushDecoded(bool all)
    {
        if (!m_decode)
            return;
        std::vector<korvel::decode::Record> out;
        if (all) {
            m_decoder.finish(out);
        } else {
            m_decoder.flushUnframed(Direction::ToPrinter, out);
            m_decoder.flushUnframed(Direction::FromPrinter, out);
        }
        print(out);
    }

    void print(const std::vector<korvel::decode::Record>& records)
    {
        const std::string time = korvel::TimeText(korvel::clock().localNow());
        for (const korvel::decode::Record& r : records)
            std::printf("%s %c %s\n", time.c_str(), korvel::decode::DirectionMark(r.direction),
                        korvel::decode::RecordSummary(r).c_str());
        std::fflush(stdout);
    }

    void note(const std::string& text)
    {
        std::fprintf(stderr, "korvel-cli tap: %s\n", text.c_str());
        std::fflush(stderr);
    }

    std::string m_printerName;
    long m_baud;
    bool m_decode;
    std::shared_ptr<korvel::ExchangeRecorder> m_recorder;
    korvel::decode::Decoder m_decoder;
    int m_master = -1;
    int m_slave = -1;
    int m_printer = -1;
    std::string m_path;
};

// "com7" -> 7; 0 for anything else.
int comNumber(const std::string& name)
{
    if (name.size() < 4 || (name.compare(0, 3, "com") != 0 && name.compare(0, 3, "COM") != 0))
        return 0;
    int n = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || n > korvel::ComMap::kMaxNumber)
            return 0;
        n = n * 10 + (name[i] - '0');
    }
    return n >= 1 && n <= korvel::ComMap::kMaxNumber ? n : 0;
}

int runTap(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {}, {"--printer", "--as"}))
        return CliUsageError("tap", options.error);
    // The tap records both sides itself: the common --record wraps the
    // tool's own serial lines, which the tap does not use.
    korvel::StopExchangeRecording();
    if (!options.positional.empty())
        return CliUsageError("tap", "nieoczekiwany argument \"" + options.positional[0] + "\"");
    const auto printer = options.values.find("--printer");
    if (printer == options.values.end() || printer->second.empty())
        return CliUsageError("tap", "brak opcji --printer");
    int asNumber = 0;
    if (const auto as = options.values.find("--as"); as != options.values.end()) {
        asNumber = comNumber(as->second);
        if (asNumber == 0)
            return CliUsageError("tap", "błędna nazwa portu \"" + as->second + "\" (oczekiwano comN)");
    }
    // The tap's name must not take the place of a port in use: the printer's
    // own name would lead the tap to itself when it reopens the printer, and
    // a live registration (another tap, korvel-sim) would be lost when the
    // tap ends and removes its entry. A stale entry is replaced as before.
    if (asNumber != 0) {
        if (comNumber(printer->second) == asNumber)
            return CliUsageError("tap", "--as nie może nazywać portu drukarki (" + printer->second + ")");
        korvel::ComMap map;
        std::error_code ec;
        if (map.load())
            if (const korvel::ComMapEntry* e = map.find(asNumber);
                e != nullptr && std::filesystem::exists(e->device, ec))
                return CliUsageError("tap", "port com" + std::to_string(asNumber) +
                                                " jest już przypisany do " + e->device +
                                                "; wybierz inny numer --as");
    }
    if (speedOfBaud(options.speed) == B0)
        return CliUsageError("tap", "nieobsługiwana prędkość " + std::to_string(options.speed));

    std::shared_ptr<korvel::ExchangeRecorder> recorder;
    if (!options.record.empty()) {
        recorder = std::make_shared<korvel::ExchangeRecorder>();
        std::string error;
        if (!recorder->open(options.record, error)) {
            CliError("tap", error);
            return kCliNoAnswer;
        }
    }
    Tap tap(printer->second, options.speed, options.flags.count("--decode") != 0, recorder);
    std::string error;
    if (!tap.openPty(error) || !tap.openPrinter(error)) {
        CliError("tap", error);
        return kCliNoAnswer;
    }
    const std::string folder = std::filesystem::path(korvel::ComMap().path()).parent_path().string();
    korvel::sim::PortEntry entry{folder, asNumber, tap.path(), {}, {}};
    const int number = korvel::sim::registerPort(entry, error);
    if (number == 0) {
        CliError("tap", error);
        return kCliNoAnswer;
    }
    std::printf("%s\ncom%d\n", tap.path().c_str(), number);
    std::fflush(stdout);
    const volatile std::sig_atomic_t& stop = korvel::sim::InstallStopSignals();
    const int rc = tap.serve(stop);
    korvel::sim::unregisterPort(folder, number, tap.path());
    if (recorder)
        recorder->close();
    return rc;
}

const bool registered = RegisterCliCommand({"tap",
                                            "tap --printer PORT [--speed N] [--as comN] [--record PLIK] "
                                            "[--decode] [--folder KATALOG]: podsłuch linii "
                                            "między innym programem a drukarką: pseudoterminal "
                                            "zarejestrowany jako comN, każdy bajt przekazany w obie "
                                            "strony z prędkością ustawioną przez program, wymiana na "
                                            "standardowe wyjście (--decode: rozkodowana) i do "
                                            "pliku; Ctrl+C kończy",
                                            &runTap});

} // namespace
