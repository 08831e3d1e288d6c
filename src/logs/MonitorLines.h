#pragma once
// What the log monitor keeps: the exchange log lines exactly as the printer
// object produced them, each with the local time it arrived (Clock seam), at
// most `cap` of them (the oldest go first). The window shows them with time
// and direction, as text or as hexadecimal bytes; a save writes the lines
// alone, CP1250 with CR LF. Lines are UTF-8.

#include <cstddef>
#include <deque>
#include <string>

#include "platform/Clock.h"

namespace korvel {

// Lines the monitor keeps over a long working day: a readout takes a few
// dozen, a day of service some thousands. At the cap the oldest line goes
// for every new one, so memory stays bounded.
constexpr std::size_t kMonitorLineCap = 20000;

enum class LineDirection {
    Question, // bytes the tool wrote to the printer
    Answer,   // what came back, or that nothing came
    Other
};

// Direction of an exchange log line, from its "Zapytanie:"/"Odpowiedź:" part.
LineDirection DirectionOf(const std::string& line);
// The bytes a question or answer line carries (its escaped part unescaped);
// empty for other lines and for the "Brak odpowiedzi" lines. A one-byte
// status answer ("0x64") gives its byte.
std::string BytesOf(const std::string& line);
// Bytes as upper-case hexadecimal pairs separated by spaces.
std::string HexText(const std::string& bytes);
// "hh:mm:ss.mmm".
std::string TimeText(const LocalTime& t);

struct MonitorLine {
    LocalTime time;
    std::string text;
};

// The line as the monitor shows it: time, direction mark ('>' to the
// printer, '<' from it, ' ' other), then the line; with `hex`, the bytes of a
// question or answer line in hexadecimal after its "<port><,>" prefix and
// marker word.
std::string DisplayLine(const MonitorLine& line, bool hex);

class MonitorLines {
public:
    explicit MonitorLines(std::size_t cap = kMonitorLineCap) : m_cap(cap == 0 ? 1 : cap) {}
    // Stamps the line with the clock's local time and keeps it; drops the
    // oldest line at the cap.
    const MonitorLine& add(const std::string& text);
    void clear() { m_lines.clear(); }
    std::size_t size() const { return m_lines.size(); }
    std::size_t cap() const { return m_cap; }
    const std::deque<MonitorLine>& lines() const { return m_lines; }
    // Every line converted to CP1250, each followed by CR LF; empty when
    // there are no lines.
    std::string SaveBytes() const;

private:
    std::size_t m_cap;
    std::deque<MonitorLine> m_lines;
};

} // namespace korvel
