/*
 * Runs the port probe, and the search and connection built on it, against simulated printers on a
 * fake line in virtual time. Each test registers a peer under a port name, starts the call and
 * compares the result code; the later ones also check the port name, speed and window fields it
 * leaves behind. The first group calls ProbePort directly with tables of cases. The second goes
 * through FindPrinter and ConnectPrinter, which depend on the program-wide port list, so the
 * discovery facts have to be set and enumerated before the search starts.
 */
#include <gtest/gtest.h>

#include "ProbePeers.h"
#include "Seams.h"
#include "SimPeer.h"
#include "TestWindow.h"
#include "connection/Fiscalbiblio.h"
#include "platform/EventPump.h"
#include "ports/VendorId.h"

using namespace korvel::test;
using korvel::sim::Fault;
using korvel::sim::Model;

namespace {

// Only these three options are set; the rest keep their defaults, so a test that needs another
// one, such as the fiscal mode, changes the returned copy.
korvel::sim::PrinterOptions profile(Model model, int speed = 9600, Fault fault = Fault::None)
{
    korvel::sim::PrinterOptions o;
    o.model = model;
    o.speed = speed;
    o.fault = fault;
    return o;
}

// Every profile of the virtual printer at its own and the other speeds, on the
// plain path (a port without discovery record).
TEST(ProbeVirtualPrinter, EveryProfileAtEverySpeed)
{
    struct Case {
        Model model;
        int fiscal; // result at the printer's own speed
        bool luminaAt9600Only;
    };
    const Case cases[] = {
        {Model::Kaptor, kProbeFiscalPrinter, false},   {Model::Strada, kProbeFiscalPrinter, false},
        {Model::StradaEj, kProbeFiscalPrinter, false}, {Model::Qx7, kProbeFiscalPrinter, false},
        {Model::Qx7Lt, kProbeFiscalPrinter, false},    {Model::Rz410, kProbeFiscalPrinter, false},
        {Model::Orbita, kProbeFiscalPrinter, false},   {Model::CopyDevice, kProbeCopyDevice, false},
        {Model::Lumina, kProbeLumina, true},
    };
    // Nine models, three own speeds and three tried speeds give 81 probes.
    for (const Case& c : cases) {
        for (const int own : {9600, 19200, 38400}) {
            for (const int tried : {9600, 19200, 38400}) {
                // Clock, line and printer are new for each combination, so neither elapsed time
                // nor unread bytes carry over into the next probe.
                VirtualClock clock;
                FakePorts ports(clock);
                SimPeer printer(profile(c.model, own));
                ports.add("com3", &printer);
                FastCom port;
                // The general rule comes first and the two exceptions below override it. A Strada
                // at 19200 gives a fiscal printer when tried at 19200 and no answer at 9600. A
                // Lumina at 19200 first gets kProbeLumina for 19200 and is then reset to no
                // answer.
                int expected = own == tried ? c.fiscal : kProbeNoAnswer;
                // LUMINA is asked only at 9600.
                if (c.luminaAt9600Only && tried != 9600)
                    expected = kProbeNoAnswer;
                // A copy device answers only the journal query; at 9600 the
                // LUMINA check has closed the port before that query is sent.
                if (c.model == Model::CopyDevice && tried == 9600)
                    expected = kProbeNoAnswer;
                EXPECT_EQ(ProbePort(port, "com3", tried, nullptr), expected)
                    << korvel::sim::VirtualPrinter::modelName(c.model) << " at " << own << " probed at "
                    << tried;
                // The port has to be closed after every outcome, also when nothing answered.
                EXPECT_FALSE(port.IsOpen());
            }
        }
    }
}

// The printer always runs at 9600, so the second column combines the fault with a wrong speed.
// Only the line that never falls quiet gives its own result at both speeds.
TEST(ProbeVirtualPrinter, LineFaults)
{
    struct Case {
        Fault fault;
        int at9600, at19200;
    };
    const Case cases[] = {
        {Fault::Silent, kProbeNoAnswer, kProbeNoAnswer},
        {Fault::NeverQuiet, kProbeNeverQuiet, kProbeNeverQuiet},
        {Fault::Garbage, kProbeNoAnswer, kProbeNoAnswer},
        {Fault::Slow, kProbeFiscalPrinter,
         kProbeNoAnswer}, // the second status query try hears the first answer
        {Fault::HangUp, kProbeNoAnswer, kProbeNoAnswer},
    };
    for (const Case& c : cases) {
        for (const int tried : {9600, 19200}) {
            VirtualClock clock;
            FakePorts ports(clock);
            SimPeer printer(profile(Model::Strada, 9600, c.fault));
            ports.add("com3", &printer);
            FastCom port;
            EXPECT_EQ(ProbePort(port, "com3", tried, nullptr), tried == 9600 ? c.at9600 : c.at19200)
                << static_cast<int>(c.fault) << " at " << tried;
        }
    }
}

// With a discovery record the device code decides which answer is accepted: the same Strada is a
// fiscal printer on codes 2 and 0 but a wrong device on code 3, and a copy device fits 3 and 5 but
// not 2.
TEST(ProbeVirtualPrinter, DiscoveredInterfaces)
{
    struct Case {
        Model model;
        int code;
        int expected;
    };
    const Case cases[] = {
        {Model::Kaptor, 1, kProbeFiscalPrinter},   {Model::Strada, 2, kProbeFiscalPrinter},
        {Model::Qx7, 4, kProbeFiscalPrinter},      {Model::CopyDevice, 3, kProbeCopyDevice},
        {Model::CopyDevice, 5, kProbeCopyDevice},  {Model::Lumina, 6, kProbeLumina},
        {Model::Strada, 0, kProbeFiscalPrinter},   {Model::Strada, 3, kProbeWrongDevice},
        {Model::CopyDevice, 2, kProbeWrongDevice},
    };
    for (const Case& c : cases) {
        VirtualClock clock;
        FakePorts ports(clock);
        SimPeer printer(profile(c.model));
        ports.add("com4", &printer);
        KorvelPortsType record;
        record.portNumber = record.key = 4;
        record.portName = "com4";
        record.deviceCode = c.code;
        FastCom port;
        // Only com4 has a peer, so a hit shows that the port name came from the record and not
        // from the argument.
        EXPECT_EQ(ProbePort(port, "unused", 9600, &record), c.expected)
            << korvel::sim::VirtualPrinter::modelName(c.model) << " on code " << c.code;
    }
}

// FindPrinter and ConnectPrinter over the program-wide port list.
struct ConnectFixture : ::testing::Test {
    // The order of the members matters: the ports keep using the clock, and the source reads the
    // facts, so each is declared after what it needs and destroyed before it.
    VirtualClock clock;
    FakePorts ports{clock};
    TestWindow window;
    // What port discovery finds while the fixture lives.
    std::vector<korvel::DeviceFacts> facts;
    // The facts are read when the source is created, not when the scope is, so a test can change
    // them and enumerate again without installing a new source.
    DeviceSourceScope source{[this] { return std::make_unique<korvel::FixedDeviceSource>(facts); }};

