#pragma once
// Replaying a recorded exchange (logs/ExchangeRecord.h): the far side of the
// line answers every question it recognises with the answer recorded for it.
//
// ReplayPeer is the pure byte machine. It collects what the tool writes;
// as soon as the collected bytes end with the question of a recorded
// exchange at the line's present speed, it sends that exchange's answer
// (nothing for one the printer left unanswered) and starts collecting
// afresh. Exchanges are looked for from the one after the last answered,
// wrapping round to the start, so a repeated question takes its next
// recorded answer and a second run of the same command finds its answers
// again. A purge or a new opening drops half-collected bytes.
//
// runReplay serves it on a pseudo-terminal, as korvel-sim does the virtual
// printer: the device path on the first output line (and comN when it
// registered itself in a program folder), until SIGINT or SIGTERM.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "logs/ExchangeRecord.h"

namespace korvel::sim {

class ReplayPeer {
public:
    explicit ReplayPeer(std::vector<korvel::RecordedExchange> exchanges);

    // The speed the tool set (baud); 0 or below: unknown, any speed matches.
    void setLineSpeed(long baud) { m_speed = baud; }
    void input(const std::uint8_t* data, std::size_t n);
    void input(const std::string& bytes)
    {
        input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    void lineReset() { m_collected.clear(); }
    // Answer bytes due on the line; take removes them.
    std::string takeOutput();
    bool hasOutput() const { return !m_output.empty(); }

    std::size_t exchanges() const { return m_exchanges.size(); }
    // Questions recognised so far.
    std::size_t answered() const { return m_answered; }

private:
    std::vector<korvel::RecordedExchange> m_exchanges;
    std::size_t m_next = 0;
    std::size_t m_longest = 0;
    std::size_t m_answered = 0;
    long m_speed = 0;
    std::string m_collected;
    std::string m_output;
};

// korvel-sim --replay FILE [--folder DIR [--com N]]; returns the exit code.
int runReplay(const std::string& path, const std::string& folder, int comNumber);

} // namespace korvel::sim
