#pragma once
// Code pages of Polish text, at the bottom of core: the one table of the 18
// Polish letters across the code pages the program meets (CP1250, Mazovia,
// CP852, ISO 8859-2, the program's own 0x0E-0x1F form, Unicode), the CP1250
// <-> Mazovia byte maps built from it, and the full CP1250 <-> UTF-8
// conversion between the texts core holds (UTF-8) and the bytes of files and
// the wire (CP1250). It uses the standard library only, so every room of core
// may include it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel {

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
constexpr int kCodePageUnicode = 6; // the column of the code points

constexpr int kPolishLetterCount = 18;

// The 18 letters in fixed order (Ą Ć Ę Ł Ń Ó Ś Ź Ż ą ć ę ł ń ó ś ź ż), then a
// row of zeros. Columns: ASCII base, CP1250, Mazovia, CP852, ISO 8859-2,
// 0x0E-0x1F form, Unicode.
inline constexpr PolishLetterType kPolishLetters[kPolishLetterCount + 1] = {
    {{'A', 0xA5, 0x8F, 0xA4, 0xA1, 0x0E, 0x0104}}, // Ą
    {{'C', 0xC6, 0x95, 0x8F, 0xC6, 0x0F, 0x0106}}, // Ć
    {{'E', 0xCA, 0x90, 0xA8, 0xCA, 0x10, 0x0118}}, // Ę
    {{'L', 0xA3, 0x9C, 0x9D, 0xA3, 0x11, 0x0141}}, // Ł
    {{'N', 0xD1, 0xA5, 0xE3, 0xD1, 0x12, 0x0143}}, // Ń
    {{'O', 0xD3, 0xA3, 0xE0, 0xD3, 0x13, 0x00D3}}, // Ó
    {{'S', 0x8C, 0x98, 0x97, 0xA6, 0x14, 0x015A}}, // Ś
    {{'Z', 0x8F, 0xA0, 0x8D, 0xAC, 0x15, 0x0179}}, // Ź
    {{'Z', 0xAF, 0xA1, 0xBD, 0xAF, 0x16, 0x017B}}, // Ż
    {{'a', 0xB9, 0x86, 0xA5, 0xB1, 0x17, 0x0105}}, // ą
    {{'c', 0xE6, 0x8D, 0x86, 0xE6, 0x18, 0x0107}}, // ć
    {{'e', 0xEA, 0x91, 0xA9, 0xEA, 0x19, 0x0119}}, // ę
    {{'l', 0xB3, 0x92, 0x88, 0xB3, 0x1A, 0x0142}}, // ł
    {{'n', 0xF1, 0xA4, 0xE4, 0xF1, 0x1B, 0x0144}}, // ń
    {{'o', 0xF3, 0xA2, 0xA2, 0xF3, 0x1C, 0x00F3}}, // ó
    {{'s', 0x9C, 0x9E, 0x98, 0xB6, 0x1D, 0x015B}}, // ś
    {{'z', 0x9F, 0xA6, 0xAB, 0xBC, 0x1E, 0x017A}}, // ź
    {{'z', 0xBF, 0xA7, 0xBE, 0xBF, 0x1F, 0x017C}}, // ż
    {{0, 0, 0, 0, 0, 0, 0}},
};

// The first row whose `column` holds `value`, -1 when none does.
constexpr int PolishLetterRow(int column, std::uint32_t value)
{
    for (int row = 0; row < kPolishLetterCount; ++row) {
        if (kPolishLetters[row].column[column] == value)
            return row;
    }
    return -1;
}

// A byte-to-byte map: every byte maps to itself but the letters of the table.
struct ByteMapType {
    std::uint8_t to[256];
};

constexpr ByteMapType PolishLetterMap(int fromColumn, int toColumn)
{
    ByteMapType m{};
    for (int b = 0; b < 256; ++b)
        m.to[b] = static_cast<std::uint8_t>(b);
    for (int row = 0; row < kPolishLetterCount; ++row)
        m.to[kPolishLetters[row].column[fromColumn]] =
            static_cast<std::uint8_t>(kPolishLetters[row].column[toColumn]);
    return m;
}

// CP1250 -> Mazovia and back for the 18 letters; other bytes stay.
inline constexpr ByteMapType kMazoviaFromCp1250 = PolishLetterMap(kCodePageCp1250, kCodePageMazovia);
inline constexpr ByteMapType kCp1250FromMazovia = PolishLetterMap(kCodePageMazovia, kCodePageCp1250);

constexpr std::uint8_t MazoviaFromCp1250(std::uint8_t b)
{
    return kMazoviaFromCp1250.to[b];
}
constexpr std::uint8_t Cp1250FromMazovia(std::uint8_t b)
{
    return kCp1250FromMazovia.to[b];
}

// In place over `n` bytes.
void ToMazovia(char* data, std::size_t n);
void FromMazovia(char* data, std::size_t n);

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

// The byte buffer's own conversion of one UTF-16 unit: below 0x80 as it is, a
// Polish letter to its CP1250 value, any other unit its low 8 bits (not '?':
// the places that name it rely on that).
std::uint8_t UnicodeToCp1250(char16_t unit);
// ASCII letters and the 18 Polish letters in CP1250.
bool IsLetter(char c);
