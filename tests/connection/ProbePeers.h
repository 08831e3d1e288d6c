#pragma once
// Peers for the probe tests: a scripted device that hears only at its own
// line speed, and a line that never falls quiet.

#include <algorithm>
#include <string>

#include "FakeLine.h"

namespace korvel::test {

class SpeedPeer : public ScriptedPeer {
public:
    explicit SpeedPeer(std::int64_t baud) : m_baud(baud) {}
    void configured(const LineSettings& settings) override
    {
        if (settings.baudRate > 0)
            m_current = settings.baudRate;
    }
    void received(const std::uint8_t* data, std::size_t n, std::int64_t now) override
    {
        if (m_current == m_baud)
            ScriptedPeer::received(data, n, now);
    }

private:
    std::int64_t m_baud;
    std::int64_t m_current = 0;
};

// Sends a byte every 50 ms for ever.
class BabblingPeer : public LinePeer {
public:
    void received(const std::uint8_t*, std::size_t, std::int64_t) override {}
    void opened(const std::string&) override { m_start = -1; }
    std::size_t available(std::int64_t now) override
    {
        if (m_start < 0)
            m_start = now;
        const auto due = static_cast<std::size_t>((now - m_start) / 50 + 1);
        return due > m_taken ? due - m_taken : 0;
    }
    std::size_t take(std::uint8_t* dst, std::size_t n, std::int64_t now) override
    {
        std::size_t k = std::min(n, available(now));
        for (std::size_t i = 0; i < k; ++i)
            dst[i] = 'x';
        m_taken += k;
        return k;
    }
    std::int64_t nextArrival(std::int64_t now) override { return now + 50; }

private:
    std::int64_t m_start = -1;
    std::size_t m_taken = 0;
};

// Request bytes of the probe, built from their named pieces.
inline const std::string kEsc = "\x1b";
inline const std::string kFrameStart = kEsc + "P";
inline const std::string kFrameEnd = kEsc + "\\";
inline const std::string kVersionRequest = "\x10" + kFrameStart + "#v" + kFrameEnd;
inline const std::string kJournalQuery = "\x1a" + kEsc + "S";
inline const std::string kLuminaQuery = kFrameStart + "0^" + "91" + kFrameEnd;
inline const std::string kWakeUp = "\x0a\x05";
inline const std::string kStatusQuery = "\x10\x05";
inline const std::string kStatusJournalQuery = "\x10\x1a" + kEsc + "S";
inline const std::string kIdentificationBatch = "\x18" + kFrameStart + "0#e" + "89" + kFrameEnd + " " +
                                                kFrameStart + "0$e" + "8E" + kFrameEnd + " " + kFrameStart +
                                                "#v" + kFrameEnd + " " + kEsc + "S";

// Answers of the scripted devices.
inline const std::string kPrinterIdentity = kFrameStart + "1#RKORVEL STRADA/2.01" + kFrameEnd;
inline const std::string kCopyDeviceAnswer = "KE;NUMER_UNIKATOWY=ABC12345678;WERSJA=1.0\x1a";
inline const std::string kLuminaAnswer =
    "\x06" + kFrameStart + "LUMINA 100 COM0 ver 1.0 (c) 2008" + kFrameEnd;

// A fiscal printer on the plain path: status byte 0x60 to DLE ENQ.
inline void scriptFiscalPrinter(ScriptedPeer& p)
{
    p.on(kStatusQuery, "\x60");
    p.on(kStatusJournalQuery, "\x60");
    p.on(kIdentificationBatch, kPrinterIdentity + "#e" + "\x60");
    p.on(kVersionRequest, kPrinterIdentity);
}

} // namespace korvel::test
