// The probe against every profile: each result of ProbePort is reachable
// with the device a technician would meet behind that kind of port.

#include <gtest/gtest.h>

#include "FakeLine.h"
#include "FieldMap.h"
#include "SimPeer.h"
#include "VirtualClock.h"
#include "connection/Fiscalbiblio.h"

using korvel::sim::Fault;
using korvel::sim::Model;
using korvel::sim::PrinterOptions;

namespace {

constexpr int kPlain = -1; // no discovery record: the plain path

// One device, the port it sits behind and the expected result. In these rows 1 is a printer, 2 a
// copy device or journal, and 3 a LUMINA. Of the failures, -1 is a device not recognised on the
// plain path, -2 a port whose record promises a device that does not answer as such, and -3 a line
// that does not go quiet.
struct Row {
    const char* what;
    Model model;
    Fault fault;
    // Kept apart from probeSpeed so that the two can differ: a printer at 19200 probed at 9600 is
    // not recognised and gives -1.
    int printerSpeed;
    int deviceCode; // kPlain or the record's code
    int probeSpeed;
    int result;
};

} // namespace

TEST(SimProbe, EveryResultIsReachable)
{
    // The same device can give different results depending on the record. A copy device at 9600
    // gives -1 on the plain path, 2 behind its own port code 3, and -2 behind a STRADA USB port
    // with code 2. Code 0 is still a record, for an ordinary port, and is not the same as kPlain.
    const Row rows[] = {
        {"printer, plain path", Model::Strada, Fault::None, 9600, kPlain, 9600, 1},
        {"printer at 38400, plain path", Model::Kaptor, Fault::None, 38400, kPlain, 38400, 1},
        {"printer at 19200 probed at 9600", Model::Strada, Fault::None, 19200, kPlain, 9600, -1},
        // At 9600 the LUMINA check closes the port before the journal query.
        {"copy device, plain path at 9600", Model::CopyDevice, Fault::None, 9600, kPlain, 9600, -1},
        {"copy device, plain path at 19200", Model::CopyDevice, Fault::None, 19200, kPlain, 19200, 2},
        {"LUMINA, plain path at 9600", Model::Lumina, Fault::None, 9600, kPlain, 9600, 3},
        {"silent line", Model::Strada, Fault::Silent, 9600, kPlain, 9600, -1},
        {"garbage line", Model::Strada, Fault::Garbage, 9600, kPlain, 9600, -1},
        {"never quiet line", Model::Strada, Fault::NeverQuiet, 9600, kPlain, 9600, -3},
        {"slow printer", Model::Strada, Fault::Slow, 9600, kPlain, 9600, 1},
        {"KAPTOR USB", Model::Kaptor, Fault::None, 9600, 1, 9600, 1},
        {"STRADA USB", Model::StradaEj, Fault::None, 9600, 2, 9600, 1},
        {"QX-7 printer port", Model::Qx7Lt, Fault::None, 9600, 4, 9600, 1},
        {"copy device port", Model::CopyDevice, Fault::None, 9600, 3, 9600, 2},
        {"journal port", Model::CopyDevice, Fault::None, 9600, 5, 9600, 2},
        {"LUMINA printer port", Model::Lumina, Fault::None, 9600, 6, 9600, 3},
        {"ordinary port, ORBITA", Model::Orbita, Fault::None, 9600, 0, 9600, 1},
        {"ordinary port, LUMINA", Model::Lumina, Fault::None, 9600, 0, 9600, 3},
        {"copy device behind a STRADA USB port", Model::CopyDevice, Fault::None, 9600, 2, 9600, -2},
        {"silent STRADA USB port", Model::Strada, Fault::Silent, 9600, 2, 9600, -2},
        {"never quiet QX-7 port", Model::Qx7, Fault::NeverQuiet, 9600, 4, 9600, -3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Clock, ports and device are built anew for each row, so a port left open or time spent
        // by one probe cannot affect the next.
        korvel::test::VirtualClock clock;
        korvel::test::FakePorts ports(clock);
        PrinterOptions o;
        o.model = r.model;
        o.fault = r.fault;
        o.speed = r.printerSpeed;
        korvel::test::SimPeer peer(o);
        ports.add("com3", &peer);
        KorvelPortsType record;
        record.portNumber = 3;
        record.portName = "com3";
        record.deviceCode = r.deviceCode;
        FastCom port;
        // The null pointer, not the code in the record, selects the plain path. The record is
        // filled in for those rows too, but it is not passed on.
        EXPECT_EQ(ProbePort(port, "com3", r.probeSpeed, r.deviceCode == kPlain ? nullptr : &record),
                  r.result);
    }
}

// Reads a printer into a map of named text fields instead of a real window and checks the texts.
// The two rows use different variants of the printer's reply, and both must end in the same
// fields.
TEST(SimProbe, ReadoutFillsEveryFieldFromTheVirtualPrinter)
{
    struct Row {
        const char* what;
        Model model;
        int variant;
        // Rates for the letters A to G. Negative values are markers: -1 is shown as "nakt" and -2
        // as "zw". The rows place them differently at E (index 4) and G (index 6), so swapped
        // markers or shifted letters would fail.
        std::array<double, 7> rates;
        const char* type;
        const char* vatE;
        const char* vatG;
    } rows[] = {
        {"old form", Model::Kaptor, 0, {23, 8, 5, 0, -1, -1, -2}, "KORVEL KAPTOR", "nakt", "zw"},
        {"new form", Model::Qx7, 3, {23, 8, 5, 0, -2, -1, -1}, "KORVEL QX-7", "zw", "nakt"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        korvel::test::VirtualClock clock;
        // Sets the time the printer reports. The seconds are 9, yet the field ends at 14:03, as
        // the readout shows minutes at the finest.
        clock.setLocalBase({2009, 5, 17, 14, 3, 9, 0});
        korvel::test::FakePorts ports(clock);
        PrinterOptions o;
        o.model = r.model;
        o.variant = r.variant;
        o.rates = r.rates;
        o.fiscal = true;
        korvel::test::SimPeer peer(o);
        ports.add("com3", &peer);
        // The map is created with the names of the readout's fields before the call, and the
        // readout fills them in by name.
        korvel::test::FieldMap window(korvel::test::FieldMap::readoutNames());
        EXPECT_EQ(ReadPrinterIntoWindow(window, "com3", 9600), 1);
        EXPECT_EQ(window.fieldText("ETypDrukarki"), r.type);
        EXPECT_EQ(window.fieldText("EFiskalny"), "Tryb fiskalny.");
        EXPECT_EQ(window.fieldText("EVatA"), "23.00");
        EXPECT_EQ(window.fieldText("EVatE"), r.vatE);
        EXPECT_EQ(window.fieldText("EVatG"), r.vatG);
        EXPECT_EQ(window.fieldText("ENumerPF"), "KRV00012345");
        EXPECT_EQ(window.fieldText("ECzasDrukarki"), "2009-05-17 14:03");
    }
}
