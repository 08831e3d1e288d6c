/*
 * Converts text between CP1250, Mazovia and Unicode. CP1250 to Unicode reads a 128-entry table;
 * the way back reads a larger array built from that table on first use, so either direction costs
 * one lookup per character. The UTF-8 functions decode or encode around these lookups, and both
 * string forms of the conversion to CP1250 go through one writer. The Mazovia functions and the
 * last two functions rely on the Polish letter table instead, which a compile-time check ties to
 * the full one.
 */
#include "link/CodePage.h"

#include <array>
#include <cstring>

namespace korvel {

namespace {

// Code points of the CP1250 bytes 0x80..0xFF; the five unassigned bytes keep
// their own value.
constexpr std::array<char16_t, 128> kAnsiHigh = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// The letter table and the full CP1250 table name the same characters.
constexpr bool lettersAgreeWithTheAnsiTable()
{
    // A single differing letter stops the build. For the first row 0xA5 - 0x80 is index 37, which
    // holds 0x0104, the same as the row's Unicode column.
    for (int row = 0; row < kPolishLetterCount; ++row) {
        const PolishLetterType& l = kPolishLetters[row];
        if (kAnsiHigh[static_cast<std::size_t>(l.column[kCodePageCp1250] - 0x80)] !=
            l.column[kCodePageUnicode])
            return false;
    }
    return true;
}
static_assert(lettersAgreeWithTheAnsiTable());

// Highest code point CP1250 holds (U+2122, the trade mark sign).
constexpr char32_t kAnsiMaxCodePoint = 0x2122;

// Indexed directly by code point, which takes 0x2123 = 8483 bytes, so one shared instance serves
// all calls.
struct ReverseTable {
    std::array<std::uint8_t, kAnsiMaxCodePoint + 1> byte{};
    ReverseTable()
    {
        // Whatever the two loops below do not overwrite stays '?', the answer for a character
        // CP1250 lacks.
        byte.fill('?');
        for (char32_t c = 0; c < 0x80; ++c)
            byte[c] = static_cast<std::uint8_t>(c);
        for (int i = 0; i < 128; ++i)
            byte[kAnsiHigh[static_cast<std::size_t>(i)]] = static_cast<std::uint8_t>(0x80 + i);
    }
};

const ReverseTable& reverseTable()
{
    // Built on the first call, and once only even if several threads arrive together.
    static const ReverseTable table;
    return table;
}

// Writes up to three bytes, enough for code points to 0xFFFF and so for every entry of the CP1250
// table. 0x0104 gives C4 84.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

void ToMazovia(char* data, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>(MazoviaFromCp1250(static_cast<std::uint8_t>(data[i])));
}

// Undoes ToMazovia for ASCII and the 18 letters. Other bytes may not come back: CP1250 0xA0 stays
// 0xA0 on the way there, which is Ź in Mazovia and returns as 0x8F.
void FromMazovia(char* data, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>(Cp1250FromMazovia(static_cast<std::uint8_t>(data[i])));
}

char16_t AnsiToUnicode(std::uint8_t b)
{
    return b < 0x80 ? static_cast<char16_t>(b) : kAnsiHigh[b - 0x80u];
}

std::uint8_t UnicodeToAnsi(char32_t c)
{
    return c <= kAnsiMaxCodePoint ? reverseTable().byte[c] : static_cast<std::uint8_t>('?');
}

std::string AnsiFromUtf8(std::string_view utf8)
{
    std::string out;
    AppendAnsiFromUtf8(out, utf8);
    return out;
}

void AppendAnsiFromUtf8(std::string& out, std::string_view utf8)
{
    // Never more bytes than the UTF-8 text has: write in place, then trim.
    const std::size_t base = out.size();
    // This may move the buffer, so `utf8` must not point into `out`, and the write position is
    // taken afterwards.
    out.resize(base + utf8.size());
    char* const end = WriteAnsiFromUtf8(out.data() + base, utf8);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

char* WriteAnsiFromUtf8(char* o, std::string_view utf8)
{
    const ReverseTable& table = reverseTable();
    const auto* p = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII move eight bytes at a time.
        while (i + 8 <= n) {
            // memcpy copes with an unaligned position. The mask tests the top bit of all eight
            // bytes at once; if one is set, the code below takes a single character before this
            // loop is tried again.
            std::uint64_t w = 0;
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ull)
                break;
            std::memcpy(o, p + i, 8);
            o += 8;
            i += 8;
        }
        // The fast loop can end exactly at the end of the text, as with 16 ASCII bytes, and p[i]
        // must not be read then.
        if (i >= n)
            break;
        const std::uint8_t b = p[i];
        if (b < 0x80) {
            *o++ = static_cast<char>(b);
            ++i;
            continue;
        }
        // Length and smallest value of the sequence this lead byte starts.
        int extra = 0;
        char32_t c = 0;
        // Rejects overlong forms: C1 81 decodes to 0x41, which is below 0x80, and becomes '?'
        // instead of 'A'.
        char32_t minimum = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1Fu;
            minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0Fu;
            minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07u;
            minimum = 0x10000;
        } else {
            *o++ = '?'; // stray continuation byte or invalid lead byte
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // Stops on the first byte that does not continue the sequence and leaves j there, so that
        // byte is read afresh: E2 82 41 gives '?' and then 'A'.
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= n || (p[j] & 0xC0) != 0x80)
                break;
            c = (c << 6) | (p[j] & 0x3Fu);
        }
        // Refuses cut-off and overlong sequences, surrogates and values past 0x10FFFF. C4 84
        // passes as 0x0104 and is written as A5.
        if (j - i != static_cast<std::size_t>(extra) + 1 || c < minimum || c > 0x10FFFF ||
            (c >= 0xD800 && c <= 0xDFFF)) {
            *o++ = '?'; // one '?' for the whole malformed sequence
            i = j;
            continue;
        }
        *o++ = static_cast<char>(c <= kAnsiMaxCodePoint ? table.byte[c] : '?');
        i = j;
    }
    return o;
}

std::string Utf8FromAnsi(std::string_view ansi)
{
    std::string out;
    // Leaves room for a quarter of the bytes to grow by one; the string still extends itself when
    // more is needed.
    out.reserve(ansi.size() + ansi.size() / 4);
    for (const char ch : ansi) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b < 0x80)
            out.push_back(ch);
        else
            appendUtf8(out, AnsiToUnicode(b));
    }
    return out;
}

} // namespace korvel

// Differs from UnicodeToAnsi outside ASCII and the 18 letters: 0x20AC gives its low byte 0xAC
// here, but 0x80 there.
std::uint8_t UnicodeToCp1250(char16_t unit)
{
    if (unit < 0x80)
        return static_cast<std::uint8_t>(unit);
    const int row = korvel::PolishLetterRow(korvel::kCodePageUnicode, unit);
    if (row >= 0)
        return static_cast<std::uint8_t>(korvel::kPolishLetters[row].column[korvel::kCodePageCp1250]);
    return static_cast<std::uint8_t>(unit & 0xFF);
}

bool IsLetter(char c)
{
    // char may be signed, and 0xA5 would then be negative and match no row of the table.
    const auto b = static_cast<std::uint8_t>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
        return true;
    return korvel::PolishLetterRow(korvel::kCodePageCp1250, b) >= 0;
}
