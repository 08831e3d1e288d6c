// The virtual printer's line: what it receives (one-byte queries, frames),
// when its answers are on the wire, and the faulty lines.

#include <algorithm>

#include "PrinterInternals.h"
#include "SimText.h"

namespace korvel::sim {

using namespace detail;

// ---------------------------------------------------------------- line

namespace {

// Due times are kept in nanoseconds because a byte rarely lasts a whole number of milliseconds: at
// 9600 baud it takes 10,000,000,000 / 9600 = 1,041,666 ns. Callers pass milliseconds, which are
// scaled by this factor on entry.
constexpr std::int64_t kNsPerMs = 1'000'000;

// Wire time of one byte at a speed: 10 bits (start, 8 data, stop).
std::int64_t byteNs(std::int64_t baud)
{
    return 10'000'000'000 / std::max<std::int64_t>(baud, 1);
}

} // namespace

// Sets the tool's side of the line, which may differ from the printer's m_opt.speed. A value below
// 1 keeps the previous speed. Bytes already queued keep their due times.
void VirtualPrinter::setLineSpeed(std::int64_t baud)
{
    if (baud >= 1)
        m_lineSpeed = baud;
}

bool VirtualPrinter::answersAtThisSpeed() const
{
    return m_lineSpeed == m_opt.speed;
}

// Drops queued answers and a half-received frame. The hang-up time, the chatter time and
// m_rxFreeNs stay as they are, so a line that has hung up remains so.
void VirtualPrinter::lineReset()
{
    m_out.clear();
    m_txFreeNs = 0;
    m_rx = Rx::Idle;
    m_payload.clear();
    m_lastIdle = 0;
}

void VirtualPrinter::input(std::string_view bytes, std::int64_t nowMs)
{
    inputNs(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), nowMs * kNsPerMs);
}

void VirtualPrinter::input(const std::uint8_t* data, std::size_t n, std::int64_t nowMs)
{
    inputNs(data, n, nowMs * kNsPerMs);
}

void VirtualPrinter::inputNs(const std::uint8_t* data, std::size_t n, std::int64_t nowNs)
{
    if (n == 0 || hungUpNs(nowNs))
        return;
    // The bytes follow each other on the wire at the tool's speed, behind
    // whatever it wrote before; the printer acts on each byte when it has
    // arrived whole. The state changes at once, the times follow the wire.
    const std::int64_t step = byteNs(m_lineSpeed);
    // Input written while earlier bytes are still travelling waits its turn. At 9600 baud, 3 bytes
    // at 0 ms occupy the wire until 3,124,998 ns, so a byte written at 1 ms starts there.
    const std::int64_t first = std::max(nowNs, m_rxFreeNs);
    m_rxFreeNs = first + static_cast<std::int64_t>(n) * step;
    switch (m_opt.fault) {
    // These faults return after m_rxFreeNs has moved, so pendingInput() still counts the bytes
    // down as if they were being received.
    case Fault::Silent:
    case Fault::NeverQuiet:
        return;
    case Fault::Garbage: {
        // Bytes that form no frame and no status byte (never 0x60..0x7F, ESC,
        // SUB, nor 0xFF, which the tool cannot tell from silence).
        std::string junk;
        const int count = 3 + static_cast<int>(m_noise % 6);
        for (int i = 0; i < count; ++i) {
            m_noise ^= m_noise << 13;
            m_noise ^= m_noise >> 17;
            m_noise ^= m_noise << 5;
            std::uint8_t b = static_cast<std::uint8_t>(m_noise);
            if ((b & 0xE0) == 0x60 || b == kEsc || b == kSub)
                b ^= 0x80;
            // Must follow the flip of the top bit, which can itself produce 0xFF: 0x7F ^ 0x80 =
            // 0xFF, sent as 0xFE.
            if (b == 0xFF)
                b = 0xFE;
            junk += static_cast<char>(b);
        }
        answer(junk, m_rxFreeNs);
        return;
    }
    default:
        break;
    }
    // At another speed than its own the printer sees noise and frames nothing.
    if (!answersAtThisSpeed())
        return;
    for (std::size_t i = 0; i < n; ++i)
        feed(data[i], first + static_cast<std::int64_t>(i + 1) * step);
}

