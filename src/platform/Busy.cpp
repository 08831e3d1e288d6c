/*
 * Keeps a stack of open scopes for each thread and one indicator pointer shared by them all.
 * Constructing a scope pushes it and reports its text; destroying it takes it off and either ends
 * the busy state or brings back the text below it. The indicator is not owned here, so it has to
 * stay alive until another one or nullptr is set.
 */
#include "platform/Busy.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace korvel {

namespace {

BusyIndicator*& indicator()
{
    static BusyIndicator* current = nullptr;
    return current;
}

// The open scopes of each thread, outermost first: the windows run on one
// thread; korvel-cli scan probes on several (without an indicator).
std::vector<BusyScope*>& scopes()
{
    thread_local std::vector<BusyScope*> open;
    return open;
}

constexpr const char* kEllipsis = "\u2026";

} // namespace

void setBusyIndicator(BusyIndicator* i)
{
    indicator() = i;
}

BusyIndicator* busyIndicator()
{
    return indicator();
}

int busyDepth()
{
    return static_cast<int>(scopes().size());
}

BusyScope::BusyScope(std::string text) : m_text(std::move(text))
{
    scopes().push_back(this);
    if (BusyIndicator* i = indicator()) {
        // A size of 1 after the push means this is the thread's outermost scope, so the busy state
        // begins before its first text is sent.
        if (scopes().size() == 1)
            i->busyBegin();
        i->busyStatus(m_text);
    }
}

BusyScope::~BusyScope()
{
    std::vector<BusyScope*>& open = scopes();
    // Read before the erase: a scope destroyed out of order leaves the shown line alone, as the
    // innermost text is still valid.
    const bool innermost = !open.empty() && open.back() == this;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    BusyIndicator* i = indicator();
    if (!i)
        return;
    if (open.empty())
        i->busyEnd();
    else if (innermost)
        i->busyStatus(open.back()->m_text);
}

void BusyScope::setText(std::string text)
{
    m_text = std::move(text);
    if (BusyIndicator* i = indicator(); i && !scopes().empty() && scopes().back() == this)
        i->busyStatus(m_text);
}

std::string busyPortText(const std::string& what, const std::string& port, int speed)
{
    std::string text = what;
    if (!port.empty()) {
        text += ": " + port;
        if (speed > 0)
            text += ", " + std::to_string(speed) + " bodów";
    }
    return text + kEllipsis;
}

} // namespace korvel
