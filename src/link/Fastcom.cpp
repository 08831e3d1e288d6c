/*
 * Drives one serial line: opens it as a working port or as a probe, writes with a check on the
 * byte count, and reads either until an answer ends or just what has arrived. Both open methods
 * end in openSystemName, the writes in lowWrite and the reads in lowRead, which leave their counts
 * in m_bytesWritten and m_bytesRead for the callers. m_line is set only while a line is open.
 * Pending events are handled inside some calls, so the port's state is tested again after them.
 * The free functions work out port names and recognise Wine.
 */
#include "link/Fastcom.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/Clock.h"
#include "platform/EventPump.h"

namespace {

constexpr std::uint32_t kQueueSize = 30000;
constexpr std::uint32_t kWineQueueSize = 16384;
constexpr unsigned kPurgeAll =
    korvel::kPurgeTxAbort | korvel::kPurgeRxAbort | korvel::kPurgeTxClear | korvel::kPurgeRxClear;
// The driver settles after the line settings change.
constexpr int kOpenSettleMs = 10;
// Lets the last bytes leave before the handle goes.
constexpr int kCloseSettleMs = 100;
// Read waits in steps of this size; a silent line costs whole steps.
constexpr int kReadStepMs = 20;
// Pause after a chunk of a long answer, so that the next read takes more at
// once; it ends as soon as more bytes arrive, so the answer's end is seen at once.
constexpr int kLongAnswerPauseMs = 3;
constexpr int kLongAnswer = 63;
// Ceiling of one Read: a line that never falls silent still ends the read.
constexpr std::int64_t kReadCeilingMs = 30000;
constexpr int kReadCeilingBytes = 64 * 1024;
// Wine mode: pieces of at most this size, each waiting for the output queue
// to drain, for at most the budget.
constexpr std::size_t kWinePiece = 64;
constexpr int kWineBudgetMs = 300;
constexpr int kWineStepMs = 20;
constexpr int kWriteAttempts = 4;
constexpr int kWriteRetryPauseMs = 5;
constexpr std::size_t kPortNameWithNumberLimit = 127;

int decimalAt(const char* s)
{
    // Digits only; a number too large for an int gives 0 (no such port).
    long long v = 0;
    bool any = false;
    for (; *s >= '0' && *s <= '9'; ++s) {
        any = true;
        v = v * 10 + (*s - '0');
        // Testing after each digit keeps v far below the long long limit however long the text is.
        if (v > INT_MAX)
            return 0;
    }
    return any ? static_cast<int>(v) : 0;
}

bool equalsNoCase(char a, char b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

} // namespace

FastCom::FastCom() : m_wineMode(DetectWine()) {}

FastCom::~FastCom()
{
    Close();
}

bool FastCom::openSystemName(const std::string& systemName, bool forProbe)
{
    m_lastFailure = korvel::LineFailure::None;
    m_lastFailureDetail.clear();
    m_portName = systemName;
    try {
        auto line = korvel::makeSerialLine();
        if (!line || !line->open(systemName)) {
            m_lastFailure = line ? line->failure() : korvel::LineFailure::Other;
            // A failed open must carry a reason, so None becomes Other.
            if (m_lastFailure == korvel::LineFailure::None)
                m_lastFailure = korvel::LineFailure::Other;
            m_lastFailureDetail = line ? line->failureDetail() : std::string();
            return false;
        }
        m_line = std::move(line);
    } catch (...) {
        m_line.reset();
        m_lastFailure = korvel::LineFailure::Other;
        return false;
    }
    m_open = true;
    m_setupError = 0;
    m_inputCount = 0;
    m_outputCount = 0;

    // A probe sets no queue sizes and purges nothing. For a working port a refused queue size is
    // only noted in m_setupError; the open goes on.
    if (!forProbe) {
        const std::uint32_t q = m_wineMode ? kWineQueueSize : kQueueSize;
        if (!m_line->setQueues(q, q))
            m_setupError =
                static_cast<int>(m_line->failure() == korvel::LineFailure::None ? korvel::LineFailure::Other
                                                                                : m_line->failure());
        m_line->purge(kPurgeAll);
    }
    m_line->counts(m_inputCount, m_outputCount);

    m_settings = korvel::LineSettings{};
    m_settings.baudRate = m_baudRate;
    m_settings.abortOnError = forProbe;
    m_settings.txContinueOnXoff = forProbe;
    // A speed the line cannot take leaves the line as it was; the open stands.
    m_line->configure(m_settings);

    m_timeouts = korvel::LineTimeouts{};
    // A probe gives up soon, with a write constant of 200 against 20000 for a working port.
    if (forProbe) {
        m_timeouts.readInterval = 1;
        m_timeouts.readTotalMultiplier = 1;
        m_timeouts.readTotalConstant = 10;
        m_timeouts.writeTotalMultiplier = 1;
        m_timeouts.writeTotalConstant = 200;
    } else {
        m_timeouts.readInterval = 3;
        m_timeouts.readTotalMultiplier = 1;
        m_timeouts.readTotalConstant = static_cast<std::uint32_t>(m_readTimeoutConstant);
        m_timeouts.writeTotalMultiplier = 1;
        m_timeouts.writeTotalConstant = 20000;
    }
    m_line->setTimeouts(m_timeouts);
    m_eventMask = 0;

    korvel::clock().sleepMs(kOpenSettleMs);
    return true;
}

bool FastCom::Open(const char* name, int readTimeout)
{
    if (m_line)
        return false;
    const int n = PortNumber(name);
    char systemName[kPortNameLimit + 1];
    std::snprintf(systemName, sizeof systemName, n <= 9 ? "com%d" : "\\\\.\\com%d", n);
    // Never below 2, so the printer's 1 becomes 2.
    m_readTimeoutConstant = std::max(readTimeout, 2);
    return openSystemName(systemName, false);
}

bool FastCom::OpenByName(const char* name)
{
    if (m_line)
        return false;
    if (!name) {
        m_lastFailure = korvel::LineFailure::NotFound;
        return false;
    }
    std::string systemName = PortNumber(name) > 9 ? std::string("\\\\.\\") + name : std::string(name);
    if (systemName.size() > kPortNameLimit) {
        // Refused rather than cut: a shortened name could open another port.
        m_lastFailure = korvel::LineFailure::NotFound;
        m_lastFailureDetail = "port name too long";
        return false;
    }
    m_readTimeoutConstant = 10;
    return openSystemName(systemName, true);
}

bool FastCom::Close()
{
    if (m_line) {
        m_line->counts(m_inputCount, m_outputCount);
        // Drops both queues and aborts pending transfers, so output still queued at this point is
        // not sent.
        m_line->purge(kPurgeAll);
        m_line->counts(m_inputCount, m_outputCount);
        korvel::clock().sleepMs(kCloseSettleMs);
        m_line->close();
        m_line.reset();
        m_open = false;
        m_inputCount = 0;
        m_outputCount = 0;
        return true;
    }
    m_open = false;
    return false;
}

std::uint32_t FastCom::InputCount()
{
    if (!m_open || !m_line)
        return 0;
    m_line->counts(m_inputCount, m_outputCount);
    return m_inputCount;
}

std::uint32_t FastCom::OutputCount()
{
    if (!m_open || !m_line)
        return 0;
    m_line->counts(m_inputCount, m_outputCount);
    return m_outputCount;
}

bool FastCom::lowWrite(const iBuffer& buffer)
{
    m_bytesWritten = 0;
    if (!m_open || !m_line)
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.Data());
    const std::size_t n = buffer.Length() > 0 ? static_cast<std::size_t>(buffer.Length()) : 0;
    if (!m_wineMode) {
        std::size_t written = 0;
        const bool ok = m_line->write(bytes, n, written);
        m_bytesWritten = static_cast<std::uint32_t>(written);
        return ok;
    }

