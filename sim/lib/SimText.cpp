/*
 * Converts between single-byte Mazovia and UTF-8 through one table of the Polish letters, searched
 * in either direction. ASCII passes unchanged and whatever the table lacks becomes '?'.
 */
#include "SimText.h"

#include <cstdint>

namespace korvel::sim {

namespace {

struct Letter {
    std::uint8_t mazovia;
    const char* utf8;
};

constexpr Letter kLetters[] = {
    {0x8F, "Ą"}, {0x86, "ą"}, {0x95, "Ć"}, {0x8D, "ć"}, {0x90, "Ę"}, {0x91, "ę"},
    {0x9C, "Ł"}, {0x92, "ł"}, {0xA5, "Ń"}, {0xA4, "ń"}, {0xA3, "Ó"}, {0xA2, "ó"},
    {0x98, "Ś"}, {0x9E, "ś"}, {0xA0, "Ź"}, {0xA6, "ź"}, {0xA1, "Ż"}, {0xA7, "ż"},
};

} // namespace

std::string mazoviaToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b < 0x80) {
            out += ch;
            continue;
        }
        const char* letter = "?";
        for (const auto& l : kLetters)
            if (l.mazovia == b)
                letter = l.utf8;
        out += letter;
    }
    return out;
}

std::string utf8ToMazovia(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (b < 0x80) {
            out += text[i++];
            continue;
        }
        // The lead byte gives the length, so an unmapped character of several bytes yields one
        // '?'; a stray continuation byte counts as length 1. At the end of the text substr clips
        // an incomplete sequence.
        std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        const std::string_view cp = text.substr(i, len);
        char m = '?';
        for (const auto& l : kLetters)
            if (cp == l.utf8)
                m = static_cast<char>(l.mazovia);
        out += m;
        i += len;
    }
    return out;
}

int utf8Length(std::string_view text)
{
    int n = 0;
    // Skips continuation bytes (10xxxxxx): "ąb" is C4 85 62 and counts as 2.
    for (char ch : text)
        if ((static_cast<std::uint8_t>(ch) & 0xC0) != 0x80)
            ++n;
    return n;
}

} // namespace korvel::sim
