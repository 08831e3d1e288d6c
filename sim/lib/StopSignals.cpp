/*
 * A handler stores 1 in a flag of the type a handler may portably write; callers watch it through
 * the returned reference.
 */
#include "lib/StopSignals.h"

namespace korvel::sim {

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

} // namespace

const volatile std::sig_atomic_t& InstallStopSignals()
{
    // Zeroed flags leave out SA_RESTART, so an interrupted blocking read returns with EINTR.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return g_stop;
}

} // namespace korvel::sim
