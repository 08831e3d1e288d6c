/*
 * Puts itself in force as the program's clock and moves time only when told to, by a sleep or by
 * advanceTo(). Clocks that overlap must end in reverse order, since each puts back the one it
 * found.
 */
#include "VirtualClock.h"

#include <ctime>

namespace korvel::test {

VirtualClock::VirtualClock() : m_previous(&clock())
{
    setClock(this);
}

VirtualClock::~VirtualClock()
{
    setClock(m_previous);
}

void VirtualClock::sleepMs(int ms)
{
    if (ms <= 0)
        return;
    m_now += ms;
    // Only sleeps count here; advanceTo() moves the time without adding to this total.
    m_slept += ms;
}

void VirtualClock::advanceTo(std::int64_t t)
{
    if (t > m_now)
        m_now = t;
}

LocalTime VirtualClock::localNow()
{
    // Calendar arithmetic through timegm/gmtime_r so month and year ends roll over.
    std::tm tm{};
    tm.tm_year = m_base.year - 1900;
    tm.tm_mon = m_base.month - 1;
    tm.tm_mday = m_base.day;
    tm.tm_hour = m_base.hour;
    tm.tm_min = m_base.minute;
    tm.tm_sec = m_base.second;
    const std::int64_t totalMs = m_base.millisecond + (m_now - m_baseAt);
    std::int64_t carrySeconds = totalMs / 1000;
    std::int64_t ms = totalMs % 1000;
    // Division truncates toward zero, so a total of -1 ms gives 0 s and -1 ms; this turns it into
    // -1 s and 999 ms.
    if (ms < 0) {
        ms += 1000;
        --carrySeconds;
    }
    const std::time_t t = ::timegm(&tm) + static_cast<std::time_t>(carrySeconds);
    std::tm out{};
    ::gmtime_r(&t, &out);
    LocalTime lt;
    lt.year = out.tm_year + 1900;
    lt.month = out.tm_mon + 1;
    lt.day = out.tm_mday;
    lt.hour = out.tm_hour;
    lt.minute = out.tm_min;
    lt.second = out.tm_sec;
    lt.millisecond = static_cast<int>(ms);
    return lt;
}

} // namespace korvel::test