    // Wine: small pieces, each after the output queue drained, each wait
    // bounded by the budget; the user interface keeps running meanwhile.
    int budget = kWineBudgetMs;
    bool result = true;
    std::size_t offset = 0;
    // 150 bytes go as 64, 64 and 22. The drain wait also runs after the last piece, so a last
    // piece that stays queued fails the write too. A wait has 300 ms, 15 steps of 20, and each
    // piece written renews it.
    for (;;) {
        while (budget > 0 && OutputCount() > 0) {
            korvel::processPendingEvents();
            korvel::clock().sleepMs(kWineStepMs);
            budget -= kWineStepMs;
        }
        // m_line is tested again because handling events above may have closed the port.
        if (budget <= 0 || offset >= n || !m_line)
            break;
        const std::size_t piece = std::min(kWinePiece, n - offset);
        std::size_t written = 0;
        result = m_line->write(bytes + offset, piece, written);
        m_bytesWritten += static_cast<std::uint32_t>(written);
        offset += written;
        budget = kWineBudgetMs;
        // A piece the driver took only in part ends the write: the count shows it.
        if (!result || written < piece)
            break;
    }
    return budget <= 0 ? false : result;
}

bool FastCom::lowRead(char* dst, std::size_t room)
{
    m_bytesRead = 0;
    if (!m_open || !m_line || room == 0)
        return false;
    // Asking for the count first keeps the read from waiting: it requests no more than is already
    // there.
    const std::uint32_t count = InputCount();
    if (count == 0)
        return false;
    std::size_t got = 0;
    const bool ok =
        m_line->read(reinterpret_cast<std::uint8_t*>(dst), std::min<std::size_t>(count, room), got);
    m_bytesRead = static_cast<std::uint32_t>(got);
    return ok;
}

