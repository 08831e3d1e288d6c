// The goods database commands of the virtual printer: the query session of
// most models and the two print commands of QX-7LT and RZ410.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SimBench.h"

using korvel::sim::Model;
using korvel::sim::PrinterOptions;
using korvel::sim::VirtualPrinter;
using korvel::test::CheckedFrame;
using korvel::test::SimBench;
using korvel::test::with;

namespace {

using Lines = std::vector<std::string>;

// The lines of a document between its title and its footer.
Lines body(const korvel::sim::PrintedDocument& d)
{
    // The title is searched for as part of a line, since the printed line may carry more than the
    // title text.
    auto title = std::find_if(d.lines.begin(), d.lines.end(),
                              [&](const std::string& l) { return l.find(d.title) != std::string::npos; });
    // The search starts at the title, so a NIEFISKALNY line above it is not taken for the footer.
    // Without a footer the body runs to the end of the document.
    auto footer = std::find_if(title, d.lines.end(), [](const std::string& l) {
        return l.find("NIEFISKALNY") != std::string::npos;
    });
    // This has to come before the return below: with no title found, title + 1 would point past
    // the end.
    if (title == d.lines.end())
        return {};
    return Lines(title + 1, footer);
}

} // namespace

TEST(SimGoods, QuerySessionPrintsOneDocumentFromStartToEnd)
{
    PrinterOptions o;
    // The database holds the name in UTF-8, while the query below sends it in CP1250 with Ż as AF.
    // The match, and the UTF-8 line in the printed body, show that the name is converted on the
    // way.
    o.goods.push_back({"Żurek", 'B', false});
    SimBench b(o);
    // The first argument selects the step: 0 opens the session, 1 asks about one article and 2
    // closes it.
    ASSERT_TRUE(b.drukarka.GoodsQuery(0, "", 'A'));
    b.clock.sleepMs(50);
    EXPECT_TRUE(b.sim().goodsSession());
    EXPECT_TRUE(b.sim().documents().empty());

    const std::string tooLong(41, 'x');
    // The letter Z asks without a fixed rate: Cukier is found under PTU B, and the missing
    // Nieznany is printed with no rate. With a real letter the rate has to fit too, so Mleko under
    // A is reported as not in the database. An empty name and one of 41 characters give error 16,
    // and the letter H gives 18.
    struct Query {
        const char* name; // CP1250
        char letter;
        int error; // -1: answered on the roll
    } queries[] = {
        {"Chleb", 'D', -1},    {"Cukier", 'Z', -1}, {"Mleko", 'A', -1}, {"\xAFurek", 'B', -1},
        {"Nieznany", 'Z', -1}, {"", 'A', 16},       {"Chleb", 'H', 18}, {tooLong.c_str(), 'A', 16},
    };
    for (const auto& q : queries) {
        SCOPED_TRACE(q.name);
        ASSERT_TRUE(b.drukarka.GoodsQuery(1, q.name, q.letter));
        // The virtual clock has to move on before the result is read, so that the printer has
        // taken the frame.
        b.clock.sleepMs(50);
        EXPECT_EQ(b.sim().lastError(), q.error);
    }
    EXPECT_TRUE(b.sim().documents().empty()); // still printing
    ASSERT_TRUE(b.drukarka.GoodsQuery(2, "", 'A'));
    b.clock.sleepMs(50);
    EXPECT_FALSE(b.sim().goodsSession());
    ASSERT_EQ(b.sim().documentTitles(), std::vector<std::string>{"ZAPYTANIE O TOWAR"});
    // Eight queries were sent and three refused, so the total is 5; refused queries leave no line
    // on the page.
    EXPECT_EQ(body(b.sim().documents()[0]), (Lines{
                                                "Chleb PTU D                      AKTYWNY",
                                                "Cukier PTU B                 ZABLOKOWANY",
                                                "Mleko PTU A - brak w bazie",
                                                "Żurek PTU B                      AKTYWNY",
                                                "Nieznany - brak w bazie",
                                                "Liczba zapytań                         5",
                                            }));
    // An end without a session, and an end without queries, print nothing.
    ASSERT_TRUE(b.drukarka.GoodsQuery(2, "", 'A'));
    // Opened and closed with no query in between, so the document count below stays at 1.
    ASSERT_TRUE(b.drukarka.GoodsQuery(0, "", 'A'));
    ASSERT_TRUE(b.drukarka.GoodsQuery(2, "", 'A'));
    b.clock.sleepMs(50);
    EXPECT_EQ(b.sim().documents().size(), 1u);
}

