/*
 * Passes the probe's steps to the observer of the thread that runs them. The installers swap one
 * thread-local pointer, and each note call reads it, adding the clock's time only when an observer
 * is there. Nothing here owns the observer, so it must outlive its installation.
 */
#include "connection/ProbeObserver.h"

#include "platform/Clock.h"

namespace korvel {

namespace {
thread_local ProbeObserver* t_observer = nullptr;
} // namespace

ProbeObserver* probeObserver()
{
    return t_observer;
}

ProbeObserver* setProbeObserver(ProbeObserver* observer)
{
    ProbeObserver* previous = t_observer;
    t_observer = observer;
    return previous;
}

ScopedProbeObserver::ScopedProbeObserver(ProbeObserver* observer) : m_previous(t_observer)
{
    t_observer = observer;
}

ScopedProbeObserver::~ScopedProbeObserver()
{
    // Puts back what the constructor found, so scopes must end in reverse order and on the thread
    // that made them.
    t_observer = m_previous;
}

void noteProbeStarted(const std::string& port, int speed, int deviceCode)
{
    if (t_observer != nullptr)
        t_observer->probeStarted(port, speed, deviceCode, clock().nowMs());
}

void noteProbeOpenFailed(const std::string& port, LineFailure failure, const std::string& detail)
{
    if (t_observer != nullptr)
        t_observer->portOpenFailed(port, failure, detail, clock().nowMs());
}

void noteProbeSent(std::string_view bytes, bool written)
{
    if (t_observer != nullptr)
        t_observer->bytesSent(bytes, written, clock().nowMs());
}

void noteProbeReceived(std::string_view bytes)
{
    if (t_observer != nullptr && !bytes.empty())
        t_observer->bytesReceived(bytes, clock().nowMs());
}

void noteProbeFinished(int result)
{
    if (t_observer != nullptr)
        t_observer->probeFinished(result, clock().nowMs());
}

} // namespace korvel
