#include <sys/prctl.h>

#include <chrono>
#include <thread>

#include "platform/Clock.h"

namespace korvel {

void TightenTimerSlack()
{
    // 1 ns: the smallest slack the kernel takes (0 would mean the default).
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

void SteadyClock::sleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool localTime(std::time_t t, std::tm& out)
{
    return ::localtime_r(&t, &out) != nullptr;
}

} // namespace korvel