TEST(SimGoods, QueryOutsideASessionAndOtherDocumentsInsideOne)
{
    SimBench b;
    // A query without a session is answered by a complete document of its own, with no total line.
    ASSERT_TRUE(b.drukarka.GoodsQuery(1, "Chleb", 'D'));
    b.clock.sleepMs(50);
    ASSERT_EQ(b.sim().documentTitles(), std::vector<std::string>{"ZAPYTANIE O TOWAR"});
    EXPECT_EQ(body(b.sim().documents()[0]), Lines{"Chleb PTU D                      AKTYWNY"});

    // A report in the middle of a session ends the session's page; the next
    // query starts a new one.
    b.send("0#b");
    b.send("1#bMleko\rC/");
    b.send("0#r");
    b.send("1#bChleb\rZ/");
    b.send("2#b");
    // The first title is the lone query from above. The Mleko page is closed by the report, so it
    // comes before it, and the Chleb query after the report opens the last page, which 2#b closes.
    EXPECT_EQ(b.sim().documentTitles(), (std::vector<std::string>{"ZAPYTANIE O TOWAR", "ZAPYTANIE O TOWAR",
                                                                  "RAPORT DOBOWY", "ZAPYTANIE O TOWAR"}));
    // A goods query start inside a receipt is refused.
    b.send("0$h");
    b.send("0#b");
    // Error 95 comes from the receipt opened by 0$h just before, as the same 0#b was accepted
    // earlier in this test.
    EXPECT_EQ(b.sim().lastError(), 95);
}

TEST(SimGoods, PrintCommandsOnlyOnQx7LtAndRz410)
{
    for (Model m : {Model::Qx7Lt, Model::Rz410}) {
        SCOPED_TRACE(VirtualPrinter::modelName(m));
        SimBench b(with(m));
        ASSERT_TRUE(b.drukarka.GoodsQuery(0, "", 'A'));
        b.clock.sleepMs(50);
        EXPECT_EQ(b.sim().lastError(), 0); // no query commands on these models
        // Argument 1 prints the whole database and 2 the blocked articles alone, which is why the
        // second document lists just Cukier with a total of 1.
        ASSERT_TRUE(b.drukarka.GoodsPrint(1));
        b.clock.sleepMs(50);
        ASSERT_TRUE(b.drukarka.GoodsPrint(2));
        b.clock.sleepMs(50);
        ASSERT_EQ(b.sim().documentTitles(),
                  (std::vector<std::string>{"BAZA TOWAROWA", "TOWARY ZABLOKOWANE"}));
        EXPECT_EQ(body(b.sim().documents()[0]), (Lines{
                                                    "Chleb                              PTU D",
                                                    "Mleko                              PTU C",
                                                    "Cukier                             PTU B",
                                                    "Towar testowy 1gr                  PTU A",
                                                    "Liczba towarów                         4",
                                                }));
        EXPECT_EQ(body(b.sim().documents()[1]), (Lines{
                                                    "Cukier                             PTU B",
                                                    "Liczba towarów                         1",
                                                }));
        b.send("3&c");
        // A selector other than the two lists is refused with error 4. This is checked before the
        // receipt is opened, because from then on the print command itself is refused with 95.
        EXPECT_EQ(b.sim().lastError(), 4);
        b.send("0$h");
        b.send("1&c");
        EXPECT_EQ(b.sim().lastError(), 95);
    }
    // A printer with default options ignores the print command: no document, and no error either.
    SimBench other;
    ASSERT_TRUE(other.drukarka.GoodsPrint(1));
    other.clock.sleepMs(50);
    EXPECT_EQ(other.sim().lastError(), 0);
    EXPECT_TRUE(other.sim().documents().empty());
}

// Sells an article that is not in the starting database, with a receipt written as raw frames:
// opening, one line for Kawa at PTU A, and the closing with its total. The receipt has to be
// closed before the list is requested, since printing the list inside a receipt is refused.
TEST(SimGoods, GoodsSoldOnAReceiptJoinTheDatabase)
{
    SimBench b(with(Model::Rz410));
    b.send("0$h");
    b.send("1$lKawa\r1\rA/9.99/9.99/");
    b.send("1;0;0;0$e1\r9.99/9.99/");
    ASSERT_TRUE(b.drukarka.GoodsPrint(1));
    b.clock.sleepMs(50);
    // The list was requested last, so it is the last document, behind the receipt.
    const auto lines = body(b.sim().documents().back());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Kawa                               PTU A"), lines.end());
}

// Talks to the virtual printer directly, passing the time by hand. A session that is accepted step
// by step must leave the output empty even with error frames switched on.
TEST(SimGoods, OnlyRefusalsAnswerWithErrorFrames)
{
    PrinterOptions o;
    o.errorFrames = true;
    VirtualPrinter p(o);
    std::int64_t t = 0;
    for (const char* payload : {"0#b", "1#bChleb\rD/", "2#b"}) {
        p.input(CheckedFrame(payload), t);
        // One second between frames leaves time for a reply to become due, so the empty output is
        // not merely a reply read too early.
        t += 1000;
        EXPECT_EQ(p.takeOutput(t), "") << payload;
    }
    p.input(CheckedFrame("1#b\rA/"), t);
    // An empty name is refused with code 16, sent as an unrequested frame between ESC P and ESC \.
    EXPECT_EQ(p.takeOutput(t + 1000), "\x1BP1#E16\x1B\\");
}
