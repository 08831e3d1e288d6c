/*
 * Turns sequence source text into the bytes to send, together with messages numbered by source
 * line. Compile joins the lines into one string and loops over nextToken, whose return code tells
 * it to add bytes, open or close a sequence, or start or finish a checksum. The readers below it
 * share one input position, one pushed-back character and one token buffer, so a token must be
 * used before the next read. Compile resets this state first, so one object can take several
 * sources in turn.
 */
#pragma once
// A plain, character-at-a-time sequence compiler, written straight from the
// language rules with no fast paths. Tests and the fuzz target compare the
// real compiler against it: same bytes, same numbered messages.

#include <cstdint>
#include <string>
#include <vector>

#include "link/Conversion.h"
#include "link/Ibuffer.h"
#include "platform/Clock.h"

namespace korvel::test {

class SeqReference {
public:
    // After a failed run this still holds the bytes gathered up to then; the return value of
    // Compile tells whether they are a complete result.
    std::string output;
    std::vector<std::string> messages;

    // True needs three things together: no message, some output, and the last opened sequence
    // closed again.
    bool Compile(const std::vector<std::string>& source)
    {
        // The time is read once, so the date and time names agree within a run. None of the parts
        // is padded: the year 2009 gives "2009" and "9".
        const LocalTime t = clock().localNow();
        m_y4 = std::to_string(t.year);
        m_y2 = std::to_string(t.year - 2000);
        m_mo = std::to_string(t.month);
        m_d = std::to_string(t.day);
        m_h = std::to_string(t.hour);
        m_mi = std::to_string(t.minute);
        m_in.clear();
        for (const std::string& l : source) {
            // A zero byte is what next() returns at the end of the input, so a line is cut at its
            // first one, before and again after the conversion. The '\r' added below ends unquoted
            // text and moves the line counter.
            std::string a = AnsiFromUtf8(l.substr(0, l.find('\0')));
            m_in += a.substr(0, a.find('\0'));
            m_in += '\r';
        }
        m_pos = 0;
        m_line = 0;
        m_cur = 0;
        m_reread = m_inSeq = m_inComment = m_check = false;
        m_region.clear();
        output.clear();
        messages.clear();
        // A pushed-back character is still unread input, hence the second test. Fifty messages
        // stop the run; the closing messages below come on top of them.
        while ((m_pos < m_in.size() || m_reread) && messages.size() < 50) {
            // The comment marker only sets the flag in the switch; its text is skipped here, on
            // the next pass. If the input ends first, nextToken then returns 0 and the loop
            // finishes.
            if (m_inComment) {
                if (!skipComment())
                    add("Niespodziewany koniec przed końcem bloku komentarza.");
                m_inComment = false;
            }
            switch (nextToken()) {
            case 2:
                m_inSeq = true;
                break;
            case 1:
                m_inSeq = false;
                break;
            case 3:
                if (m_check) {
                    add("Podwójne rozpoczęcie badania sumy kontrolnej");
                } else {
                    m_check = true;
                    m_region.clear();
                }
                break;
            case 4:
                if (!m_check) {
                    add("Zamknięcie sekwencji sumy bez jej rozpoczęcia.");
                } else {
                    // The XOR starts at 0xFF, so an empty region gives "FF" and the single letter
                    // A (0x41) gives "BE", high digit first. Clearing m_check comes with it, and
                    // the two digits go to the output without entering the region.
                    m_check = false;
                    std::uint8_t x = 0xFF;
                    for (const char c : m_region)
                        x ^= static_cast<std::uint8_t>(c);
                    const char* hex = "0123456789ABCDEF";
                    output += hex[x >> 4];
                    output += hex[x & 15];
                }
                break;
            case 5:
                m_inComment = true;
                break;
            case 6:
                m_inComment = false;
                break;
            case 10:
                output += m_token;
                if (m_check)
                    m_region += m_token;
                break;
            case -1:
                add("Nierozpoznany znak lub sekwencja.");
                break;
            default:
                break;
            }
        }
        if (m_inSeq) {
            add("Brak znacznika końca.");
        } else if (messages.empty()) {
            if (!output.empty()) {
                add("Koniec przetwarzania. Brak błędów.");
                return true;
            }
            add("Input file is empty.");
        }
        // The count is taken before this line is added: one unknown escape and a missing end
        // marker give "Wykryto: 2 błędów."
        add("Wykryto: " + std::to_string(messages.size()) + " błędów.");
        return false;
    }

private:
    void add(const std::string& text) { messages.push_back(std::to_string(m_line) + ": " + text); }

