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

// The one-grosz test receipt (one line at VAT A, code 666, three footer
// lines); false at the first piece the printer refused.
inline bool PrintTestReceipt(DrukarkaClass& printer)
{
    if (!printer.ReceiptStart(0))
        return false;
    ReceiptLineType line;
    line.first = 1;
    line.name = "Towar testowy 1gr";
    line.quantity = 1;
    line.vatLetter = 'A';
    line.price = 0.01;
    if (!printer.ReceiptLine(line))
        return false;
    ReceiptEndType end;
    end.code = "666";
    end.footer[0] = "Stopka 1";
    end.footer[1] = "Stopka 2";
    end.footer[2] = "Stopka 3";
    end.amount[0] = 0.01;
    end.amount[1] = 0.01;
    return printer.ReceiptEnd(end);
}

} // namespace korvel::test
