#pragma once
// Time seam: the pauses of the printer object, the port, the probe and the
// service procedures sleep through the installed Clock, so tests over the
// fake line run in virtual time. The POSIX serial backend's own waits (poll
// for input or for room to write, the pause while its output drains) run on
// the system's clock, bounded by the times they are given; the fake line
// stands in for that backend in tests.

#include <cstdint>

namespace korvel {

struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds; only differences mean anything.
    virtual std::int64_t nowMs() = 0;
    // Plain sleep (a virtual clock advances at once).
    virtual void sleepMs(int ms) = 0;
    // Local wall-clock time with milliseconds.
    virtual LocalTime localNow() = 0;
};

// The steady clock of the machine.
class SteadyClock final : public Clock {
public:
    std::int64_t nowMs() override;
    void sleepMs(int ms) override;
    LocalTime localNow() override;
};

// Lets the calling thread's sleeps end when they are due: Linux lets a sleep
// run up to 50 µs over by default, which every pause of a readout pays.
void TightenTimerSlack();

// The clock in force. Tests install a virtual clock; nullptr restores the real one.
Clock& clock();
void setClock(Clock* c);

} // namespace korvel