    // Gives the pushed-back character again, or reads the next one; 0 means the end. A repeated
    // '\r' is not counted twice, because the early return skips the counter.
    char next()
    {
        if (m_reread) {
            m_reread = false;
            return m_cur;
        }
        m_cur = m_pos < m_in.size() ? m_in[m_pos++] : 0;
        // m_line is the number of line ends read so far, so a message about the first line usually
        // carries 0 and one about the second carries 1.
        if (m_cur == '\r')
            ++m_line;
        return m_cur;
    }

    // With a terminator, takes everything up to it, line ends included, and consumes the
    // terminator without storing it. With -1, skips spaces and takes letters and digits.
    void word(int term)
    {
        m_token.clear();
        if (term >= 0) {
            for (char c = next(); c != 0 && c != static_cast<char>(term); c = next())
                m_token += c;
            return;
        }
        char c = next();
        while (c == ' ')
            c = next();
        while ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            m_token += c;
            c = next();
        }
        // A space after the word is swallowed; another stopping character is given back, so the
        // '=' in "seq=" is still there for the caller.
        if (c != ' ')
            m_reread = true;
    }

    bool is(const char* k) const
    {
        std::string a = m_token;
        std::string b = k;
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
            if (up(a[i]) != up(b[i]))
                return false;
        }
        return true;
    }

    // Comments do not nest: the first end marker closes. The character after a backslash is
    // consumed with it, so a doubled backslash before "<e>" hides that marker. The token buffer is
    // overwritten on the way.
    bool skipComment()
    {
        for (;;) {
            char c = next();
            if (c == 0)
                return false;
            if (c == '\\') {
                c = next();
                if (c == '<') {
                    word('>');
                    if (is("end_comment") || is("e"))
                        return true;
                } else if (c == 0) {
                    return false;
                }
            }
        }
    }

    // Codes: 0 end of input, 1 end of sequence, 2 start of sequence, 3 and 4 checksum start and
    // insert, 5 and 6 comment start and end, 10 bytes in m_token, 11 comment to the end of the
    // line, -1 unknown.
    int nextToken()
    {
        m_token.clear();
        if (!m_inSeq) {
            for (;;) {
                char c = next();
                if (c == 0)
                    return 0;
                if (c == '\\') {
                    // Whatever follows the backslash is consumed here, so "\seq =" does not open a
                    // sequence.
                    if (next() == '<') {
                        word('>');
                        if (is("comment") || is("c"))
                            skipComment();
                    }
                } else if (c == 's') {
                    // The 's' is given back so that word() collects the whole name from its first
                    // letter. The '=' must follow on the same line, since only spaces are skipped
                    // before it.
                    m_reread = true;
                    word(-1);
                    if (is("seq")) {
                        c = next();
                        while (c == ' ')
                            c = next();
                        if (c == '=')
                            return 2;
                        m_reread = true;
                    }
                }
            }
        }
        for (;;) {
            const char c = next();
            const auto b = static_cast<std::uint8_t>(c);
            // Spaces are dropped without ending the token: "P 1$h 00" comes out as "P1$h00".
            if (c == ' ')
                continue;
            if (c == '\r' || c == '\n') {
                if (!m_token.empty())
                    return 10;
                continue;
            }
            if (c == 0)
                return m_token.empty() ? 0 : 10;
            if (b < 0x20 || b >= 0x80) {
                if (!m_token.empty())
                    return 10;
                continue;
            }
            if (c == '\'' || c == '\\') {
                // Pending bare text is returned first and the character read again on the next
                // call, because quoted text and several escapes replace m_token instead of adding
                // to it.
                if (!m_token.empty()) {
                    m_reread = true;
                    return 10;
                }
                if (c == '\'') {
                    // Quoted text alone goes through the Mazovia conversion; outside quotes a byte
                    // from 0x80 up only separates tokens.
                    word('\'');
                    iBuffer m(std::string_view{m_token});
                    m.ToMazovia();
                    m_token = m.ToString();
                    return 10;
                }
                // After kind 10 the loop goes on, so bare text joins the escape's byte: "\E P"
                // yields ESC and P in one token.
                const int kind = escape();
                if (kind != 10)
                    return kind;
                continue;
            }
            m_token += c;
        }
    }

    int escape()
    {
        const char c = next();
        switch (c) {
        case ';':
            word('\r');
            m_token.clear();
            return 11;
        case 'E':
        case 'e':
            m_token += '\x1B';
            return 10;
        case 'F':
        case 'f':
            m_token += '\xFF';
            return 10;
        case 'N':
        case 'n':
            m_token += '\n';
            return 10;
        case 'R':
        case 'r':
            m_token += '\r';
            return 10;
        case '\\':
            m_token += '\\';
            return 10;
        case 'X':
        case 'x': {
            // Two characters are consumed whatever they are. A leading blank is skipped and the
            // first character that is no hex digit stops the value: "1B" gives 27, "4G" gives 4,
            // "ZZ" gives a zero byte.
            const char a = next();
            const char d = next();
            std::string two{a, d};
            std::size_t i = (a == ' ' || (a >= 9 && a <= 13)) ? 1 : 0;
            int v = 0;
            for (; i < 2; ++i) {
                const char h = two[i];
                int digit = -1;
                if (h >= '0' && h <= '9')
                    digit = h - '0';
                if (h >= 'a' && h <= 'f')
                    digit = h - 'a' + 10;
                if (h >= 'A' && h <= 'F')
                    digit = h - 'A' + 10;
                if (digit < 0)
                    break;
                v = v * 16 + digit;
            }
            m_token = std::string(1, static_cast<char>(v));
            return 10;
        }
        case '<':
            break;
        default:
            return -1;
        }
        // The name is compared exactly as it stands up to '>', with inner spaces. Without a '>' on
        // the line it takes in the '\r' as well and matches nothing.
        word('>');
        if (is("check_start"))
            return 3;
        if (is("check_insert"))
            return 4;
        if (is("end"))
            return 1;
        if (is("comment") || is("c"))
            return 5;
        if (is("end_comment") || is("e"))
            return 6;
        // The comma expression stores the byte in m_token and then returns 10; the lines below
        // work the same way.
        if (is("esc"))
            return m_token = "\x1B", 10;
        if (is("y"))
            return m_token = m_y2, 10;
        if (is("ly"))
            return m_token = m_y4, 10;
        if (is("m"))
            return m_token = m_mo, 10;
        if (is("d"))
            return m_token = m_d, 10;
        if (is("h"))
            return m_token = m_h, 10;
        if (is("min"))
            return m_token = m_mi, 10;
        if (is("cr"))
            return m_token = "\r", 10;
        if (is("lf"))
            return m_token = "\n", 10;
        if (is("ff"))
            return m_token = "\xFF", 10;
        if (is("spc"))
            return m_token = " ", 10;
        // The low eight bits of the parsed number are kept, so a value of 300 becomes the byte 44.
        if (!m_token.empty() && m_token[0] >= '0' && m_token[0] <= '9') {
            iBuffer n(m_token.c_str());
            std::int64_t v = 0;
            n.ParseInt(nullptr, v);
            m_token = std::string(1, static_cast<char>(v & 0xFF));
            return 10;
        }
        return -1;
    }

    std::string m_in;
    std::size_t m_pos = 0;
    int m_line = 0;
    char m_cur = 0;
    bool m_reread = false;
    bool m_inSeq = false;
    bool m_inComment = false;
    bool m_check = false;
    // Bytes output since the checksum was started; a second start inside the block is reported and
    // leaves them in place.
    std::string m_region;
    std::string m_token;
    std::string m_y4, m_y2, m_mo, m_d, m_h, m_mi;
};

} // namespace korvel::test
