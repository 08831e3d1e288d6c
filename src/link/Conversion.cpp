/*
 * Guesses the code page of a byte text and turns its bytes into UTF-16. For a byte outside the
 * plain range ToUnicode asks DetectCodePage, which looks it up in the letter table and settles on
 * the first column that has it.
 */
#include "link/Conversion.h"

using korvel::kCodePageAscii;
using korvel::kCodePageControl;
using korvel::kCodePageCp1250;
using korvel::kCodePageUndetected;
using korvel::kCodePageUnicode;

namespace {

bool passesUnchanged(std::uint8_t b)
{
    // 0x7B to 0x7F are left out, so a byte such as 0x7C is looked up as a letter first.
    return (b >= 0x20 && b <= 0x7A) || b == 0x0D || b == 0x0A;
}

} // namespace

int ConversionClass::DetectCodePage(std::uint8_t b)
{
    if (m_codePage != kCodePageUndetected)
        return m_codePage;
    if (passesUnchanged(b))
        return kCodePageAscii;
    for (int column = kCodePageCp1250; column <= kCodePageControl; ++column) {
        if (korvel::PolishLetterRow(column, b) >= 0) {
            m_codePage = column;
            return m_codePage;
        }
    }
    return kCodePageAscii;
}

char16_t ConversionClass::ToUnicode(std::uint8_t b)
{
    if (passesUnchanged(b))
        return b;
    const int column = DetectCodePage(b);
    if (column >= kCodePageCp1250 && column <= kCodePageControl) {
        const int row = korvel::PolishLetterRow(column, b);
        if (row >= 0)
            return static_cast<char16_t>(korvel::kPolishLetters[row].column[kCodePageUnicode]);
    }
    return b;
}
