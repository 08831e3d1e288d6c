/*
 * Hands out the installed clock, or the built-in steady one while the pointer is null. An
 * installed clock is not owned and must stay alive while it is set.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>

namespace korvel {

std::int64_t SteadyClock::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

LocalTime SteadyClock::localNow()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localTime(t, tm);
    LocalTime lt;
    // std::tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    // The part below a full second: 1700000000123 % 1000 gives 123.
    lt.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return lt;
}

namespace {
SteadyClock g_steady;
Clock* g_clock = nullptr;
} // namespace

Clock& clock()
{
    return g_clock ? *g_clock : g_steady;
}

void setClock(Clock* c)
{
    g_clock = c;
}

} // namespace korvel
