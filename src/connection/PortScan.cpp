/*
 * Searches each port on its own thread, or on the calling one when no thread can be made, and
 * returns once all are joined. Slots match the ports by index, so no two searches write the same
 * one.
 */
#include "connection/PortScan.h"

#include <system_error>
#include <thread>

#include "connection/Fiscalbiblio.h"
#include "platform/Clock.h"

namespace korvel {

std::vector<PortScanResult> ScanPorts(const std::vector<std::string>& ports)
{
    // Sized once, before any thread starts: the searches hold references into it, which a growing
    // vector would break.
    std::vector<PortScanResult> results(ports.size());
    std::vector<std::thread> threads;
    threads.reserve(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        results[i].port = ports[i];
        auto search = [&slot = results[i]] {
            ProbeRecorder recorder;
            ScopedProbeObserver scope(&recorder);
            const std::int64_t start = clock().nowMs();
            std::string name = slot.port;
            int speed = 0;
            slot.result = FindPrinter(nullptr, name, speed);
            slot.speed = slot.result > 0 ? speed : 0;
            slot.elapsedMs = clock().nowMs() - start;
            slot.attempts = recorder.take();
        };
        try {
            threads.emplace_back(search);
        } catch (const std::system_error&) {
            // No thread to be had (a process limit): this port waits its turn.
            search();
        }
    }
    for (std::thread& t : threads)
        t.join();
    return results;
}

} // namespace korvel
