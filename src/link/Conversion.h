#pragma once
// Detection of an undeclared code page from the first Polish letter of a
// text, and its conversion to UTF-16. The letter table and the CP1250
// conversions it builds on are the code page module's (link/CodePage.h).

#include <cstdint>

#include "link/CodePage.h"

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
    int m_codePage = korvel::kCodePageUndetected;
};
