// The virtual printer's line: what it receives (one-byte queries, frames),
// when its answers are on the wire, and the faulty lines.

#include <algorithm>

#include "PrinterInternals.h"
#include "SimText.h"

namespace korvel::sim {

using namespace detail;

// ---------------------------------------------------------------- line

void VirtualPrinter::setLineSpeed(std::int64_t baud)
{
    if (baud >= 1)
        m_lineSpeed = baud;
}

bool VirtualPrinter::answersAtThisSpeed() const
{
    return m_lineSpeed == m_opt.speed;
}

void VirtualPrinter::lineReset()
{
    m_out.clear();
    m_lineFreeUs = 0;
    m_rx = Rx::Idle;
    m_payload.clear();
    m_lastIdle = 0;
}

void VirtualPrinter::input(std::string_view bytes, std::int64_t nowMs)
{
    input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), nowMs);
}

void VirtualPrinter::input(const std::uint8_t* data, std::size_t n, std::int64_t nowMs)
{
    const std::int64_t nowUs = nowMs * 1000;
    if (n == 0 || hungUp(nowMs))
        return;
    switch (m_opt.fault) {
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
            if (b == 0xFF)
                b = 0xFE;
            junk += static_cast<char>(b);
        }
        answer(junk, nowUs);
        return;
    }
    default:
        break;
    }
    // At another speed than its own the printer sees noise and frames nothing.
    if (!answersAtThisSpeed())
        return;
    for (std::size_t i = 0; i < n; ++i)
        feed(data[i], nowUs);
}

void VirtualPrinter::answer(std::string_view bytes, std::int64_t nowUs)
{
    if (bytes.empty() || m_opt.fault == Fault::Silent)
        return;
    std::int64_t start = std::max(nowUs + kLatencyUs, m_lineFreeUs);
    if (m_opt.fault == Fault::Slow)
        start += static_cast<std::int64_t>(m_opt.slowDelayMs) * 1000;
    const std::int64_t byteUs = 10'000'000 / std::max<std::int64_t>(m_opt.speed, 1);
    std::size_t count = bytes.size();
    bool cut = false;
    if (m_opt.fault == Fault::HangUp && m_hangUpUs < 0 && count >= 2) {
        count /= 2;
        cut = true;
    }
    std::int64_t t = start;
    for (std::size_t i = 0; i < count; ++i) {
        t += byteUs;
        if (m_out.size() < kMaxQueued)
            m_out.emplace_back(t, static_cast<std::uint8_t>(bytes[i]));
    }
    m_lineFreeUs = t;
    if (cut)
        m_hangUpUs = t + 1;
}

void VirtualPrinter::generateChatter(std::int64_t untilUs)
{
    if (m_opt.fault != Fault::NeverQuiet || hungUp(untilUs / 1000))
        return;
    if (m_chatterUs < 0)
        m_chatterUs = untilUs;
    while (m_chatterUs <= untilUs) {
        if (m_out.size() < kMaxQueued)
            m_out.emplace_back(m_chatterUs, static_cast<std::uint8_t>(0x00));
        m_chatterUs += kChatterPeriodUs;
    }
}

std::size_t VirtualPrinter::available(std::int64_t nowMs)
{
    generateChatter(nowMs * 1000);
    std::size_t n = 0;
    for (const auto& [due, b] : m_out) {
        if (due > nowMs * 1000)
            break;
        ++n;
    }
    return n;
}

std::string VirtualPrinter::takeOutput(std::int64_t nowMs, std::size_t max)
{
    generateChatter(nowMs * 1000);
    std::string out;
    while (!m_out.empty() && out.size() < max && m_out.front().first <= nowMs * 1000) {
        out += static_cast<char>(m_out.front().second);
        m_out.pop_front();
    }
    return out;
}

std::int64_t VirtualPrinter::nextOutputMs(std::int64_t nowMs)
{
    generateChatter(nowMs * 1000 + kChatterPeriodUs);
    if (m_out.empty())
        return -1;
    return (m_out.front().first + 999) / 1000;
}

bool VirtualPrinter::hungUp(std::int64_t nowMs) const
{
    return m_hangUpUs >= 0 && nowMs * 1000 >= m_hangUpUs;
}

// ---------------------------------------------------------------- receiver

void VirtualPrinter::feed(std::uint8_t b, std::int64_t nowUs)
{
    const bool printer = isFiscalPrinter();
    // One-byte queries are answered at once, also between the bytes of a frame.
    if (printer && (b == kEnq || b == kDle)) {
        answer(std::string(1, static_cast<char>(b == kEnq ? enqStatus() : dleStatus())), nowUs);
        return;
    }
    if (printer && b == kBel) {
        ++m_bells;
        return;
    }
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
            if (m_opt.model == Model::CopyDevice && m_lastIdle == kSub) {
                answer("KOPIA ELEKTRONICZNA KE-1\r\nNUMER_UNIKATOWY=" + m_opt.uniqueNumber +
                           "\r\nWERSJA=1.05\r\n\x1A",
                       nowUs);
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
            m_rx = Rx::Idle;
            m_payload.clear();
            if (printer)
                fail(kOverflow, nowUs);
        } else {
            m_payload += static_cast<char>(b);
        }
        break;
    case Rx::FrameEsc:
        if (b == '\\') {
            m_rx = Rx::Idle;
            m_lastIdle = 0;
            frameDone(nowUs);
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

void VirtualPrinter::frameDone(std::int64_t nowUs)
{
    std::string payload;
    payload.swap(m_payload);
    if (m_opt.model == Model::Lumina) {
        if (payload.size() == 4 && payload.compare(0, 2, "0^") == 0 &&
            payload.substr(2) == hex2(checksumOf(payload.substr(0, 2)))) {
            answer(std::string("\x1BP1^") + modelName(Model::Lumina) + ";WERSJA " +
                       modelVersion(Model::Lumina) + ";NR " + m_opt.uniqueNumber + "\x1B\\",
                   nowUs);
        }
        return;
    }
    if (!isFiscalPrinter())
        return;
    execute(payload, nowUs);
}

void VirtualPrinter::fail(int error, std::int64_t nowUs)
{
    if (error == kUnknownCommand)
        error = 0;
    m_lastError = error;
    m_lastCommandOk = false;
    if (m_opt.errorFrames)
        answer("\x1BP1#E" + std::to_string(error) + "\x1B\\", nowUs);
}

} // namespace korvel::sim
