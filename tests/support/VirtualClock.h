#pragma once
// Virtual time for tests: a sleep advances the clock at once.

#include <cstdint>

#include "platform/Clock.h"

namespace korvel::test {

class VirtualClock final : public Clock {
public:
    VirtualClock();           // installs itself as the clock in force
    ~VirtualClock() override; // puts back the clock before
    std::int64_t nowMs() override { return m_now; }
    void sleepMs(int ms) override;
    LocalTime localNow() override; // m_base advanced by the virtual time
    void advanceTo(std::int64_t t);
    void setLocalBase(const LocalTime& t)
    {
        m_base = t;
        m_baseAt = m_now;
    }
    // Total of all sleeps: what the waits cost in virtual time.
    std::int64_t slept() const { return m_slept; }

private:
    Clock* m_previous; // the clock before, back at the end
    std::int64_t m_now = 1'000'000;
    std::int64_t m_slept = 0;
    LocalTime m_base{2009, 5, 17, 14, 3, 9, 42};
    std::int64_t m_baseAt = 1'000'000;
};

} // namespace korvel::test