    void SetUp() override { useRecords({}); }
    // The program-wide list is left empty for the next test.
    void TearDown() override { useRecords({}); }
    void useRecords(std::vector<korvel::DeviceFacts> found)
    {
        facts = std::move(found);
        // Enumerating has to succeed with no devices too, as SetUp does it with an empty list. A
        // failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(PortList().Enumerate());
    }
    // Builds the facts of one USB serial port. Number 4 with "Korvel STRADA USB" gives an instance
    // ending in "&4" and the display name "Korvel STRADA USB (COM4)". The vendor defaults to the
    // family's own; another value makes a foreign adapter.
    static korvel::DeviceFacts usb(int number, const std::string& description,
                                   int vendor = korvel::kFamilyUsbVendorId)
    {
        // A four-digit vendor gives 30 characters, and even eight digits would give 34, so the
        // text is never cut.
        char hw[64];
        std::snprintf(hw, sizeof hw, "USB\\VID_%04X&PID_0002&REV_0100", static_cast<unsigned>(vendor));
        return {"USB\\X\\1&2&0&" + std::to_string(number), hw, "",
                description + " (COM" + std::to_string(number) + ")", description};
    }
};

TEST_F(ConnectFixture, NamedPortIsFoundAtEachSpeed)
{
    for (const int own : {9600, 19200, 38400}) {
        SimPeer printer(profile(Model::Strada, own));
        ports.add("com3", &printer);
        std::string name = "com3";
        int speed = -1;
        EXPECT_EQ(FindPrinter(&window, name, speed), kProbeFiscalPrinter) << own;
        EXPECT_EQ(name, "com3");
        EXPECT_EQ(speed, own);
        EXPECT_EQ(window.fields.fieldText("ComboCom"), "com3");
        // The printer is destroyed at the end of this pass, so the port drops its pointer first.
        ports.add("com3", nullptr);
    }

    // Nothing answers: name and speed unchanged.
    ScriptedPeer silent;
    ports.add("com3", &silent);
    std::string name = "com3";
    // 4800 is none of the speeds used above, so a speed written by a failed search would show.
    int speed = 4800;
    // The window may be null: the search then has no fields to fill in.
    EXPECT_EQ(FindPrinter(nullptr, name, speed), kProbeNoAnswer);
    EXPECT_EQ(speed, 4800);
    EXPECT_EQ(name, "com3");
}

TEST_F(ConnectFixture, AutomaticSearchProbesOnlyTheFamilysInterfaces)
{
    useRecords({usb(2, "FTDI USB Serial", 0x0403), usb(4, "Korvel STRADA USB"), usb(7, "Korvel KAPTOR USB")});
    SimPeer printer(profile(Model::Strada));
    ports.add("com4", &printer);
    std::string name;
    int speed = -1;
    EXPECT_EQ(FindPrinter(&window, name, speed), kProbeFiscalPrinter);
    EXPECT_EQ(name, "com4");
    EXPECT_EQ(speed, 9600);
    EXPECT_EQ(window.fields.fieldText("ComboCom"), "com4 Korvel STRADA USB");
    // com2 has a foreign vendor and is skipped. com7 belongs to the family but is not opened,
    // because the search ends at the first printer found.
    EXPECT_EQ(ports.openAttempts(), (std::vector<std::string>{"com4"}));
}

TEST_F(ConnectFixture, PortSearchDuringTheProbeLeavesTheSearchIntact)
{
    useRecords({usb(4, "Korvel STRADA USB")});
    SimPeer printer(profile(Model::Strada));
    ports.add("com4", &printer);
    // The user presses "Szukaj portów" while the probe waits for an answer:
    // the list is rebuilt (here: emptied) under the running search.
    int searches = 0;
    int r = 0;
    std::string name;
    int speed = -1;
    {
        // The handler lives only in this block, so it is gone before the checks. It rebuilds the
        // list on its first call and merely counts the later ones.
        const EventPumpScope pump([&] {
            if (searches++ == 0) {
                facts.clear();
                PortList().Enumerate();
            }
        });
        r = FindPrinter(&window, name, speed);
    }
    // Without this check the test would also pass if the handler never ran during the probe.
    EXPECT_GT(searches, 0);
    EXPECT_EQ(PortList().Count(), 0);
    EXPECT_EQ(r, kProbeFiscalPrinter);
    EXPECT_EQ(name, "com4");
    // The list is empty by now, so the description must have been kept by the search itself.
    EXPECT_EQ(window.fields.fieldText("ComboCom"), "com4 Korvel STRADA USB");
}

TEST_F(ConnectFixture, NamedPortWithOrdinaryRecordTriesItsRecordFirst)
{
    useRecords({{"ACPI\\PNP0501\\1", "ACPI\\PNP0501", "*PNP0501", "Port komunikacyjny (COM1)",
                 "Port komunikacyjny"}});
    SimPeer printer(profile(Model::Strada, 19200));
    ports.add("com1", &printer);
    // The upper-case name still has to find the record of com1. The spelling also tells the two
    // paths apart in the list of open attempts.
    std::string name = "COM1";
    int speed = 9600;
    EXPECT_EQ(FindPrinter(&window, name, speed), kProbeFiscalPrinter);
    EXPECT_EQ(speed, 19200);
    // Record probe (opens com1), then the plain path at 9600 and 19200 (opens COM1).
    EXPECT_EQ(ports.openAttempts(), (std::vector<std::string>{"com1", "COM1", "COM1"}));
    // The probe by record starts with the wake-up bytes.
    EXPECT_EQ(ports.written("com1").substr(0, kWakeUp.size()), kWakeUp);
    EXPECT_EQ(window.fields.fieldText("ComboCom"), "com1 Port komunikacyjny");
    // The name comes back in the record's spelling, not as it was given.
    EXPECT_EQ(name, "com1");
}

TEST_F(ConnectFixture, ConnectReadsAFiscalPrinterIntoTheWindow)
{
    korvel::sim::PrinterOptions o = profile(Model::Qx7, 19200);
    // Fiscal mode and generation '2' both differ from the window's initial values, so the checks
    // below prove that they were really read.
    o.fiscal = true;
    SimPeer printer(o);
    ports.add("com3", &printer);
    window.portName = "com3";
    window.speed = 19200;
    EXPECT_EQ(ConnectPrinter(window), kProbeFiscalPrinter);
    EXPECT_EQ(window.fields.fieldText("AktualnyCom"), "19200 bodów ");
    EXPECT_EQ(window.fields.fieldText("EFiskalny"), "Tryb fiskalny.");
    EXPECT_TRUE(window.fiscal);
    EXPECT_EQ(window.generation, '2');
    EXPECT_EQ(window.fiscalApplied, 1);
    EXPECT_EQ(window.logConnected, 1);
    EXPECT_EQ(std::string(window.printer.PortName()), "com3");
    EXPECT_EQ(window.printer.Speed(), 19200);
    EXPECT_EQ(window.printer.ModelCode(), 4);
    // Port and exchange flag are both given back; a flag still held would make the next connection
    // return 0.
    EXPECT_FALSE(window.printer.Port().IsOpen());
    EXPECT_FALSE(window.printer.InExchange());
    EXPECT_TRUE(window.dialogs.prompts().empty());
}

TEST_F(ConnectFixture, ConnectOverTheFamilysUsbInterface)
{
    useRecords({usb(5, "Korvel KAPTOR USB")});
    SimPeer printer(profile(Model::Kaptor));
    ports.add("com5", &printer);
    // An empty name with speed -1 asks for the automatic search.
    window.portName = "";
    window.speed = -1;
    EXPECT_EQ(ConnectPrinter(window), kProbeFiscalPrinter);
    EXPECT_EQ(window.portName, "com5");
    EXPECT_EQ(window.speed, 9600);
    EXPECT_EQ(window.fields.fieldText("AktualnyCom"), "Korvel USB  ");
    EXPECT_FALSE(window.fiscal); // training mode
    EXPECT_EQ(window.generation, '1');
}

TEST_F(ConnectFixture, CopyDeviceAsksForAManualChoice)
{
    // The speed is 19200 because a copy device is not recognised at 9600 on the plain path.
    SimPeer copy(profile(Model::CopyDevice, 19200));
    ports.add("com3", &copy);
    window.portName = "com3";
    EXPECT_EQ(ConnectPrinter(window), kProbeCopyDevice);
    // Must stop the test on failure, since the next checks index the first prompt.
    ASSERT_EQ(window.dialogs.prompts().size(), 1u);
    EXPECT_EQ(window.dialogs.prompts()[0].title, "Serwis drukarek");
    EXPECT_EQ(window.dialogs.prompts()[0].text,
              "Znaleziono podłączoną Kopię Elektroniczną.\nProszę wybrać port ręcznie.");
    EXPECT_EQ(window.portName, "com3");
    EXPECT_EQ(window.speed, 19200);
    EXPECT_EQ(window.fiscalApplied, 0);
}

TEST_F(ConnectFixture, FailuresRestoreThePreviousPort)
{
    // LUMINA counts as a failure.
    SimPeer lumina(profile(Model::Lumina));
    ports.add("com3", &lumina);
    window.portName = "com3";
    window.speed = 38400;
    EXPECT_EQ(ConnectPrinter(window), kProbeLumina);
    EXPECT_EQ(window.portName, "com3");
    // The Lumina was found at 9600, yet the window gets its earlier 38400 back.
    EXPECT_EQ(window.speed, 38400);
    EXPECT_EQ(std::string(window.printer.PortName()), "com3");
    EXPECT_TRUE(window.dialogs.prompts().empty());

    // "Szukaj" without any family interface.
    window.portName = "";
    window.speed = -1;
    // The Lumina is still attached to com3, but the port list is empty, so the automatic search
    // never asks it. The empty name comes back as "com0".
    EXPECT_EQ(ConnectPrinter(window), kProbeNoAnswer);
    EXPECT_EQ(window.portName, "com0");
    EXPECT_EQ(window.speed, -1);
}

TEST_F(ConnectFixture, SecondConnectDuringAnExchangeDoesNothing)
{
    // This printer would answer at once, so the result 0 can only come from the exchange flag.
    SimPeer printer(profile(Model::Strada));
    ports.add("com3", &printer);
    window.portName = "com3";
    window.printer.SetInExchange(true);
    EXPECT_EQ(ConnectPrinter(window), 0);
    EXPECT_TRUE(ports.openAttempts().empty());
    EXPECT_EQ(window.fields.fieldText("ComboCom"), "");
}

} // namespace
