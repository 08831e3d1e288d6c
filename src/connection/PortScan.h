#pragma once
// The parallel port scan (korvel-cli scan): every port is searched at the
// same time, one thread per port, each thread running exactly the search of
// a named port (FindPrinter: the port's record first, then 9600, 19200 and
// 38400 baud) with its own port object, and recording what its probes did
// for the detection report. A technician with many adapters waits about as
// long as the slowest port, not the sum of them.
//
// What the threads share is safe to share: the port list (PortList()) is only
// read, and must not be enumerated while a scan runs; each open reads the COM
// map afresh into its own object (the transient numbers and the identity
// resolver behind it are guarded); the Clock in force must be safe to use
// from several threads (the machine's steady clock is; the tests' virtual
// clock is not); the probe's reads call the event pump, so a scan runs only
// where none is installed (korvel-cli), never in the windowed program.

#include <cstdint>
#include <string>
#include <vector>

#include "connection/SearchReport.h"

namespace korvel {

struct PortScanResult {
    std::string port; // the name searched, "com3"
    int result = -1;  // FindPrinter's result for it
    int speed = 0;    // the speed it answered at (result > 0)
    std::vector<ProbeAttempt> attempts;
    std::int64_t elapsedMs = 0;
};

// Searches the named ports in parallel; results in the order of `ports`.
std::vector<PortScanResult> ScanPorts(const std::vector<std::string>& ports);

} // namespace korvel
