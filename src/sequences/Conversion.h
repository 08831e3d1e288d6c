#pragma once
// Polish letters across the code pages the program meets (CP1250, Mazovia,
// CP852, ISO 8859-2, the program's own 0x0E-0x1F form, Unicode), the
// detection of an undeclared code page from the first Polish letter of a
// text, and the full CP1250 <-> UTF-8 conversion used for source files.

#include <cstdint>
#include <string>
#include <string_view>

// One row of the Polish letter table. column[0] is the ASCII letter without
// diacritic, column[1..5] the letter's code in the code pages numbered 1 to 5,
// column[6] its Unicode code point.
struct PolishLetterType {
    std::uint16_t column[7];
};

// Code page numbers: the table's column numbers.
constexpr int kCodePageUndetected = -1;
constexpr int kCodePageAscii = 0; // no Polish letter found
constexpr int kCodePageCp1250 = 1;
constexpr int kCodePageMazovia = 2;
constexpr int kCodePageCp852 = 3;
constexpr int kCodePageIso88592 = 4;
constexpr int kCodePageControl = 5; // 0x0E-0x1F stand for the letters in row order

constexpr int kPolishLetterCount = 18;
// The 18 letters in fixed order (Ą Ć Ę Ł Ń Ó Ś Ź Ż ą ć ę ł ń ó ś ź ż), then a row of zeros.
extern const PolishLetterType PolishLetters[kPolishLetterCount + 1];

// Converts a byte stream of undeclared code page to UTF-16. The first byte
// that is a Polish letter in any of the five forms fixes the code page for
// the rest of the text, so one object serves one text.
class ConversionClass {
public:
    ConversionClass() = default;

    // The detected code page, or 0 while none is detected (see above).
    int DetectCodePage(std::uint8_t b);
    char16_t ToUnicode(std::uint8_t b);

    int CodePage() const { return m_codePage; }

private:
    int m_codePage = kCodePageUndetected;
};

namespace korvel {

// Full CP1250 ("ANSI code page") conversions. Bytes without a CP1250
// character (0x81, 0x83, 0x88, 0x90, 0x98) map to the code point of the same
// value and back, so every byte string survives a round trip. Characters
// CP1250 cannot hold, and malformed UTF-8, become '?'.
std::string AnsiFromUtf8(std::string_view utf8);
void AppendAnsiFromUtf8(std::string& out, std::string_view utf8);
// Writes the CP1250 form to out (room for utf8.size() bytes); returns the end.
char* WriteAnsiFromUtf8(char* out, std::string_view utf8);
std::string Utf8FromAnsi(std::string_view ansi);
// One UTF-16 code unit / code point of a CP1250 byte.
char16_t AnsiToUnicode(std::uint8_t b);
// The CP1250 byte of a code point; '?' when there is none.
std::uint8_t UnicodeToAnsi(char32_t c);

} // namespace korvel
