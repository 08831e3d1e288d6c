#include "link/PortOpenReport.h"

#include <mutex>

#include "link/Fastcom.h"

namespace korvel {

namespace {
std::mutex g_mutex;
PortOpenReporter g_reporter;
} // namespace

void setPortOpenReporter(PortOpenReporter reporter)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_reporter = std::move(reporter);
}

void reportPortOpenFailure(const FastCom& port, const std::string& portName)
{
    PortOpenReporter reporter;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        reporter = g_reporter;
    }
    // An empty port name never reached the line: there is nothing to explain.
    if (reporter && port.LastFailure() != LineFailure::None)
        reporter(port, portName);
}

} // namespace korvel
