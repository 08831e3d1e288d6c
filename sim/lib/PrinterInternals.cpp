/*
 * Small helpers for checksums, amounts, splitting text and laying out roll lines. They keep no
 * state, and the parsing ones report failure by returning false with their outputs untouched.
 */
#include "PrinterInternals.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "SimText.h"

namespace korvel::sim::detail {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isUpperHex(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'F');
}

std::uint8_t checksumOf(std::string_view s)
{
    // "A" (0x41) gives 0xBE; empty text gives 0xFF.
    std::uint8_t c = 0xFF;
    for (char ch : s)
        c ^= static_cast<std::uint8_t>(ch);
    return c;
}

std::string hex2(std::uint8_t v)
{
    char b[3];
    std::snprintf(b, sizeof b, "%02X", v);
    return b;
}

std::string money(double v)
{
    char b[48];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

bool sameAmount(double a, double b)
{
    // Half of the smallest step that money prints, so 0.1 + 0.2 equals 0.3 while 1.10 and 1.11
    // differ.
    return std::fabs(a - b) < 0.005;
}

bool parseAmount(std::string_view s, double& v)
{
    if (s.empty() || s.size() > 15)
        return false;
    bool dot = false;
    bool digits = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (isDigit(s[i])) {
            // The dot needs a character on both sides: "1.5" passes, ".5" and "5." fail, and so
            // does a sign.
            digits = true;
        } else if (s[i] == '.' && !dot && i > 0 && i + 1 < s.size()) {
            dot = true;
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    v = std::strtod(std::string(s).c_str(), nullptr);
    return true;
}

bool takeUntil(std::string_view& rest, char sep, std::string_view& out)
{
    auto p = rest.find(sep);
    if (p == std::string_view::npos)
        return false;
    // The result is a view into the caller's text and lives no longer than that text. The
    // separator itself is dropped.
    out = rest.substr(0, p);
    rest.remove_prefix(p + 1);
    return true;
}

std::string padRight(std::string left, const std::string& right)
{
    // Counts characters, not bytes, because Polish letters take two bytes in UTF-8. Texts of 10
    // and 5 characters get 25 spaces between them; texts that fill the line or more still get one.
    int used = utf8Length(left) + utf8Length(right);
    if (used < kLineWidth)
        left.append(static_cast<std::size_t>(kLineWidth - used), ' ');
    else
        left += ' ';
    return left + right;
}

std::string centre(const std::string& s)
{
    int n = utf8Length(s);
    if (n >= kLineWidth)
        return s;
    return std::string(static_cast<std::size_t>((kLineWidth - n) / 2), ' ') + s;
}

} // namespace korvel::sim::detail
