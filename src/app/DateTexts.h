#pragma once
// Date and time texts of the date dialog and the reports. The dialog writes a
// date as yyyy-MM-dd and a date and time as yyyy-MM-dd HH:mm:ss (a value at
// exactly midnight as the date alone), so that the printer's date parameters,
// the clock request and the byte-wise comparison of two dates all read the
// year first. It reads back whatever numbers the technician typed.

#include <cstdint>
#include <string>

#include "platform/Clock.h"

// The parts of a date and time being edited; read as 64-bit numbers so that a
// typed value out of range is refused, never wrapped.
struct DateTimeParts {
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
};

// Five numbers of the text: year, month, day (the first and third swap
// places when the third is above 31, so 17.05.2024 reads as 2024-05-17; a
// year below 49 gets 2000 added, then one below 100 gets 1900), hour and
// minute; the second is 0.
DateTimeParts ParseDateTimeText(const std::string& text);
// Whether the parts make a real date and time (Gregorian, years 1 to 9999).
bool IsValidDateTime(const DateTimeParts& parts);
// The text of valid parts: the date alone for dateOnly or at exactly midnight.
std::string FormatDateTimeText(const DateTimeParts& parts, bool dateOnly);
DateTimeParts PartsOf(const korvel::LocalTime& t);
// The message of a date or time that does not exist (UTF-8).
std::string InvalidDateTimeMessage(const std::string& text);

// The hour and minute spin buttons: one up or down, wrapping within the day.
DateTimeParts HourUp(DateTimeParts parts);
DateTimeParts HourDown(DateTimeParts parts);
DateTimeParts MinuteUp(DateTimeParts parts);
DateTimeParts MinuteDown(DateTimeParts parts);

// The computer's date as "%04d.%02d.%02d".
std::string ComputerDateText();
// The computer's date with '-' between the parts: 2024-05-17.
std::string ComputerDateDashed();
