/*
 * Reads meaning back out of finished exchange log lines: the marker words in the text give the
 * direction, and the part after them gives the bytes. Nothing of this is stored; DirectionOf,
 * BytesOf and DisplayLine search the text again on each call, so the markers here must match the
 * log's wording byte for byte. MonitorLines holds just the time and the text, and trims itself as
 * lines are added.
 */
#include "logs/MonitorLines.h"

#include <cstdio>

#include "link/CodePage.h"
#include "link/Ibuffer.h"

namespace korvel {

namespace {

constexpr const char* kQuestionMark = "> Zapytanie: ";
constexpr const char* kAnswerMark = "> Odpowiedź: ";
constexpr const char* kNoAnswerMark = "> Brak odpowiedzi";

// The "<port><tag,tag>" prefix ends at the first "> " after it; the marker
// word follows. Returns the position of the marker, npos when there is none.
std::size_t markerAt(const std::string& line, const char* marker)
{
    // A line that does not start with '<' has no port prefix, so a marker word inside it does not
    // count.
    if (line.empty() || line[0] != '<')
        return std::string::npos;
    return line.find(marker);
}

bool isStatusByteText(const std::string& s)
{
    if (s.size() < 3 || s[0] != '0' || s[1] != 'x')
        return false;
    for (std::size_t i = 2; i < s.size(); ++i)
        if (HexDigitValue(s[i]) < 0)
            return false;
    // Ten characters are "0x" and eight digits, the width of a 32-bit int. Longer text is treated
    // as ordinary escaped bytes.
    return s.size() <= 10;
}

} // namespace

LineDirection DirectionOf(const std::string& line)
{
    // The question marker is tested first, here and in BytesOf, so a line containing both counts
    // as a question in both places.
    if (markerAt(line, kQuestionMark) != std::string::npos)
        return LineDirection::Question;
    if (markerAt(line, kAnswerMark) != std::string::npos ||
        markerAt(line, kNoAnswerMark) != std::string::npos)
        return LineDirection::Answer;
    return LineDirection::Other;
}

std::string BytesOf(const std::string& line)
{
    std::size_t at = markerAt(line, kQuestionMark);
    // The length is in bytes, as the positions from find are, so the two-byte letter in the answer
    // marker is skipped correctly.
    std::size_t skip = std::char_traits<char>::length(kQuestionMark);
    if (at == std::string::npos) {
        at = markerAt(line, kAnswerMark);
        skip = std::char_traits<char>::length(kAnswerMark);
    }
    // Reached by "Brak odpowiedzi" lines too: they are answers by direction but carry no bytes.
    if (at == std::string::npos)
        return {};
    const std::string part = line.substr(at + skip);
    // A byte of 80 hex or more may be printed sign-extended: "0xFFFFFF80" keeps "80" and gives the
    // byte 80. "0x64" gives 6 * 16 + 4 = 100.
    if (isStatusByteText(part)) {
        // The one-byte answers print the byte widened to int: its low byte counts.
        const std::string digits = part.substr(part.size() - 2);
        return std::string(1, static_cast<char>((HexDigitValue(digits[0]) << 4) | HexDigitValue(digits[1])));
    }
    iBuffer b(std::string_view(part.data(), part.size()));
    b.Unescape();
    return b.ToString();
}

std::string HexText(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // Without the cast a signed char of 80 hex or more would give a negative index. The byte
        // 9C gives digits 9 and 12, hence "9C".
        const auto b = static_cast<unsigned char>(c);
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string TimeText(const LocalTime& t)
{
    char text[32];
    // The remainders keep each field within its width, so the text stays at twelve characters and
    // the columns line up.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", t.hour % 100, t.minute % 100, t.second % 100,
                  t.millisecond % 1000);
    return text;
}

std::string DisplayLine(const MonitorLine& line, bool hex)
{
    const LineDirection d = DirectionOf(line.text);
    std::string out = TimeText(line.time);
    // The three marks have equal width, so the text after them starts in the same column.
    out += d == LineDirection::Question ? " > " : d == LineDirection::Answer ? " < " : "   ";
    if (!hex || d == LineDirection::Other) {
        out += line.text;
        return out;
    }
    std::size_t at = line.text.find(kQuestionMark);
    std::size_t skip = std::char_traits<char>::length(kQuestionMark);
    if (d == LineDirection::Answer) {
        at = line.text.find(kAnswerMark);
        skip = std::char_traits<char>::length(kAnswerMark);
    }
    if (at == std::string::npos) { // "Brak odpowiedzi": nothing to show in hex
        out += line.text;
        return out;
    }
    out += line.text.substr(0, at + skip);
    out += HexText(BytesOf(line.text));
    return out;
}

const MonitorLine& MonitorLines::add(const std::string& text)
{
    // Dropping before adding keeps the count from exceeding the cap. The constructor raises a cap
    // of 0 to 1, so there is a front line to drop here.
    if (m_lines.size() >= m_cap)
        m_lines.pop_front();
    m_lines.push_back(MonitorLine{clock().localNow(), text});
    // The reference holds until this line is dropped or the store is cleared; adding to the end of
    // a deque does not move its elements.
    return m_lines.back();
}

std::string MonitorLines::SaveBytes() const
{
    std::string out;
    for (const MonitorLine& l : m_lines) {
        AppendAnsiFromUtf8(out, l.text);
        out += "\r\n";
    }
    return out;
}

} // namespace korvel