std::size_t VirtualPrinter::pendingInput(std::int64_t nowMs) const
{
    const std::int64_t left = m_rxFreeNs - nowMs * kNsPerMs;
    if (left <= 0)
        return 0;
    const std::int64_t step = byteNs(m_lineSpeed);
    // Rounds up, so a byte partly on the wire counts as pending: with a step of 1,041,666 ns,
    // 1,041,667 ns left gives 2.
    return static_cast<std::size_t>((left + step - 1) / step);
}

// Queues an answer byte by byte, each due when it has arrived whole. It starts after the
// turnaround time or behind the previous answer, whichever is later, which keeps m_out in order of
// due time.
void VirtualPrinter::answer(std::string_view bytes, std::int64_t requestEndNs)
{
    if (bytes.empty() || m_opt.fault == Fault::Silent)
        return;
    std::int64_t start = std::max(
        requestEndNs + static_cast<std::int64_t>(std::max(m_opt.turnaroundUs, 0)) * 1000, m_txFreeNs);
    if (m_opt.fault == Fault::Slow)
        start += static_cast<std::int64_t>(m_opt.slowDelayMs) * kNsPerMs;
    // Answers travel at the printer's own speed, whereas input is timed at the tool's.
    const std::int64_t step = byteNs(m_opt.speed);
    std::size_t count = bytes.size();
    bool cut = false;
    // A negative m_hangUpNs means the line has not been cut yet. One-byte status answers pass
    // whole; the first longer one loses its second half, so 7 bytes become 3.
    if (m_opt.fault == Fault::HangUp && m_hangUpNs < 0 && count >= 2) {
        count /= 2;
        cut = true;
    }
    std::int64_t t = start;
    for (std::size_t i = 0; i < count; ++i) {
        t += step;
        // Bytes beyond the queue limit are dropped, yet t still advances, so the line stays busy
        // for the full length of the answer.
        if (m_out.size() < kMaxQueued)
            m_out.emplace_back(t, static_cast<std::uint8_t>(bytes[i]));
    }
    m_txFreeNs = t;
    if (cut)
        m_hangUpNs = t + 1000;
}

// Chatter is made on demand, up to the time asked for. m_chatterNs ends beyond untilNs, so asking
// twice for the same moment adds nothing, and a long pause is caught up in one call.
void VirtualPrinter::generateChatter(std::int64_t untilNs)
{
    if (m_opt.fault != Fault::NeverQuiet || hungUpNs(untilNs))
        return;
    if (m_chatterNs < 0)
        m_chatterNs = untilNs;
    while (m_chatterNs <= untilNs) {
        if (m_out.size() < kMaxQueued)
            m_out.emplace_back(m_chatterNs, static_cast<std::uint8_t>(0x00));
        m_chatterNs += kChatterPeriodUs * 1000;
    }
}

std::size_t VirtualPrinter::available(std::int64_t nowMs)
{
    return availableNs(nowMs * kNsPerMs);
}

std::size_t VirtualPrinter::availableNs(std::int64_t nowNs)
{
    generateChatter(nowNs);
    std::size_t n = 0;
    for (const auto& [due, b] : m_out) {
        // Stopping at the first byte not yet due relies on the queue being in order of due time.
        if (due > nowNs)
            break;
        ++n;
    }
    return n;
}

std::string VirtualPrinter::takeOutput(std::int64_t nowMs, std::size_t max)
{
    return takeOutputNs(nowMs * kNsPerMs, max);
}

std::string VirtualPrinter::takeOutputNs(std::int64_t nowNs, std::size_t max)
{
    generateChatter(nowNs);
    std::string out;
    while (!m_out.empty() && out.size() < max && m_out.front().first <= nowNs) {
        out += static_cast<char>(m_out.front().second);
        m_out.pop_front();
    }
    return out;
}

std::int64_t VirtualPrinter::nextOutputMs(std::int64_t nowMs)
{
    const std::int64_t t = nextOutputNs(nowMs * kNsPerMs);
    // Rounds up to the next millisecond: a byte due at 1,341,666 ns gives 2, since at 1 ms it
    // would not be available yet.
    return t < 0 ? -1 : (t + kNsPerMs - 1) / kNsPerMs;
}

std::int64_t VirtualPrinter::nextOutputNs(std::int64_t nowNs)
{
    // Looks one chatter period ahead so that a chattering printer has a next byte to report. The
    // result can lie in the past when due bytes have not been taken.
    generateChatter(nowNs + kChatterPeriodUs * 1000);
    if (m_out.empty())
        return -1;
    return m_out.front().first;
}

