// The goods database requests against the in-process virtual printer on the
// fake line: the mode by model, the frames on the wire and the paper roll.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FakeLine.h"
#include "Frames.h"
#include "SimPeer.h"
#include "VirtualClock.h"
#include "goods/GoodsSession.h"
#include "link/Drukarka.h"

using korvel::GoodsMode;
using korvel::GoodsSession;
using korvel::sim::Model;
using korvel::test::FakePorts;
using korvel::test::LineEvent;
using korvel::test::SimPeer;
using korvel::test::VirtualClock;

namespace {

const char* const kPort = "com3";

// A printer of the given model on com3, identified by the printer object
// (which sets its model code) and with the port closed again, as the main
// window leaves it between operations.
struct Bench {
    explicit Bench(Model model) : peer(options(model))
    {
        ports.add(kPort, &peer);
        printer.SetPort(kPort, 9600);
        EXPECT_TRUE(printer.OpenPort());
        printer.Identify(1);
        printer.ClosePort();
        mark = ports.written(kPort).size();
    }
    static korvel::sim::PrinterOptions options(Model model)
    {
        korvel::sim::PrinterOptions o;
        o.model = model;
        return o;
    }
    // The bytes written since the last call, after the printer took them.
    std::string sent()
    {
        clock.sleepMs(50);
        const std::string all = ports.written(kPort);
        const std::string fresh = all.substr(mark);
        mark = all.size();
        return fresh;
    }
    bool open() const { return ports.isOpen(kPort); }
    std::string roll() { return peer.printer().paperRollText(); }

    VirtualClock clock;
    FakePorts ports{clock};
    SimPeer peer;
    DrukarkaClass printer;
    std::size_t mark = 0;
};

} // namespace

TEST(GoodsSession, ModeFollowsTheIdentifiedModel)
{
    struct Row {
        Model model;
        GoodsMode mode;
        std::string startBytes;
    } rows[] = {
        {Model::Kaptor, GoodsMode::Query, korvel::test::CheckedFrame("0#b")},
        {Model::Strada, GoodsMode::Query, korvel::test::CheckedFrame("0#b")},
        {Model::StradaEj, GoodsMode::Query, korvel::test::CheckedFrame("0#b")},
        {Model::Qx7, GoodsMode::Query, korvel::test::CheckedFrame("0#b")},
        {Model::Orbita, GoodsMode::Query, korvel::test::CheckedFrame("0#b")},
        {Model::Qx7Lt, GoodsMode::Print, ""},
        {Model::Rz410, GoodsMode::Print, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(korvel::sim::VirtualPrinter::modelName(r.model));
        Bench b(r.model);
        GoodsSession session(&b.printer);
        EXPECT_EQ(session.Begin(), r.mode);
        EXPECT_TRUE(b.open());
        EXPECT_EQ(b.sent(), r.startBytes);
    }
    EXPECT_EQ(korvel::GoodsModeFor(0), GoodsMode::Query);
}

TEST(GoodsSession, QueriesGoOutFramedByStartAndEnd)
{
    Bench b(Model::Strada);
    GoodsSession session(&b.printer);
    session.Begin();
    EXPECT_EQ(b.sent(), korvel::test::CheckedFrame("0#b"));

    // Without touching the rate box the letter is A; the name goes out in Mazovia.
    EXPECT_EQ(session.Letter(), 'A');
    EXPECT_TRUE(session.Query("Chleb"));
    EXPECT_EQ(b.sent(), korvel::test::CheckedFrame("1#bChleb\rA/"));
    EXPECT_TRUE(session.Query("M\xC4\x85ka")); // "Mąka": ą is 0x86 in Mazovia
    EXPECT_EQ(b.sent(), korvel::test::CheckedFrame("1#bM\x86ka\rA/"));

    session.SelectVat("Z");
    EXPECT_TRUE(session.Query("Cukier"));
    EXPECT_EQ(b.sent(), korvel::test::CheckedFrame("1#bCukier\rZ/"));
    session.SelectVat(""); // an empty box text keeps the letter
    session.SelectVat("D (5%)");
    EXPECT_TRUE(session.Query(""));
    EXPECT_EQ(b.sent(), korvel::test::CheckedFrame("1#b\rD/"));

    EXPECT_TRUE(session.End());
    EXPECT_EQ(b.sent(), korvel::test::CheckedFrame("2#b"));
    EXPECT_FALSE(b.open());
    const auto& events = b.ports.events(kPort);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back().kind, LineEvent::Close);

    // The printer printed the session on one document; the empty name it refused.
    const std::string roll = b.roll();
    const auto title = roll.find("ZAPYTANIE O TOWAR");
    ASSERT_NE(title, std::string::npos) << roll;
    EXPECT_EQ(roll.find("ZAPYTANIE O TOWAR", title + 1), std::string::npos) << roll;
    for (const char* line :
         {"Chleb PTU A - brak w bazie", "M\xC4\x85ka PTU A - brak w bazie",
          "Cukier PTU B                 ZABLOKOWANY", "Liczba zapyta\xC5\x84                         3"})
        EXPECT_NE(roll.find(line, title), std::string::npos) << line << "\n" << roll;
}

