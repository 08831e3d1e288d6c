#pragma once
// The virtual printer's calendar: civil dates, seconds since 1970 and the
// two-digit years of the wire (below 50: 20yy, else 19yy).

#include <cstdint>
#include <string>

#include "platform/Clock.h"

namespace korvel::sim {

int yearOf2(std::int64_t yy);
int daysInMonth(int y, int m);
bool validDate(int y, std::int64_t m, std::int64_t d);
// Days since 1970-01-01 of a civil date (proleptic Gregorian), and back.
std::int64_t daysFromCivil(int y, int m, int d);
void civilFromDays(std::int64_t z, int& y, int& m, int& d);
// Seconds since 1970-01-01 00:00 of a local time (milliseconds dropped), and back.
std::int64_t secondsOf(const LocalTime& t);
LocalTime timeOf(std::int64_t s);
// yyyy-mm-dd
std::string dateText(int y, int m, int d);
// yyyy-mm-dd hh:mm:ss
std::string timeText(const LocalTime& t);
// A date as one comparable number, yyyymmdd.
int dateKey(int y, int m, int d);

} // namespace korvel::sim
