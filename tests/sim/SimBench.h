#pragma once
// A virtual printer on com3 of the fake line and a printer object opened on
// it, in virtual time; and the frames a test writes by hand.

#include <cstdint>
#include <cstdio>
#include <string>

#include "FakeLine.h"
#include "Frames.h"
#include "SimPeer.h"
#include "VirtualClock.h"
#include "link/Drukarka.h"

namespace korvel::test {

struct SimBench {
    explicit SimBench(sim::PrinterOptions o = {}, int toolSpeed = 9600) : peer(std::move(o))
    {
        ports.add("com3", &peer);
        drukarka.SetPort("COM3", toolSpeed);
        EXPECT_TRUE(drukarka.OpenPort());
    }
    sim::VirtualPrinter& sim() { return peer.printer(); }
    // Sends a payload with checksum and waits for the printer to take it.
    void send(const std::string& text)
    {
        ASSERT_TRUE(drukarka.SendCommand(text.c_str()));
        clock.sleepMs(50);
    }
    int enq() { return static_cast<std::uint8_t>(drukarka.QueryENQ()); }

    VirtualClock clock;
    FakePorts ports{clock};
    SimPeer peer;
    DrukarkaClass drukarka;
};

inline sim::PrinterOptions with(sim::Model m, int variant = 3)
{
    sim::PrinterOptions o;
    o.model = m;
    o.variant = variant;
    return o;
}

} // namespace korvel::test