bool FastCom::Write(const iBuffer& buffer)
{
    if (!m_open)
        return false;
    const bool ok = lowWrite(buffer);
    // Success needs the whole buffer taken, even if the driver reported no error.
    if (m_bytesWritten != static_cast<std::uint32_t>(std::max(buffer.Length(), 0)))
        return false;
    return ok;
}

bool FastCom::WriteRetry(const iBuffer& buffer)
{
    if (!m_open)
        return false;
    bool ok = false;
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (attempt > 0)
            korvel::clock().sleepMs(kWriteRetryPauseMs);
        ok = lowWrite(buffer);
        // Tries again only when nothing was taken; repeating after a partial write would send the
        // first bytes twice. An empty buffer runs through the four attempts and gives false.
        if (m_bytesWritten != 0)
            break;
    }
    if (m_bytesWritten == 0)
        return false;
    // Only the whole buffer counts as written.
    if (m_bytesWritten != static_cast<std::uint32_t>(std::max(buffer.Length(), 0)))
        return false;
    return ok;
}

bool FastCom::Read(iBuffer& buffer, int timeoutMs, const char* terminator)
{
    // A closed port leaves buffer untouched, which is why ReadReply clears it.
    if (!m_open)
        return false;
    buffer.Clear();
    // Rounds up to whole steps: 50 ms becomes 60, and 0 becomes 20.
    const int t = std::max(timeoutMs, 1);
    // Silence costs whole read steps, as the fixed 20 ms sleeps did.
    const std::int64_t silence = static_cast<std::int64_t>((t + kReadStepMs - 1) / kReadStepMs) * kReadStepMs;
    const std::size_t termLength = terminator ? std::strlen(terminator) : 0;
    korvel::Clock& c = korvel::clock();
    const std::int64_t start = c.nowMs();
    std::int64_t quietUntil = start + silence;

    for (;;) {
        // One byte of room stays unused, so at least two must be free for the read to take any.
        if (buffer.Free() < 2)
            buffer.ReserveSpare(std::max(2 * buffer.Length(), kLongAnswer + 1));
        const int length = buffer.Length();
        lowRead(buffer.Data() + length, static_cast<std::size_t>(std::max(buffer.Free() - 1, 0)));
        if (m_bytesRead == 0) {
            const std::int64_t now = c.nowMs();
            if (now >= quietUntil)
                break;
            WaitForInput(static_cast<int>(std::min<std::int64_t>(quietUntil - now, kReadStepMs)));
            continue;
        }
        buffer.SetLength(length + static_cast<int>(m_bytesRead));
        const std::int64_t now = c.nowMs();
        quietUntil = now + silence;
        // Compares the tail of the whole answer, so a terminator split over two chunks is found.
        // One followed by more bytes in the same chunk is not, and reading goes on.
        if (termLength > 0 && static_cast<std::size_t>(buffer.Length()) >= termLength &&
            std::memcmp(buffer.Data() + buffer.Length() - termLength, terminator, termLength) == 0)
            break;
        if (now - start >= kReadCeilingMs || buffer.Length() >= kReadCeilingBytes)
            break;
        if (buffer.Length() > kLongAnswer) {
            if (buffer.Free() < kLongAnswer)
                buffer.ReserveSpare(2 * buffer.Length());
            WaitForInput(kLongAnswerPauseMs);
            // Restarted after the pause, so the pause does not count as silence.
            quietUntil = c.nowMs() + silence;
        }
    }
    return true;
}