bool VirtualPrinter::hungUp(std::int64_t nowMs) const
{
    return hungUpNs(nowMs * kNsPerMs);
}

bool VirtualPrinter::hungUpNs(std::int64_t nowNs) const
{
    return m_hangUpNs >= 0 && nowNs >= m_hangUpNs;
}

// ---------------------------------------------------------------- receiver

void VirtualPrinter::feed(std::uint8_t b, std::int64_t atNs)
{
    const bool printer = isFiscalPrinter();
    // One-byte queries are answered at once, also between the bytes of a frame.
    if (printer && (b == kEnq || b == kDle)) {
        answer(std::string(1, static_cast<char>(b == kEnq ? enqStatus() : dleStatus())), atNs);
        return;
    }
    if (printer && b == kBel) {
        ++m_bells;
        return;
    }
    // CAN abandons a partial frame on every model, while the queries above leave m_rx untouched
    // and the frame continues after them.
    if (b == kCan) {
        m_rx = Rx::Idle;
        m_payload.clear();
        m_lastIdle = b;
        return;
    }
    switch (m_rx) {
    case Rx::Idle:
        if (b == kEsc)
            m_rx = Rx::Esc;
        else
            m_lastIdle = b;
        break;
    case Rx::Esc:
        if (b == 'P') {
            m_rx = Rx::Frame;
            m_payload.clear();
        } else if (b == 'S') {
            // The copy device identifies itself for SUB ESC S. The ESC does not overwrite
            // m_lastIdle, so SUB is still remembered when S arrives.
            if (m_opt.model == Model::CopyDevice && m_lastIdle == kSub) {
                answer("KOPIA ELEKTRONICZNA KE-1\r\nNUMER_UNIKATOWY=" + m_opt.uniqueNumber +
                           "\r\nWERSJA=1.05\r\n\x1A",
                       atNs);
            }
            m_lastIdle = 0;
            m_rx = Rx::Idle;
        } else if (b != kEsc) {
            m_lastIdle = b;
            m_rx = Rx::Idle;
        }
        break;
    case Rx::Frame:
        if (b == kEsc) {
            m_rx = Rx::FrameEsc;
        } else if (m_payload.size() >= kMaxPayload) {
            // The overlong frame is discarded without being executed, and its remaining bytes are
            // then read as idle bytes.
            m_rx = Rx::Idle;
            m_payload.clear();
            if (printer)
                fail(kOverflow, atNs);
        } else {
            m_payload += static_cast<char>(b);
        }
        break;
    case Rx::FrameEsc:
        if (b == '\\') {
            m_rx = Rx::Idle;
            m_lastIdle = 0;
            frameDone(atNs);
        } else if (b == 'P') {
            m_rx = Rx::Frame; // a new frame replaces the unfinished one
            m_payload.clear();
        } else {
            m_payload += static_cast<char>(kEsc);
            if (b == kEsc)
                break;
            m_payload += static_cast<char>(b);
            m_rx = Rx::Frame;
        }
        break;
    }
}

void VirtualPrinter::frameDone(std::int64_t atNs)
{
    std::string payload;
    // The swap leaves m_payload empty before the command runs.
    payload.swap(m_payload);
    if (m_opt.model == Model::Lumina) {
        if (payload.size() == 4 && payload.compare(0, 2, "0^") == 0 &&
            payload.substr(2) == hex2(checksumOf(payload.substr(0, 2)))) {
            answer(std::string("\x1BP1^") + modelName(Model::Lumina) + ";WERSJA " +
                       modelVersion(Model::Lumina) + ";NR " + m_opt.uniqueNumber + "\x1B\\",
                   atNs);
        }
        return;
    }
    if (!isFiscalPrinter())
        return;
    execute(payload, atNs);
}

void VirtualPrinter::fail(int error, std::int64_t atNs)
{
    // An unknown command is recorded as error 0, so m_lastCommandOk is what tells it from success.
    if (error == kUnknownCommand)
        error = 0;
    m_lastError = error;
    m_lastCommandOk = false;
    if (m_opt.errorFrames)
        answer("\x1BP1#E" + std::to_string(error) + "\x1B\\", atNs);
}

} // namespace korvel::sim
