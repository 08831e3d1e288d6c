#include <windows.h>

#include <timeapi.h>

#include "platform/Clock.h"

namespace korvel {

void TightenTimerSlack()
{
    // Held for the whole run; Windows ends it with the process.
    ::timeBeginPeriod(1);
}

void SteadyClock::sleepMs(int ms)
{
    if (ms > 0)
        ::Sleep(static_cast<DWORD>(ms));
}

bool localTime(std::time_t t, std::tm& out)
{
    return ::localtime_s(&out, &t) == 0;
}

} // namespace korvel
