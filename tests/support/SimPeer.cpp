/*
 * Passes each event of the fake line on to the virtual printer, which holds the line's pending
 * bytes and decides when they are due. Time comes in as `now`, so nothing here reads a clock.
 */
#include "SimPeer.h"

#include <cstring>

namespace korvel::test {

// Opening or closing the port loses whatever was in flight, as on a real line.
void SimPeer::opened(const std::string&)
{
    m_printer.lineReset();
}

void SimPeer::closed()
{
    m_printer.lineReset();
}

void SimPeer::configured(const LineSettings& settings)
{
    m_printer.setLineSpeed(settings.baudRate);
}

void SimPeer::received(const std::uint8_t* data, std::size_t n, std::int64_t now)
{
    m_printer.input(data, n, now);
}

std::size_t SimPeer::available(std::int64_t now)
{
    return m_printer.available(now);
}

std::size_t SimPeer::take(std::uint8_t* dst, std::size_t n, std::int64_t now)
{
    const std::string bytes = m_printer.takeOutput(now, n);
    std::memcpy(dst, bytes.data(), bytes.size());
    return bytes.size();
}

std::int64_t SimPeer::nextArrival(std::int64_t now)
{
    const std::int64_t t = m_printer.nextOutputMs(now);
    // A due time must lie after `now`: at now = 500, output due at 480 gives 501, and a negative
    // time becomes -1.
    return t < 0 ? -1 : (t > now ? t : now + 1);
}

bool SimPeer::hungUp(std::int64_t now)
{
    return m_printer.hungUp(now);
}

} // namespace korvel::test
