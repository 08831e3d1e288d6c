/*
 * Reads a scripted printer into a window of named text fields and checks the texts, the result and
 * the requests sent. The steps run in a fixed order, from the identity through mode, rates and
 * totals to the clock. Once a step fails, the later ones send nothing and their fields get failure
 * texts. The result is 1 when all went well, otherwise minus the number of failed steps, except
 * that an empty port name gives -1 with no field touched.
 */
#include <gtest/gtest.h>

#include "FieldMap.h"
#include "ProbePeers.h"
#include "connection/Fiscalbiblio.h"

using namespace korvel::test;

namespace {

const std::string kIdentify = kFrameStart + "#v" + kFrameEnd;
const std::string kMode = kFrameStart + "0#s" + kFrameEnd;
// The rates step and the totals step send this same request, so it shows twice in the log.
const std::string kRates = kFrameStart + "23#s" + kFrameEnd;
const std::string kClock = kFrameStart + "0#c" + kFrameEnd;

// A status answer: N1..N6, date, seven rates (100 exempt, 101 inactive), N7,
// totals of the active rates, total G, the further amount and the unique number.
std::string statusAnswer(int mode)
{
    // The mode is the second value, N2, and 9;5;17 is 17 May 2009. One answer layout serves both
    // the mode and the rates request.
    return kFrameStart + "1#X0;" + std::to_string(mode) +
           ";0;0;0;0;9;5;17;23.00;8.00;5.00;0.00;100.00;101.00;101.00;3;10.00;20.00;30.00;40.00;50.00;0.00;"
           "KRV00012345" +
           kFrameEnd;
}

struct ReadoutFixture : ::testing::Test {
    VirtualClock clock;
    FakePorts ports{clock};
    ScriptedPeer printer;
    FieldMap window{FieldMap::readoutNames()};

