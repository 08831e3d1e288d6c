/*
 * Adds up the printer bytes of the header lines by reading each line's fields from the form and
 * measuring its text in UTF-16 units.
 */
#include "app/HeaderCount.h"

namespace {

constexpr int kWideLineWidth = 22;
constexpr int kNormalLineWidth = 40;

} // namespace

int Utf16Length(const std::string& utf8)
{
    int units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // The two bytes of "ś" therefore count as one unit.
        if ((byte & 0xC0) == 0x80)
            continue; // continuation byte
        // A four-byte sequence is a character beyond U+FFFF: a surrogate pair.
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

int HeaderByteCount(const korvel::Form& form)
{
    int total = 0;
    for (int n = 1; n <= kHeaderLineCount; ++n) {
        const std::string number = std::to_string(n);
        const int len = Utf16Length(form.fieldText("Line" + number));
        total += len;
        if (len > 0) {
            const int w = form.fieldText("BLine" + number) == "1" ? kWideLineWidth : kNormalLineWidth;
            // A 10-character line adds 10 + 15 + 1 = 26 in normal print and 10 + 6 + 1 = 17 in
            // large print.
            total += (w - len) / 2 + 1;
        }
    }
    return total;
}
