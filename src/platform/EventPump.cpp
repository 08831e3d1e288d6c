/*
 * Holds one process-wide callback and runs it on request; while it is empty, a request does
 * nothing.
 */
#include "platform/EventPump.h"

#include <utility>

namespace korvel {

namespace {
std::function<void()>& pump()
{
    static std::function<void()> p;
    return p;
}
} // namespace

void processPendingEvents()
{
    if (pump())
        pump()();
}

std::function<void()> setEventPump(std::function<void()> p)
{
    return std::exchange(pump(), std::move(p));
}

} // namespace korvel