    void SetUp() override { ports.add("com3", &printer); }
    void scriptAll(int mode = 1)
    {
        // The blanks before the slash must be cut: ETypDrukarki is expected as KORVEL STRADA.
        printer.on(kIdentify, kFrameStart + "1#RKORVEL STRADA  /2.01" + kFrameEnd);
        printer.on(kMode, statusAnswer(mode));
        printer.on(kRates, statusAnswer(mode));
        // Read back as 2009-05-17 14:03: the year counts from 2000 and single digits get a leading
        // zero.
        printer.on(kClock, kFrameStart + "1#C9;5;17;14;3" + kFrameEnd);
    }
    std::string f(const char* name) const { return window.fieldText(name); }
};

TEST_F(ReadoutFixture, FillsEveryField)
{
    scriptAll();
    EXPECT_EQ(ReadPrinterIntoWindow(window, "com3", 9600), 1);
    EXPECT_EQ(f("ETypDrukarki"), "KORVEL STRADA");
    EXPECT_EQ(f("EWersjaSoftu"), "2.01");
    EXPECT_EQ(f("EFiskalny"), "Tryb fiskalny.");
    // A rate of 100.00 is shown as zw and 101.00 as nakt; the other rates keep their text.
    const char* expected[] = {"23.00", "8.00", "5.00", "0.00", "zw", "nakt", "nakt"};
    for (int i = 0; i < 7; ++i) {
        const std::string field = std::string("EVat") + static_cast<char>('A' + i);
        EXPECT_EQ(f(field.c_str()), expected[i]) << field;
    }
    EXPECT_EQ(f("ENumerPF"), "KRV00012345");
    EXPECT_EQ(f("ECzasDrukarki"), "2009-05-17 14:03");
    // Port closed at the end.
    EXPECT_EQ(ports.events("com3").back().kind, LineEvent::Close);
}

TEST_F(ReadoutFixture, ModeTexts)
{
    const struct {
        std::string answer;
        const char* text;
        int result;
    } cases[] = {
        {statusAnswer(0), "Tryb szkoleniowy.", 1},
        {statusAnswer(1), "Tryb fiskalny.", 1},
        {statusAnswer(17), "Tryb fiskalny.", 1},    // further digits after the 1
        {statusAnswer(2), "Błąd komunikacji.", -5}, // mode and the four steps after it
    };
    for (const auto& c : cases) {
        ScriptedPeer p;
        p.on(kIdentify, kFrameStart + "1#RKORVEL STRADA/2.01" + kFrameEnd);
        p.on(kMode, c.answer);
        p.on(kRates, statusAnswer(1));
        p.on(kClock, kFrameStart + "1#C9;5;17;14;3" + kFrameEnd);
        ports.add("com4", &p);
        FieldMap w{FieldMap::readoutNames()};
        EXPECT_EQ(ReadPrinterIntoWindow(w, "com4", 9600), c.result) << c.text;
        EXPECT_EQ(w.fieldText("EFiskalny"), c.text);
        ports.add("com4", nullptr);
    }
}

TEST_F(ReadoutFixture, SilentPrinterCostsOneQueryAndFillsFailureTexts)
{
    EXPECT_EQ(ReadPrinterIntoWindow(window, "com3", 9600), -7);
    EXPECT_EQ(ports.written("com3"), kIdentify);
    EXPECT_EQ(f("ETypDrukarki"), "Nieokreślony");
    EXPECT_EQ(f("EWersjaSoftu"), "Nieokreślony");
    EXPECT_EQ(f("EFiskalny"), "Błąd komunikacji.");
    for (const char* vat : {"EVatA", "EVatB", "EVatC", "EVatD", "EVatE", "EVatF", "EVatG"}) {
        EXPECT_EQ(f(vat), "Błąd") << vat;
    }
    EXPECT_EQ(f("ENumerPF"), "Brak");
    EXPECT_EQ(f("ECzasDrukarki"), "Brak");
}

TEST_F(ReadoutFixture, FailedTotalsStopTheLaterQueries)
{
    printer.on(kIdentify, kFrameStart + "1#RKORVEL STRADA/2.01" + kFrameEnd);
    printer.on(kMode, statusAnswer(1));
    printer.on(kRates, statusAnswer(1), 0, 1); // the totals query goes unanswered
    printer.on(kClock, kFrameStart + "1#C9;5;17;14;3" + kFrameEnd);
    // Three steps fail from the totals on; the rates read before them stay in the window.
    EXPECT_EQ(ReadPrinterIntoWindow(window, "com3", 9600), -3);
    EXPECT_EQ(f("EVatA"), "23.00");
    EXPECT_EQ(f("ENumerPF"), "Brak");
    EXPECT_EQ(f("ECzasDrukarki"), "Brak");
    // The identity is asked twice, for type and version; the clock request never goes out although
    // its answer is scripted.
    EXPECT_EQ(ports.written("com3"), kIdentify + kIdentify + kMode + kRates + kRates);
}

TEST_F(ReadoutFixture, MissingFieldsSkipTheirQueries)
{
    scriptAll();
    FieldMap partial({"EVatA", "EVatB", "EVatC", "EVatD", "EVatE", "EVatF", "EVatG", "ECzasDrukarki"});
    EXPECT_EQ(ReadPrinterIntoWindow(partial, "com3", 9600), 1);
    // No identity or mode request is sent without a field for it, yet the rates request still goes
    // out twice.
    EXPECT_EQ(ports.written("com3"), kRates + kRates + kClock);
    EXPECT_EQ(partial.fieldText("EVatE"), "zw");
}

TEST_F(ReadoutFixture, EmptyNameAndClosedPort)
{
    EXPECT_EQ(ReadPrinterIntoWindow(window, "", 9600), -1);
    // Not even failure texts are written; this must be checked before the next call fills the same
    // window.
    EXPECT_TRUE(window.writes().empty());
    // A port that does not open makes every query fail.
    EXPECT_EQ(ReadPrinterIntoWindow(window, "com8", 9600), -7);
    EXPECT_EQ(f("ENumerPF"), "Brak");
}

} // namespace
