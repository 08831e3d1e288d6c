/*
 * Reads typed dates into DateTimeParts, checks them, steps the hour and minute, and writes them
 * back as text. Parsing does not refuse anything: a caller passes the parts through
 * IsValidDateTime before formatting them or showing them. The parts go by value, so each step
 * returns a changed copy and leaves the caller's own untouched.
 */
#include "app/DateTexts.h"

#include <cstdio>

#include "link/Ibuffer.h"

namespace {

bool leapYear(std::int64_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table, so it must already be within 1 to 12; IsValidDateTime checks that
// first.
std::int64_t daysInMonth(std::int64_t y, std::int64_t m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && leapYear(y))
        return 29;
    return days[m - 1];
}

// One step of a spin button over 0..count-1: past the end it starts again.
std::int64_t stepUp(std::int64_t value, std::int64_t count)
{
    // With count 24, 23 becomes 0 and the day stays the same. A typed 30 becomes 31, not 0, and is
    // left for IsValidDateTime to refuse.
    return value + 1 == count ? 0 : value + 1;
}

std::int64_t stepDown(std::int64_t value, std::int64_t count)
{
    return value - 1 < 0 ? count - 1 : value - 1;
}

} // namespace

DateTimeParts ParseDateTimeText(const std::string& text)
{
    iBuffer b(std::string_view(text.data(), text.size()));
    std::int64_t a = b.TakeInt();
    const std::int64_t month = b.TakeInt();
    std::int64_t c = b.TakeInt();
    // Swapped before the year rules below, so that they work on the year and not on the day.
    if (c > 31)
        std::swap(a, c);
    DateTimeParts p;
    p.year = a;
    // The order matters: 24 becomes 2024, which the next test leaves alone, while 75 skips this
    // one and becomes 1975.
    if (p.year < 49)
        p.year += 2000;
    if (p.year < 100)
        p.year += 1900;
    p.month = month;
    p.day = c;
    p.hour = b.TakeInt();
    p.minute = b.TakeInt();
    p.second = 0;
    return p;
}

bool IsValidDateTime(const DateTimeParts& p)
{
    if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12)
        return false;
    if (p.day < 1 || p.day > daysInMonth(p.year, p.month))
        return false;
    return p.hour >= 0 && p.hour <= 23 && p.minute >= 0 && p.minute <= 59 && p.second >= 0 && p.second <= 59;
}

std::string FormatDateTimeText(const DateTimeParts& p, bool dateOnly)
{
    // Valid parts need at most 19 characters and the closing zero.
    char text[48];
    const bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0;
    if (dateOnly || midnight)
        std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(p.year),
                      static_cast<long long>(p.month), static_cast<long long>(p.day));
    else
        std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                      static_cast<long long>(p.year), static_cast<long long>(p.month),
                      static_cast<long long>(p.day), static_cast<long long>(p.hour),
                      static_cast<long long>(p.minute), static_cast<long long>(p.second));
    return text;
}

DateTimeParts PartsOf(const korvel::LocalTime& t)
{
    // The values are matched by position, so they must follow the order of the fields in
    // DateTimeParts.
    return {t.year, t.month, t.day, t.hour, t.minute, t.second};
}

std::string InvalidDateTimeMessage(const std::string& text)
{
    // The text is inserted as it is, so a caller holding CP1250 converts it to UTF-8 first.
    return "Nieprawidłowa data lub godzina: \"" + text +
           "\".\nPodaj datę w postaci RRRR-MM-DD i godzinę w postaci GG:MM.";
}

DateTimeParts HourUp(DateTimeParts p)
{
    p.hour = stepUp(p.hour, 24);
    return p;
}

DateTimeParts HourDown(DateTimeParts p)
{
    p.hour = stepDown(p.hour, 24);
    return p;
}

DateTimeParts MinuteUp(DateTimeParts p)
{
    p.minute = stepUp(p.minute, 60);
    return p;
}

DateTimeParts MinuteDown(DateTimeParts p)
{
    p.minute = stepDown(p.minute, 60);
    return p;
}

std::string ComputerDateText()
{
    iBuffer b;
    b.AppendDate();
    return b.ToString();
}

std::string ComputerDateDashed()
{
    std::string text = ComputerDateText();
    for (char& c : text)
        if (c == '.')
            c = '-';
    return text;
}
