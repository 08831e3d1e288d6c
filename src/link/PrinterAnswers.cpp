/*
 * Turns printer answers into records and display texts by reading them from front to back. Each
 * parser works on its own copy of the answer, because the Take calls remove what they read; their
 * order is therefore the field order, and adding or dropping one shifts the fields behind it.
 * StatusItem parses the whole answer anew for a single item, and no state is kept between calls.
 */
#include "link/PrinterAnswers.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr const char kFrameEnd[] = "\x1B\\";

constexpr std::size_t kIdentityMax = 39;
constexpr std::size_t kUniqueNumberLength = 11;

// printf's "%0Nd" of the low 32 bits of a reading.
std::string padded(std::int64_t value, int width)
{
    // The width is a minimum: at width 2, 7 gives "07" and 123 stays "123". A 32-bit value needs
    // at most 11 characters, so the widths 2 and 4 used here fit.
    char text[32];
    std::snprintf(text, sizeof text, "%0*d", width,
                  static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    return text;
}

// The year pivots have no range check: a year at the end of the 64-bit range
// wraps in two's complement (the results show its low 32 bits) instead of
// overflowing.
std::int64_t wrappingAdd(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

bool contains(std::string_view hay, std::string_view needle)
{
    return hay.find(needle) != std::string_view::npos;
}

std::string rateText(double rate)
{
    if (rate >= 0)
        return korvel::FixedText(rate, 2);
    // The exact comparison works because the parser assigns -2 as a constant instead of
    // calculating it.
    if (rate == -2.0)
        return "zw";
    return "-1";
}

} // namespace

namespace korvel {

std::string FixedText(double value, int decimals)
{
    // The largest double has 309 digits before the point, which leaves room for sign, point and
    // decimals. to_chars ignores the locale and writes no terminating zero, hence the end pointer.
    char text[400];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "0";
    return std::string(text, end);
}

std::string DecimalText(std::int64_t value)
{
    return std::to_string(value);
}

std::string FormatDateParams(const char* date)
{
    iBuffer copy(date);
    // TakeInt also drops the one character behind the number, so the separator may vary:
    // "2024-03-07" becomes "24;03;07".
    std::int64_t year = copy.TakeInt();
    const std::int64_t month = copy.TakeInt();
    const std::int64_t day = copy.TakeInt();
    if (year > 99)
        year -= year < 2000 ? 1900 : 2000;
    return padded(year, 2) + ";" + padded(month, 2) + ";" + padded(day, 2);
}

std::string ParseClockAnswer(const iBuffer& answer)
{
    iBuffer a(answer);
    std::int64_t year = a.TakeIntAfter("#C");
    const std::int64_t month = a.TakeInt();
    const std::int64_t day = a.TakeInt();
    const std::int64_t hour = a.TakeInt();
    const std::int64_t minute = a.TakeInt();
    // Years below 50 belong to the 2000s: 24 gives 2024 and 50 gives 1950. A missing marker reads
    // as 0, thus 2000.
    year = wrappingAdd(year, year < 50 ? 2000 : 1900);
    return padded(year, 4) + "-" + padded(month, 2) + "-" + padded(day, 2) + " " + padded(hour, 2) + ":" +
           padded(minute, 2);
}

IdentityType ParseIdentityAnswer(const iBuffer& answer, int form)
{
    IdentityType id;
    iBuffer a(answer);
    const int p = a.Find("#R");
    // The variant digit stands directly before the marker, so a marker at position 0 is refused
    // like a missing one.
    if (p <= 0)
        return id;
    id.recognised = true;
    // This view points into the buffer's storage and must not be used after the deletions below.
    const std::string_view whole = a.View();
    const int variant = static_cast<int>(a.ByteAt(p - 1)) - '0';
    // The longer name is tested first, since it contains the shorter one.
    if (contains(whole, "QX-7LT")) {
        id.modelCode = 6;
        id.modelVariant = variant;
    } else if (contains(whole, "QX-7")) {
        id.modelCode = 4;
        id.modelVariant = variant;
    } else if (contains(whole, "STRADA")) {
        id.modelCode = contains(whole, "EJ") ? 3 : 2;
    } else if (contains(whole, "KAPTOR")) {
        id.modelCode = 1;
    } else if (contains(whole, "RZ410")) {
        id.modelCode = 7;
    }

    // From here an early return keeps the recognised flag and model but sets no text.
    a.Delete(0, p + 2);
    const int end = a.Find(kFrameEnd);
    if (end <= 0)
        return id;
    a.Delete(end, 2);
    const int slash = a.Find("/");
    if (slash <= 0)
        return id;
    // Form 1 keeps the part before the slash without trailing spaces, form 2 the part behind it,
    // and other forms keep both.
    if (form == 1) {
        a.Delete(slash, a.Length() - slash);
        while (a.Length() > 0 && a.LastByte() == ' ')
            a.Delete(a.Length() - 1, 1);
        if (a.Find("KORWEL ORBITA") >= 0)
            a.Assign("KORVEL ORBITA TQ58RL");
    } else if (form == 2) {
        a.Delete(0, slash + 1);
    }
    const std::string_view text = a.View();
    id.text = std::string(text.substr(0, std::min<std::size_t>(text.size(), kIdentityMax)));
    return id;
}

StatusRecordType ParseStatusAnswer(const iBuffer& answer)
{
    StatusRecordType r;
    iBuffer a(answer);
    // The frame end is removed from the back, one byte at a time, so an answer cut off after its
    // escape byte is handled too.
    if (a.LastByte() == '\\' && a.Length() > 0)
        a.Delete(a.Length() - 1, 1);
    if (a.LastByte() == kEsc && a.Length() > 0)
        a.Delete(a.Length() - 1, 1);

    r.number[0] = a.TakeIntAfter("#X");
    for (int i = 1; i <= 4; ++i)
        r.number[i] = a.TakeInt();
    const std::uint8_t mark = a.ByteAt(0);
    if (a.Length() > 0 && (mark == '<' || mark == '>')) {
        a.Delete(0, 1);
        r.number[5] = -1;
        // The marked field is read and discarded to keep the following fields aligned; -1 stands
        // in for its value.
        a.TakeInt();
    } else {
        r.number[5] = a.TakeInt();
    }

    r.year = a.TakeInt();
    // The pivot here keeps 50 in the 2000s: 50 gives 2050, 51 gives 1951.
    r.year = wrappingAdd(r.year, r.year > 50 ? 1900 : 2000);
    r.month = a.TakeInt();
    r.day = a.TakeInt();

    bool newForm = false;
    for (double& rate : r.rate) {
        // A field without a point is not consumed, so the remaining rates see it again and become
        // -1 too; number7 is then read from it.
        if (!a.HasDecimalPoint()) {
            rate = -1;
            continue;
        }
        rate = a.TakeFloat();
        // Ranges allow for inexact doubles: 100.00 becomes -2 and 101.00 becomes -1.
        if (rate > 99.99 && rate < 100.01) {
            rate = -2;
            newForm = true;
        } else if (rate > 100.99 && rate < 101.01) {
            rate = -1;
            newForm = true;
        }
    }
    if (!newForm)
        r.rate[6] = -2;

    r.number7 = a.TakeInt();
    // Totals are read only for rates of 0 or more; reading one for a negative rate would take the
    // next field's value.
    for (int i = 0; i < 6; ++i)
        if (r.rate[i] >= 0)
            r.total[i] = a.TakeFloat();
    r.total[6] = a.TakeFloat();
    r.amount = a.TakeFloat();

    const std::string_view rest = a.View();
    r.text = std::string(rest.substr(0, std::min<std::size_t>(rest.size(), kUniqueNumberLength)));
    return r;
}

std::string StatusItem(const iBuffer& answer, int selector)
{
    if (answer.Length() == 0)
        return {};
    if (selector < 0 || selector > 10)
        return answer.ToString();
    const StatusRecordType r = ParseStatusAnswer(answer);
    std::string out;
    switch (selector) {
    case 0:
    case 1:
    case 2:
    case 3:
        return DecimalText(r.number[selector]);
    case 4:
        // number[4] has no selector, so selector 4 gives number[5].
        return DecimalText(r.number[5]);
    case 5:
        return padded(r.year, 2) + "-" + padded(r.month, 2) + "-" + padded(r.day, 2);
    case 6:
        for (double rate : r.rate)
            out += rateText(rate) + ";";
        return out;
    case 7:
        return DecimalText(r.number7);
    case 8:
        for (double total : r.total)
            out += FixedText(total, 2) + ";";
        return out;
    case 9:
        return FixedText(r.amount, 2);
    // Only selector 10 arrives here after the range check.
    default:
        return r.text;
    }
}

} // namespace korvel
