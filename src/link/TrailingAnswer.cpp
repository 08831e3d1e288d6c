#include "link/TrailingAnswer.h"

#include <algorithm>

#include "link/Fastcom.h"
#include "platform/Clock.h"

namespace {

// With bytes already waiting, poll cannot wait for more: the count is looked
// at again after this pause. It bounds how late the end of an answer is seen.
constexpr int kCountStepMs = 2;

} // namespace

std::uint32_t WaitForTrailingAnswer(FastCom& port, int silenceMs, int ceilingMs)
{
    korvel::Clock& clock = korvel::clock();
    const std::int64_t start = clock.nowMs();
    const std::int64_t ceiling = start + std::max(ceilingMs, 0);
    const std::int64_t silence = std::max(silenceMs, 1);
    std::int64_t quietUntil = std::min(start + silence, ceiling);
    std::uint32_t seen = port.InputCount();
    for (;;) {
        const std::int64_t now = clock.nowMs();
        if (now >= quietUntil)
            break;
        const int left = static_cast<int>(quietUntil - now);
        if (seen == 0)
            port.WaitForInput(left); // wakes at the first byte
        else
            clock.sleepMs(std::min(left, kCountStepMs));
        const std::uint32_t count = port.InputCount();
        if (count != seen) {
            // A read elsewhere may lower the count; any change is activity.
            seen = count;
            quietUntil = std::min(clock.nowMs() + silence, ceiling);
        }
    }
    return seen;
}
