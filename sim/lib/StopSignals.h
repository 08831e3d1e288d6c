#pragma once
// How the virtual printer is asked to stop: SIGINT, SIGTERM and SIGHUP set
// the flag returned (its loops end and it removes its port entry); SIGPIPE
// is ignored, so that a reader going away never kills it.

#include <csignal>

namespace korvel::sim {

const volatile std::sig_atomic_t& InstallStopSignals();

} // namespace korvel::sim
