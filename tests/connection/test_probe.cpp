/*
 * Probes one port at a time against scripted peers on fake lines, with a virtual clock in place of
 * real waiting, and checks the verdict, the bytes written or the milliseconds slept. Without a
 * port record the given name and speed decide the requests; with one, the record's device code
 * picks the first request. The tests reach the probe through the fixture's helper. Peers live in
 * the test bodies and are handed over by address, so each must outlast its probe.
 */
#include <gtest/gtest.h>

#include "ProbePeers.h"
#include "connection/Fiscalbiblio.h"
#include "ports/VendorId.h"

using namespace korvel::test;

namespace {

// The clock is declared before the ports because they are built from it, and members are built in
// declaration order. A new fixture for each test starts the log and the clock over.
struct ProbeFixture : ::testing::Test {
    VirtualClock clock;
    FakePorts ports{clock};

    // A new FastCom per call keeps one probe's state out of the next. A null record selects the
    // plain path. The port must be closed on return after failed probes too.
    int probe(const std::string& name, int speed, const KorvelPortsType* record = nullptr)
    {
        FastCom port;
        const int r = ProbePort(port, name, speed, record);
        EXPECT_FALSE(port.IsOpen());
        return r;
    }
    static KorvelPortsType record(int number, int code, int vendor = korvel::kFamilyUsbVendorId)
    {
        KorvelPortsType r;
        r.portNumber = r.key = number;
        r.portName = "com" + std::to_string(number);
        r.deviceCode = code;
        r.vendorId = vendor;
        r.description = "device " + std::to_string(code);
        return r;
    }
};

TEST_F(ProbeFixture, PlainPathFindsAFiscalPrinterAtItsOwnSpeedOnly)
{
    for (const int own : {9600, 19200, 38400}) {
        // Nine pairs are tried and only the three equal ones may find the printer: own 19200 tried
        // at 9600 must give kProbeNoAnswer, so a wrong speed looks like silence.
        for (const int tried : {9600, 19200, 38400}) {
            SpeedPeer printer(own);
            scriptFiscalPrinter(printer);
            ports.add("com5", &printer);
            const int r = probe("com5", tried);
            EXPECT_EQ(r, own == tried ? kProbeFiscalPrinter : kProbeNoAnswer)
                << own << " probed at " << tried;
        }
    }
}

TEST_F(ProbeFixture, PlainPathSendsTheRequestsInOrder)
{
    ScriptedPeer printer;
    scriptFiscalPrinter(printer);
    ports.add("com5", &printer);
    EXPECT_EQ(probe("com5", 9600), kProbeFiscalPrinter);
    EXPECT_EQ(ports.written("com5"), kStatusQuery + kStatusJournalQuery + kIdentificationBatch);
}

// What a silent port costs per speed: the two status query tries, the LUMINA
// check at 9600 and the wait after the status and journal query, plus the
// port's own 10 ms after opening and 100 ms at closing.
TEST_F(ProbeFixture, SilentPortCostsTwoTriesLuminaCheckAndHalfASecond)
{
    struct Case {
        int speed;
        std::string bytes;
        std::int64_t cost;
    };
    // At 9600 the sum is 3520 ms, at the other speeds 3220 ms. The 9600 log ends with the LUMINA
    // query because that check closes the port, so the status and journal query after it never
    // reaches the line, though its 500 ms are still waited.
    const Case cases[] = {
        {9600, kStatusQuery + kStatusQuery + kStatusQuery + kLuminaQuery,
         10 + 10 + 2 * 1300 + 300 + 100 + 500},
        {19200, kStatusQuery + kStatusQuery + kStatusJournalQuery, 10 + 10 + 2 * 1300 + 500 + 100},
        {38400, kStatusQuery + kStatusQuery + kStatusJournalQuery, 10 + 10 + 2 * 1300 + 500 + 100},
    };
    for (const Case& c : cases) {
        ScriptedPeer silent;
        const std::string name = "com" + std::to_string(c.speed / 9600);
        ports.add(name, &silent);
        const std::int64_t before = clock.slept();
        EXPECT_EQ(probe(name, c.speed), kProbeNoAnswer) << c.speed;
        EXPECT_EQ(clock.slept() - before, c.cost) << c.speed;
        EXPECT_EQ(ports.written(name), c.bytes) << c.speed;
    }
}

TEST_F(ProbeFixture, LuminaAnswersOnlyTheCheckAt9600)
{
    SpeedPeer lumina9600(9600);
    lumina9600.on(kLuminaQuery, kLuminaAnswer);
    ports.add("com2", &lumina9600);
    EXPECT_EQ(probe("com2", 9600), kProbeLumina);

    // At 19200 the check is never made.
    SpeedPeer lumina19200(19200);
    // This peer would answer the check at 19200 if it were sent, so no answer here means it was
    // not.
    lumina19200.on(kLuminaQuery, kLuminaAnswer);
    ports.add("com3", &lumina19200);
    EXPECT_EQ(probe("com3", 19200), kProbeNoAnswer);
    EXPECT_EQ(ports.written("com3").find(kLuminaQuery), std::string::npos);

    // "LUMINA" at the very first byte does not count.
    ScriptedPeer atStart;
    atStart.on(kLuminaQuery, "LUMINA 100 COM0");
    ports.add("com4", &atStart);
    EXPECT_EQ(probe("com4", 9600), kProbeNoAnswer);
}

TEST_F(ProbeFixture, PlainPathTellsCopyDevicesAndShortIdentities)
{
    ScriptedPeer copy;
    copy.on(kStatusQuery, "\x15");
    copy.on(kStatusJournalQuery, kCopyDeviceAnswer);
    ports.add("com6", &copy);
    EXPECT_EQ(probe("com6", 19200), kProbeCopyDevice);

    // A status byte but only ten bytes to the identification batch.
    ScriptedPeer terse;
    terse.on(kStatusQuery, "\x60");
    terse.on(kStatusJournalQuery, "\x61");
    // Too short an identity gives the same code as silence, even though two earlier requests were
    // answered.
    terse.on(kIdentificationBatch, "0123456789");
    ports.add("com7", &terse);
    EXPECT_EQ(probe("com7", 9600), kProbeNoAnswer);

    // A copy device that answers the batch and names no printer maker.
    ScriptedPeer copyAfterStatus;
    copyAfterStatus.on(kStatusQuery, "\x60");
    copyAfterStatus.on(kStatusJournalQuery, "\x60");
    copyAfterStatus.on(kIdentificationBatch, kCopyDeviceAnswer);
    ports.add("com8", &copyAfterStatus);
    EXPECT_EQ(probe("com8", 9600), kProbeCopyDevice);
}

TEST_F(ProbeFixture, PortFaults)
{
    EXPECT_EQ(probe("com9", 9600), kProbeNoAnswer); // no such port
    ports.refuse("com10", korvel::LineFailure::Busy);
    EXPECT_EQ(probe("com10", 9600), kProbeNoAnswer);

    BabblingPeer babbler;
    ports.add("com11", &babbler);
    // \\.\ prefix for numbers above 9 is FastCom's; the fake line answers both.
    ports.add("\\\\.\\com11", &babbler);
    const std::int64_t before = clock.slept();
    EXPECT_EQ(probe("com11", 9600), kProbeNeverQuiet);
    // Comes to 2320 ms: a line that keeps sending is given up after eleven waits of 200 ms.
    EXPECT_EQ(clock.slept() - before, 10 + 10 + 11 * 200 + 100);
}

TEST_F(ProbeFixture, DiscoveredPortsFollowTheirDeviceCode)
{
    struct Case {
        const char* name;
        int code;
        std::string trigger, reply;
        int delayMs;
        int expected;
        std::string firstRequest;
    };
    // Codes 1, 2 and 4 open with the version request, 3, 5 and 7 with the journal query, 6 with
    // the LUMINA query and 0 with the wake-up. Patience differs: a reply after 3000 ms is too late
    // for code 3, while code 5 still takes one after 14000 ms. Lower-case identity text fails for
    // code 4 but passes for code 0. LUMINA is asked here although 19200 is passed.
    const Case cases[] = {
        {"KAPTOR USB answers", 1, kVersionRequest, kPrinterIdentity, 0, kProbeFiscalPrinter, kVersionRequest},
        {"STRADA USB answers", 2, kVersionRequest, kPrinterIdentity, 0, kProbeFiscalPrinter, kVersionRequest},
        {"QX-7 printer port wants upper case", 4, kVersionRequest,
         kFrameStart + "1#Rkorvel qx-7/1.00" + kFrameEnd, 0, kProbeWrongDevice, kVersionRequest},
        {"STRADA USB, silent", 2, "", "", 0, kProbeWrongDevice, kVersionRequest},
        {"copy device", 3, kJournalQuery, kCopyDeviceAnswer, 0, kProbeCopyDevice, kJournalQuery},
        {"copy device too slow", 3, kJournalQuery, kCopyDeviceAnswer, 3000, kProbeWrongDevice, kJournalQuery},
        {"journal port waits up to 15 s", 5, kJournalQuery, kCopyDeviceAnswer, 14000, kProbeCopyDevice,
         kJournalQuery},
        {"journal port, later than 15 s", 7, kJournalQuery, kCopyDeviceAnswer, 16000, kProbeWrongDevice,
         kJournalQuery},
        {"journal port, no closing SUB", 5, kJournalQuery, "KE;NUMER_UNIKATOWY=1", 0, kProbeWrongDevice,
         kJournalQuery},
        {"LUMINA port", 6, kLuminaQuery, kLuminaAnswer, 0, kProbeLumina, kLuminaQuery},
        {"ordinary port, any letter case", 0, kWakeUp + kVersionRequest,
         "\x60" + kFrameStart + "1#Rkorwel kaptor/1.00" + kFrameEnd, 0, kProbeFiscalPrinter, kWakeUp},
    };
    for (const Case& c : cases) {
        ScriptedPeer device;
        if (!c.trigger.empty())
            device.on(c.trigger, c.reply, c.delayMs);
        ports.add("com4", &device);
        // The log of com4 grows over the cases, so only what follows this offset belongs to the
        // current one.
        const std::size_t before = ports.written("com4").size();
        const KorvelPortsType r = record(4, c.code);
        // With a record the port opened is the record's, com4, not the one in the name argument.
        EXPECT_EQ(probe("ignored", 19200, &r), c.expected) << c.name;
        EXPECT_EQ(ports.written("com4").substr(before, c.firstRequest.size()), c.firstRequest) << c.name;
        // Takes the device off the line before it goes out of scope at the end of this pass.
        ports.add("com4", nullptr);
    }
}

TEST_F(ProbeFixture, OrdinaryPortRepeatsItsRequests)
{
    // Silent to the wake-up: at 9600 the LUMINA check joins the requests and
    // closes the port; the version loop then exchanges nothing.
    ScriptedPeer silent;
    ports.add("com4", &silent);
    const KorvelPortsType r = record(4, 0);
    // With a record, silence is reported as kProbeWrongDevice, where the plain path gives
    // kProbeNoAnswer.
    EXPECT_EQ(probe("com4", 9600, &r), kProbeWrongDevice);
    EXPECT_EQ(ports.written("com4"), kWakeUp + kWakeUp + kWakeUp + kWakeUp + kLuminaQuery);

    // At 19200 the version request is appended to the wake-up.
    ScriptedPeer late;
    late.on(kWakeUp + kVersionRequest, "\x60" + kPrinterIdentity);
    ports.add("com5", &late);
    const KorvelPortsType r5 = record(5, 0);
    EXPECT_EQ(probe("com5", 19200, &r5), kProbeFiscalPrinter);
    // Three bare wake-ups bring nothing; the fourth carries the version request, and that pair is
    // the one text this peer answers.
    EXPECT_EQ(ports.written("com5"), kWakeUp + kWakeUp + kWakeUp + kWakeUp + kVersionRequest);
}

} // namespace
