// The virtual printer in process: DrukarkaClass talks to it over the fake line
// in virtual time, or a test feeds it bytes directly.

#include <gtest/gtest.h>

#include <string>

#include "SimBench.h"

using korvel::sim::Fault;
using korvel::sim::Model;
using korvel::sim::PrinterOptions;
using korvel::sim::VirtualPrinter;

namespace {

using Bench = korvel::test::SimBench;
using korvel::test::CheckedFrame;
using korvel::test::PlainFrame;
using korvel::test::PrintTestReceipt;
using korvel::test::with;

} // namespace

TEST(VirtualPrinterIdentify, EveryModelReadsAsIntended)
{
    struct Row {
        const char* what;
        Model model;
        // The variant given to the simulator is not always the one read back: STRADA with 3 reads
        // 0, and only the QX-7 and QX-7LT rows return their own number.
        int variant;
        const char* type;
        int code;
        int expectVariant;
    } rows[] = {
        {"kaptor", Model::Kaptor, 3, "KORVEL KAPTOR", 1, 0},
        {"strada", Model::Strada, 3, "KORVEL STRADA", 2, 0},
        {"strada ej", Model::StradaEj, 3, "KORVEL STRADA EJ", 3, 0},
        {"qx-7 new form", Model::Qx7, 3, "KORVEL QX-7", 4, 3},
        {"qx-7 old form", Model::Qx7, 1, "KORVEL QX-7", 4, 1},
        {"qx-7lt", Model::Qx7Lt, 4, "KORVEL QX-7LT", 6, 4},
        {"rz410", Model::Rz410, 3, "KORVEL RZ410", 7, 0},
        {"orbita renamed", Model::Orbita, 3, "KORVEL ORBITA TQ58RL", 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Bench b(with(r.model, r.variant));
        // Identify has to come first, as the model code and variant checked next come from the
        // answer it reads.
        EXPECT_STREQ(b.drukarka.Identify(1), r.type);
        EXPECT_EQ(b.drukarka.ModelCode(), r.code);
        EXPECT_EQ(b.drukarka.ModelVariant(), r.expectVariant);
        EXPECT_STRNE(b.drukarka.Identify(2), "");
    }
}

TEST(VirtualPrinterQueries, ClockFollowsTheComputerWithItsOffset)
{
    PrinterOptions o;
    // 25 hours: 2009-05-17 14:03 becomes 2009-05-18 15:03, so the offset must carry over into the
    // date as well as the hour.
    o.clockOffsetSeconds = 3600 + 24 * 3600; // a day and an hour ahead
    Bench b(o);
    b.clock.setLocalBase({2009, 5, 17, 14, 3, 9, 0});
    EXPECT_STREQ(b.drukarka.ReadClock(), "2009-05-18 15:03");
}

TEST(VirtualPrinterQueries, StatusReadsModeRatesTotalsAndUniqueNumber)
{
    struct Row {
        const char* what;
        Model model;
        int variant;
        // One rate for each of the letters A to G, with -1 for inactive and -2 for exempt. The
        // rows show that the new form marks zw in the exempt rate's own place, while the old form
        // puts it last whichever rate is exempt.
        std::array<double, 7> rates;
        const char* expected;
    } rows[] = {
        {"old form, inactive at the end",
         Model::Strada,
         0,
         {23, 8, 5, 0, -1, -1, -2},
         "23.00;8.00;5.00;0.00;-1;-1;zw;"},
        {"new form with markers", Model::Qx7, 3, {23, 8, 5, 0, -2, -1, -1}, "23.00;8.00;5.00;0.00;zw;-1;-1;"},
        {"old form shows an exempt rate as 0",
         Model::Kaptor,
         0,
         {23, 8, 5, 0, -2, -1, -1},
         "23.00;8.00;5.00;0.00;0.00;-1;zw;"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        PrinterOptions o = with(r.model, r.variant);
        o.rates = r.rates;
        o.fiscal = true;
        Bench b(o);
        EXPECT_STREQ(b.drukarka.ReadStatus(0, 1), "1");
        EXPECT_STREQ(b.drukarka.ReadStatus(23, 6), r.expected);
        EXPECT_STREQ(b.drukarka.ReadStatus(0, 10), "KRV00012345");
    }
}

TEST(VirtualPrinterReceipt, TestReceiptIsPrintedAndCounted)
{
    Bench b;
    ASSERT_TRUE(PrintTestReceipt(b.drukarka));
    b.clock.sleepMs(50);
    EXPECT_EQ(b.enq(), 0x65); // training, last command correct, last transaction correct
    // Field 8 lists seven totals in rate order; 1 x 0.01 at rate A fills the first and leaves the
    // others at zero.
    EXPECT_STREQ(b.drukarka.ReadStatus(23, 8), "0.01;0.00;0.00;0.00;0.00;0.00;0.00;");
    const std::string roll = b.sim().paperRollText();
    for (const char* text : {"Towar testowy 1gr", "SUMA PLN", "0.01 A", "Stopka 3", "#666", "NIEFISKALNY"})
        EXPECT_NE(roll.find(text), std::string::npos) << text << "\n" << roll;
}

TEST(VirtualPrinterErrors, FailedCommandSetsItsNumberAndClearsTheCorrectBit)
{
    // Each row breaks one rule. The clock request with five parameters instead of six gives 3,
    // seven rates announced with six values give 11, and a header line of 41 characters is one
    // over the limit. Error 0 is a real error, the unknown command; no error is -1.
    struct Row {
        const char* what;
        std::string wire;
        int error;
        bool fiscal = false;
    } rows[] = {
        {"bad checksum", "\x1BP1;9;5;17#r00\x1B\\", 2},
        {"checksum missing", PlainFrame("0$c"), 2},
        {"unknown command", CheckedFrame("0#q"), 0},
        {"parameter count", CheckedFrame("9;5;17;14;3$c"), 3},
        {"bad clock data", CheckedFrame("9;13;17;14;3;0$c"), 4},
        {"PTU values", CheckedFrame("7;0;0;0;0;0;0;0$p23.00/8.00/5.00/0.00/0.00/0.00/"), 11},
        {"two exempt rates", CheckedFrame("7;2;2;0;0;0;0;0$p0.00/0.00/5.00/0.00/0.00/0.00/0.00/"), 11},
        {"header too long", CheckedFrame("0$f" + std::string(41, 'X') + "\r\xFF"), 12},
        {"header empty", CheckedFrame("0$f \r\xFF"), 12},
        {"already fiscal", CheckedFrame("1$fNIP 123-45-67-890\xFF"), 13, true},
        {"NIP format", CheckedFrame("1$fNIP 123-45-67-89\xFF"), 14},
        {"line without transaction", CheckedFrame("1$lChleb\r1\rA/1.00/1.00/"), 21},
        {"end without transaction", CheckedFrame("1;0;0;0$e1\r1.00/1.00/"), 29},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        PrinterOptions o;
        o.fiscal = r.fiscal;
        // With error frames on, the printer reports a refusal unasked; the expected output below
        // is that frame.
        o.errorFrames = true;
        VirtualPrinter p(o);
        // The command is carried out as soon as it is fed in, so the error can be read at once.
        // Only the output has to wait for its time on the wire.
        p.input(r.wire, 0);
        EXPECT_EQ(p.lastError(), r.error);
        EXPECT_EQ(p.enqStatus() & 0x04, 0);
        EXPECT_EQ(p.takeOutput(1000), "\x1BP1#E" + std::to_string(r.error) + "\x1B\\");
        // A second way to learn of the error: the byte sent for ENQ must agree with enqStatus()
        // read directly.
        p.input("\x05", 1000);
        EXPECT_EQ(static_cast<std::uint8_t>(p.takeOutput(2000).back()), p.enqStatus());
    }
}

TEST(VirtualPrinterErrors, ReceiptChecksInOrder)
{
    struct Row {
        const char* what;
        // The errors follow the fields: name 16, quantity 17, rate 18, price 19. The last row
        // fails with 20 because 2 x 1.50 is 3.00 and not 2.00. Blocked goods share 18 with an
        // inactive rate.
        std::string line;
        int error;
    } rows[] = {
        {"empty name", "1$l\r1\rA/1.00/1.00/", 16},
        {"bad quantity", "1$lChleb\rx\rA/1.00/1.00/", 17},
        {"inactive rate", "1$lChleb\r1\rE/1.00/1.00/", 18},
        {"blocked goods", "1$lCukier\r1\rB/1.00/1.00/", 18},
        {"bad price", "1$lChleb\r1\rA/abc/1.00/", 19},
        {"quantity x price differs from gross", "1$lChleb\r2\rA/1.50/2.00/", 20},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        VirtualPrinter p;
        // A line outside a receipt would fail with 21 before its fields were looked at, so the
        // receipt is opened first.
        p.input(CheckedFrame("0$h"), 0);
        ASSERT_TRUE(p.inTransaction());
        p.input(CheckedFrame(r.line), 0);
        EXPECT_EQ(p.lastError(), r.error);
        // The mask 0x05 covers the bits for a correct command and a correct transaction. 0x02 &
        // 0x05 is 0, so both must be clear, and the open-transaction bit is left out of the check.
        EXPECT_EQ(p.enqStatus() & 0x05, 0x02 & 0x05); // command and transaction bits clear
    }
}

TEST(VirtualPrinterFiscal, FiscalizationThenSecondDailyReportOfTheSameDate)
{
    Bench b;
    b.clock.setLocalBase({2009, 5, 17, 14, 3, 9, 0});
    EXPECT_TRUE(b.drukarka.DailyReport(1, b.drukarka.DateParams("2009-05-17")));
    b.clock.sleepMs(50);
    EXPECT_EQ(b.enq(), 0x65);
    EXPECT_TRUE(b.sim().fiscalMemory().empty()); // training reports are not stored
    EXPECT_TRUE(b.drukarka.SetNip('1', "123-45-67-890"));
    b.clock.sleepMs(50);
    // 0x65 became 0x6D: fiscalization adds only the bit 0x08.
    EXPECT_EQ(b.enq(), 0x6D);
    EXPECT_EQ(b.sim().nip(), "123-45-67-890");
    EXPECT_STREQ(b.drukarka.ReadStatus(23, 6), "-1;-1;-1;-1;-1;-1;zw;"); // rates lost at fiscalization
    const double rates[7] = {23, 8, 5, 0, -1, -1, -2};
    EXPECT_TRUE(b.drukarka.SetVatRates(rates));
    b.clock.sleepMs(50);
    EXPECT_STREQ(b.drukarka.ReadStatus(23, 6), "23.00;8.00;5.00;0.00;-1;-1;zw;");
    // The loss of the rates at fiscalization was not counted, so this is the first change.
    EXPECT_EQ(b.sim().rateChanges(), 1);
    b.send("1;9;5;17#r");
    ASSERT_EQ(b.sim().fiscalMemory().size(), 1u);
    // The same date again: error 36, and the fiscal memory keeps its single entry. The first
    // report passed because the earlier one for this date was made in training mode.
    b.send("1;9;5;17#r");
    EXPECT_EQ(b.sim().lastError(), 36);
    EXPECT_EQ(b.sim().fiscalMemory().size(), 1u);
    EXPECT_NE(b.sim().paperRollText().find("RAPORT DOBOWY FISKALNY"), std::string::npos);
}

TEST(VirtualPrinterFiscal, VatFormAndProcedureDigitFollowTheModel)
{
    const double rates[7] = {23, 8, 5, 0, -2, -1, -1};
    {
        SCOPED_TRACE("new form printer, tool sends the new form after Identify");
        Bench b(with(Model::Qx7, 3));
        // Without this call the client would not know the model, and SetVatRates chooses the form
        // of its request from it.
        b.drukarka.Identify(1);
        EXPECT_TRUE(b.drukarka.SetVatRates(rates));
        b.clock.sleepMs(50);
        EXPECT_EQ(b.sim().lastError(), -1);
        EXPECT_EQ(b.sim().rates()[4], -2);
        // In the old form the flags come first and the values after them: 0 is a rate, 1 inactive
        // and 2 exempt, so 2;1;1 stands for the -2, -1, -1 above. This printer refuses it with 3.
        b.send("7;0;0;0;0;2;1;1$p23.00/8.00/5.00/0.00/0.00/0.00/0.00/");
        EXPECT_EQ(b.sim().lastError(), 3); // old form refused
        b.send("1$fNIP 1234567890\xFF");
        EXPECT_EQ(b.sim().lastError(), 4); // older procedure on a newer printer
        b.send("2$fNIP 1234567890\xFF");
        EXPECT_TRUE(b.sim().fiscal());
    }
    {
        SCOPED_TRACE("same rates again change nothing");
        Bench b;
        const int before = b.sim().rateChanges();
        // These are the rates a new printer starts with. The request still counts as correct,
        // which the bit 0x04 shows.
        const double same[7] = {23, 8, 5, 0, -1, -1, -2};
        EXPECT_TRUE(b.drukarka.SetVatRates(same));
        b.clock.sleepMs(50);
        EXPECT_EQ(b.sim().rateChanges(), before);
        EXPECT_EQ(b.enq() & 0x04, 0x04);
    }
}

TEST(VirtualPrinterHeader, HeaderLinesKeepTheirAttributes)
{
    Bench b;
    // The literal is split after \xA3 because a and d are hexadecimal digits and would otherwise
    // be read as part of the escape.
    std::vector<HeaderLineType> h = {{"Sklep \xA3"
                                      "adny",
                                      3},
                                     {"ul. Kr\xF3tka 2", 2},
                                     {"NIP 123", 0}};
    EXPECT_TRUE(b.drukarka.SetHeader(h));
    b.clock.sleepMs(50);
    ASSERT_EQ(b.sim().header().size(), 3u);
    EXPECT_EQ(b.sim().header()[0].text, "Sklep Ładny");
    EXPECT_TRUE(b.sim().header()[0].doubleWidth);
    EXPECT_TRUE(b.sim().header()[0].centred);
    EXPECT_EQ(b.sim().header()[1].text, "ul. Krótka 2");
    EXPECT_FALSE(b.sim().header()[1].doubleWidth);
    EXPECT_FALSE(b.sim().header()[2].centred);
}

TEST(VirtualPrinterStatus, OneByteStatusesReportModeLineAndPaper)
{
    PrinterOptions o;
    o.fiscal = true;
    Bench b(o);
    EXPECT_EQ(b.enq(), 0x6D);
    // Without a fault DLE answers 0x74. Missing paper adds 0x02 and a mechanism error 0x01, and
    // the paper is put back before the second fault so that the bits are seen one at a time.
    EXPECT_EQ(static_cast<std::uint8_t>(b.drukarka.QueryDLE()), 0x74);
    b.sim().setPaperOut(true);
    EXPECT_EQ(static_cast<std::uint8_t>(b.drukarka.QueryDLE()), 0x76);
    b.sim().setPaperOut(false);
    b.sim().setMechanismError(true);
    EXPECT_EQ(static_cast<std::uint8_t>(b.drukarka.QueryDLE()), 0x75);
    // BEL brings no answer to check, so the printer's own counter shows that it arrived.
    b.drukarka.SendBEL();
    EXPECT_EQ(b.sim().bells(), 1);
}

TEST(VirtualPrinterLine, AnswersOnlyAtItsOwnSpeedAndAfterTheWireTime)
{
    PrinterOptions o;
    o.speed = 19200;
    {
        // The second argument is the speed of the client's side. With 9600 against 19200 the
        // queries come back as -1 and an empty string rather than as wrong data.
        Bench wrong(o, 9600);
        EXPECT_EQ(wrong.drukarka.QueryENQ(), -1);
        EXPECT_STREQ(wrong.drukarka.Identify(1), "");
    }
    {
        Bench right(o, 19200);
        EXPECT_STREQ(right.drukarka.Identify(1), "KORVEL STRADA");
    }
    // 10 bits a byte both ways: the request of 6 bytes arrives at its wire
    // time, the answer starts the turnaround after it and its 25 bytes follow
    // at their own wire time (26 ms at 9600 baud, 6.5 ms at 38400).
    for (int speed : {9600, 19200, 38400}) {
        SCOPED_TRACE(speed);
        PrinterOptions p;
        p.speed = speed;
        VirtualPrinter v(p);
        const std::string request = PlainFrame("#v");
        const std::string id = VirtualPrinter::identity(p);
        // Ten bits a byte in nanoseconds, rounded down: 1,041,666 at 9600 baud. The test must
        // round the same way as the printer, since the times below are compared exactly.
        const std::int64_t byte = 10'000'000'000 / speed; // ns
        const std::int64_t t0 = 5'000'000'000;
        v.inputNs(reinterpret_cast<const std::uint8_t*>(request.data()), request.size(), t0);
        // Nothing has crossed the wire yet at the moment of writing, so all six bytes are still
        // pending.
        EXPECT_EQ(v.pendingInput(t0 / 1'000'000), request.size());
        // Six bytes in, 300 microseconds of turnaround, then one byte out, because a byte counts
        // as received when it is complete. At 9600 baud that is 7,591,662 ns after t0.
        const std::int64_t first = t0 + 6 * byte + 300'000 + byte;
        const std::int64_t last = first + 24 * byte;
        EXPECT_EQ(v.nextOutputNs(t0), first);
        EXPECT_EQ(v.takeOutputNs(first - 1), "");
        // One nanosecond before the end, 24 of the 25 bytes are there. Taking them removes them,
        // so the next call returns just the last one.
        EXPECT_EQ(v.takeOutputNs(last - 1), id.substr(0, 24));
        EXPECT_EQ(v.takeOutputNs(last), id.substr(24));
        EXPECT_EQ(v.pendingInput(last / 1'000'000), 0u);
    }
}

TEST(VirtualPrinterLine, RequestsQueueOnTheWireAndAnswersBehindEachOther)
{
    PrinterOptions p; // 9600 baud
    p.turnaroundUs = 2000;
    VirtualPrinter v(p);
    const std::int64_t byte = 10'000'000'000 / 9600;
    const std::string id = VirtualPrinter::identity(p);
    const std::string twice = PlainFrame("#v") + "\x05";
    // Written at once: the frame's last byte arrives after 6 bytes, the ENQ
    // after 7; the ENQ status waits for the identity to finish.
    v.inputNs(reinterpret_cast<const std::uint8_t*>(twice.data()), twice.size(), 0);
    // A second write before the first is on the wire queues behind it.
    v.input(std::string("\x10"), 1);
    // The frame ends after six bytes and the turnaround of 2 ms follows: 6 x 1,041,666 + 2,000,000
    // = 8,249,996 ns. The ENQ arriving meanwhile does not delay it.
    const std::int64_t idStart = 6 * byte + 2'000'000;
    EXPECT_EQ(v.nextOutputNs(0), idStart + byte);
    EXPECT_EQ(v.takeOutputNs(idStart + 25 * byte), id);
    EXPECT_EQ(v.nextOutputNs(0), idStart + 26 * byte);         // ENQ status behind it
    EXPECT_EQ(v.takeOutputNs(idStart + 27 * byte).size(), 2u); // then DLE's
    // In milliseconds a byte is there from the millisecond it is complete.
    v.input(std::string("\x05"), 1000);
    // One byte in, the turnaround and one byte out make 1,004,083,332 ns. Rounded up that is 1005
    // ms, so nothing is available at 1004 and one byte is at 1005.
    const std::int64_t due = 1000 * 1'000'000 + byte + 2'000'000 + byte;
    EXPECT_EQ(v.nextOutputMs(1000), (due + 999'999) / 1'000'000);
    EXPECT_EQ(v.available(due / 1'000'000), 0u);
    EXPECT_EQ(v.available(due / 1'000'000 + 1), 1u);
}

TEST(VirtualPrinterLine, FaultProfilesBehaveAsNamed)
{
    auto make = [](Fault f) {
        PrinterOptions o;
        o.fault = f;
        // Set for every profile, though it is the slow one whose timing is checked against it.
        o.slowDelayMs = 700;
        return VirtualPrinter(o);
    };
    {
        SCOPED_TRACE("silent");
        VirtualPrinter p = make(Fault::Silent);
        p.input("\x05" + PlainFrame("#v"), 0);
        // Here -1 means that no output is scheduled at all, which is stronger than finding none at
        // a chosen moment.
        EXPECT_EQ(p.nextOutputMs(0), -1);
    }
    {
        SCOPED_TRACE("never quiet: bytes keep coming without a question");
        VirtualPrinter p = make(Fault::NeverQuiet);
        // Emptying the output at 0 makes each later call return just the bytes of its own 200 ms.
        p.takeOutput(0);
        for (std::int64_t t = 200; t <= 2000; t += 200)
            EXPECT_GT(p.takeOutput(t).size(), 0u) << t;
    }
    {
        SCOPED_TRACE("garbage: no status byte, no frame");
        VirtualPrinter p = make(Fault::Garbage);
        p.input("\x10\x05", 0);
        const std::string out = p.takeOutput(1000);
        ASSERT_FALSE(out.empty());
        for (char c : out) {
            // A status byte has 011 as its top bits, and a frame opens with ESC. Ruling out both
            // means a client cannot take this output for either kind of answer.
            EXPECT_NE(static_cast<std::uint8_t>(c) & 0xE0, 0x60);
            EXPECT_NE(c, '\x1B');
        }
    }
    {
        SCOPED_TRACE("slow");
        VirtualPrinter p = make(Fault::Slow);
        p.input("\x05", 0);
        // The delay of 700 ms plus two bytes of wire time, about 2 ms at 9600 baud, ends between
        // the two moments tested.
        EXPECT_EQ(p.takeOutput(650), "");
        EXPECT_EQ(p.takeOutput(710).size(), 1u);
    }
    {
        SCOPED_TRACE("hang-up in the middle of an answer");
        VirtualPrinter p = make(Fault::HangUp);
        p.input("\x05", 0);
        EXPECT_EQ(p.takeOutput(100).size(), 1u); // one-byte answers still come
        p.input(PlainFrame("#v"), 100);
        const std::string part = p.takeOutput(1000);
        EXPECT_EQ(part.size(), VirtualPrinter::identity(PrinterOptions{}).size() / 2);
        EXPECT_TRUE(p.hungUp(1000));
        // Before the identity request an ENQ was still answered; after the hang-up even that
        // brings nothing.
        p.input("\x05", 1000);
        EXPECT_EQ(p.takeOutput(2000), "");
    }
}

TEST(VirtualPrinterDevices, CopyDeviceAndLuminaAnswerOnlyTheirOwnQueries)
{
    PrinterOptions copy;
    copy.model = Model::CopyDevice;
    VirtualPrinter c(copy);
    // DLE, ENQ and the identity request, which the printers answer, must all pass in silence here.
    c.input("\x10\x05" + PlainFrame("#v"), 0);
    EXPECT_EQ(c.takeOutput(1000), "");
    c.input("\x10\x1A\x1BS", 1000);
    const std::string record = c.takeOutput(2000);
    EXPECT_NE(record.find("NUMER_UNIKATOWY"), std::string::npos);
    // The record ends with the byte 0x1A, which a reader can use to tell that it is complete.
    EXPECT_EQ(record.back(), '\x1A');

    PrinterOptions lum;
    lum.model = Model::Lumina;
    VirtualPrinter l(lum);
    // The first two bytes are the printers' DLE and ENQ; the answer collected below is for the
    // request that follows them.
    l.input("\x10\x05\x1BP0^91\x1B\\", 0);
    const std::string id = l.takeOutput(1000);
    EXPECT_GT(id.size(), 30u);
    EXPECT_LT(id.size(), 100u);
    EXPECT_NE(id.substr(0, 20).find("LUMINA"), std::string::npos);
}

TEST(VirtualPrinterSequence, HandshakeAcceptsGoodFramesAndStopsAtABadOne)
{
    Bench b;
    iBuffer good(CheckedFrame("0$h") + CheckedFrame("0$e"));
    EXPECT_TRUE(b.drukarka.SendSequence(good, 1));
    // The checksum ZZ cannot be valid. Error 2 must still be the last error afterwards, which
    // shows that the good frame behind it was not carried out: it would have replaced the number.
    iBuffer bad(std::string("\x1BP0$hZZ\x1B\\") + CheckedFrame("0$e"));
    EXPECT_FALSE(b.drukarka.SendSequence(bad, 1));
    EXPECT_EQ(b.sim().lastError(), 2);
}

TEST(VirtualPrinterRoll, ReportsAndGoodsListsGoOnTheRollInOrder)
{
    PrinterOptions o;
    o.model = Model::Rz410;
    o.fiscal = true;
    Bench b(o);
    b.clock.setLocalBase({2009, 5, 17, 14, 3, 9, 0});
    b.send("1;9;5;17#r");
    // A range from 2009-05-01 to 2009-05-31, which takes in the daily report made just before it.
    b.send("9;5;1;9;5;31;0#o");
    EXPECT_TRUE(b.drukarka.GoodsPrint(2));
    b.clock.sleepMs(50);
    const std::string roll = b.sim().paperRollText();
    const auto daily = roll.find("RAPORT DOBOWY FISKALNY");
    const auto periodic = roll.find("RAPORT OKRESOWY");
    const auto blocked = roll.find("TOWARY ZABLOKOWANE");
    ASSERT_NE(daily, std::string::npos);
    ASSERT_NE(periodic, std::string::npos);
    ASSERT_NE(blocked, std::string::npos);
    // Positions in the roll text stand for the order of printing, so later documents must be found
    // further on.
    EXPECT_LT(daily, periodic);
    EXPECT_LT(periodic, blocked);
    EXPECT_NE(roll.find("Raport nr 1 2009-05-17"), std::string::npos);
    EXPECT_NE(roll.find("Cukier"), std::string::npos);
    // The search starts at the heading of the blocked goods, so it judges that list and not what
    // was printed earlier.
    EXPECT_EQ(roll.find("Chleb", blocked), std::string::npos); // not blocked
}

TEST(VirtualPrinterRobustness, ArbitraryBytesNeverStopItAnswering)
{
    // Frames of random commands and bytes, seeded: the printer must survive
    // them and still answer a plain ENQ afterwards.
    const char* pieces[] = {"\x1BP", "\x1B\\", "#c", "#v", "#s", "#r",    "#o",   "#b",        "&c", "$h",
                            "$l",    "$e",     "$f", "$p", "$c", "NIP ",  ";",    "/",         "\r", "\xFF",
                            "\x0E",  "\x14",   "1",  "0",  "99", "12.50", "\x18", "\x1A\x1BS", "A"};
    // A fixed seed makes a failure repeatable. The generator runs on through the models, so a
    // change to their list or order changes the bytes that later ones receive.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short cycle, so the lowest eight are
        // dropped. Unsigned arithmetic makes the overflow above well defined.
        return seed >> 8;
    };
    for (Model m : {Model::Strada, Model::Qx7, Model::Rz410, Model::CopyDevice, Model::Lumina}) {
        PrinterOptions o;
        o.model = m;
        VirtualPrinter p(o);
        std::int64_t t = 0;
        for (int i = 0; i < 3000; ++i) {
            std::string bytes;
            const int n = 1 + static_cast<int>(next() % 12);
            for (int k = 0; k < n; ++k) {
                // About one in four pieces is a random byte. The rest are fragments of real
                // requests, which get past the framing and into the command handling more often
                // than noise would.
                if (next() % 4 == 0)
                    bytes += static_cast<char>(next() & 0xFF);
                else
                    bytes += pieces[next() % (sizeof pieces / sizeof pieces[0])];
            }
            p.input(bytes, t);
            t += 5;
            p.takeOutput(t);
        }
        p.input("\x1B\\\x18", t); // end whatever frame was open
        // Input comes every 5 ms, often faster than the wire carries it, so requests and answers
        // pile up. An hour of virtual time drains them, and the last output then belongs to the
        // final ENQ alone.
        t += 3'600'000;           // let every queued answer go out
        p.takeOutput(t);
        p.input("\x05", t);
        const std::string out = p.takeOutput(t + 1000);
        if (m == Model::CopyDevice || m == Model::Lumina)
            EXPECT_EQ(out, "");
        else
            EXPECT_EQ(out, std::string(1, static_cast<char>(p.enqStatus())));
    }
}