TEST(GoodsSession, EveryBeginStartsAgainWithLetterA)
{
    Bench b(Model::Qx7);
    GoodsSession session(&b.printer);
    session.Begin();
    session.SelectVat("C");
    EXPECT_EQ(session.Letter(), 'C');
    session.End();
    b.sent();
    session.Begin();
    EXPECT_EQ(session.Letter(), 'A');
    session.Query("Mleko");
    EXPECT_EQ(b.sent(), korvel::test::CheckedFrame("0#b") + korvel::test::CheckedFrame("1#bMleko\rA/"));
}

TEST(GoodsSession, PrintModelsPrintTheirDatabaseAndSendNoFrame)
{
    Bench b(Model::Rz410);
    GoodsSession session(&b.printer);
    session.Begin();
    EXPECT_EQ(b.sent(), "");
    EXPECT_TRUE(session.PrintWhole());
    EXPECT_EQ(b.sent(), korvel::test::CheckedFrame("1&c"));
    EXPECT_TRUE(session.PrintBlocked());
    EXPECT_EQ(b.sent(), korvel::test::CheckedFrame("2&c"));
    EXPECT_TRUE(session.End());
    EXPECT_EQ(b.sent(), "");
    EXPECT_FALSE(b.open());

    const std::string roll = b.roll();
    const auto whole = roll.find("BAZA TOWAROWA");
    const auto blocked = roll.find("TOWARY ZABLOKOWANE");
    ASSERT_NE(whole, std::string::npos) << roll;
    ASSERT_NE(blocked, std::string::npos) << roll;
    EXPECT_LT(whole, blocked);
    EXPECT_NE(roll.find("Mleko"), std::string::npos);
    EXPECT_EQ(roll.find("Mleko", blocked), std::string::npos); // not blocked
    EXPECT_NE(roll.find("Cukier", blocked), std::string::npos);
}

TEST(GoodsSession, NothingGoesOutDuringAnotherExchange)
{
    Bench b(Model::Strada);
    GoodsSession session(&b.printer);
    session.Begin();
    b.sent();

    b.printer.SetInExchange(true); // e.g. a status query waiting for its answer
    EXPECT_FALSE(session.Query("Chleb"));
    EXPECT_FALSE(session.PrintWhole());
    EXPECT_FALSE(session.End()); // the window stays, the port is left alone
    EXPECT_EQ(b.sent(), "");
    EXPECT_TRUE(b.open());
    b.printer.SetInExchange(false);

    EXPECT_TRUE(session.End());
    EXPECT_EQ(b.sent(), korvel::test::CheckedFrame("2#b"));
    EXPECT_FALSE(b.open());

    // A show during another exchange neither opens nor starts.
    b.printer.SetInExchange(true);
    EXPECT_EQ(session.Begin(), GoodsMode::Query);
    EXPECT_FALSE(b.open());
    EXPECT_EQ(b.sent(), "");
    b.printer.SetInExchange(false);
}

TEST(GoodsSession, APortClosedByAnotherOperationFailsQuietly)
{
    Bench b(Model::Strada);
    GoodsSession session(&b.printer);
    session.Begin();
    b.sent();
    b.printer.ClosePort(); // another operation of the main window ended
    EXPECT_FALSE(session.Query("Chleb"));
    EXPECT_TRUE(session.End());
    EXPECT_EQ(b.sent(), "");

    GoodsSession detached;
    EXPECT_EQ(detached.Begin(), GoodsMode::Query);
    EXPECT_FALSE(detached.Query("Chleb"));
    EXPECT_TRUE(detached.End());
}
