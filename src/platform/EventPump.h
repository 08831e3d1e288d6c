#pragma once
// "Let the user interface process pending messages": the gui installs
// QCoreApplication::processEvents; core code and tests see a no-op by default.

#include <functional>

namespace korvel {

void processPendingEvents();
std::function<void()> setEventPump(std::function<void()> pump); // returns the one before

} // namespace korvel