// Appends to buffer without waiting for input and without growing it: the caller provides the
// room, one byte of which stays free. An n below 1 means as much as fits.
bool FastCom::ReadAvailable(iBuffer& buffer, int n)
{
    korvel::processPendingEvents();
    const int room = buffer.Free() - 1;
    if (n < 1 || n > room)
        n = room; // never past the buffer's room
    // Tested after the events, which may have closed the port.
    if (!m_open)
        return false;
    if (n > 0) {
        const int length = buffer.Length();
        lowRead(buffer.Data() + length, static_cast<std::size_t>(n));
        if (m_bytesRead > 0)
            buffer.SetLength(length + static_cast<int>(m_bytesRead));
    }
    return true;
}

void FastCom::WaitForInput(int ms)
{
    if (ms <= 0)
        return;
    // Sleeping on a closed port keeps the callers' polling loops from spinning.
    if (!m_open || !m_line) {
        korvel::clock().sleepMs(ms);
        return;
    }
    if (InputCount() > 0)
        return;
    m_line->waitReadable(ms);
}

int PortNumber(const char* name)
{
    if (!name)
        return 0;
    const std::size_t len = std::strlen(name);
    if (len < 3)
        return 0;
    // COM12 and com12 give 12. After a leading \, . or / the digits must follow at once, so
    // /dev/ttyS0 gives 0.
    if (equalsNoCase(name[0], 'c') && equalsNoCase(name[1], 'o') && equalsNoCase(name[2], 'm'))
        return decimalAt(name + 3);
    if (name[0] == '\\' || name[0] == '.' || name[0] == '/')
        return decimalAt(name + 1);
    return 0;
}

std::string PortNameWithNumber(const char* name, int number)
{
    if (!name)
        return {};
    const std::size_t len = std::strlen(name);
    if (len > kPortNameWithNumberLimit)
        return {};
    // Replaces the trailing digits but keeps at least one character: COM12 with 3 gives COM3, and
    // 12 with 3 gives 13.
    std::size_t keep = len;
    while (keep > 1 && name[keep - 1] >= '0' && name[keep - 1] <= '9')
        --keep;
    return std::string(name, keep) + std::to_string(number);
}

// Judges by the paths in the environment: Windows paths use backslashes, the Unix paths seen under
// Wine use slashes. More slashes than backslashes means Wine; a tie, an empty environment
// included, does not.
bool DetectWine(const std::vector<std::string>& environment)
{
    std::size_t backslashes = 0;
    std::size_t slashes = 0;
    for (const std::string& entry : environment) {
        backslashes += static_cast<std::size_t>(std::count(entry.begin(), entry.end(), '\\'));
        slashes += static_cast<std::size_t>(std::count(entry.begin(), entry.end(), '/'));
    }
    return backslashes < slashes;
}
