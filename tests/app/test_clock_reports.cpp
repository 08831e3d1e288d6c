// The printer clock, the daily and periodic reports and the test receipt
// against the virtual printer.
#include <gtest/gtest.h>

#include "ServiceFixture.h"
#include "app/ClockService.h"
#include "app/DateDialog.h"
#include "app/DateTexts.h"
#include "app/Reports.h"

using namespace korvel::test;

namespace {

// The date dialog as a plain double: the accept callback is called by hand.
struct DialogDouble : DateDialog {
    // Open sets it, and only a save whose callback returns true clears it again.
    bool shown = false;
    std::string prompt;
    bool dateOnly = false;
    // Holds the callback set last, so one open dialog can pass from one question to the next.
    DateAcceptFunction accept;
    int opened = 0;

    bool IsShown() const override { return shown; }
    void SetPrompt(const std::string& p) override { prompt = p; }
    void SetDateOnly(bool d) override { dateOnly = d; }
    void SetOnAccept(DateAcceptFunction a) override { accept = std::move(a); }
    void Open() override
    {
        shown = true;
        ++opened;
    }
    // "Zapisz" with the text: the dialog closes when the callback says so.
    bool save(const std::string& text)
    {
        // Calls a copy, because a callback that sets its successor through SetOnAccept would
        // otherwise overwrite the function object while it is still running.
        DateAcceptFunction call = accept;
        const bool close = call(text);
        // False keeps the dialog open, as after the first date of a periodic report, and the test
        // can then save a second text.
        if (close)
            shown = false;
        return close;
    }
};

} // namespace

// Gives the suite its own name; each test still gets a fresh clock, port, printer and window.
struct ClockAndReports : ServiceFixture {};

TEST_F(ClockAndReports, ReadingTheClockFillsThePrinterDate)
{
    connect();
    // Connecting has already filled this field, so it is emptied to prove that the read below
    // fills it.
    window.fields.setFieldText("ECzasDrukarki", "");
    ReadPrinterClock(context());
    EXPECT_EQ(sent(), "\x1bP0#c\x1b\\");
    EXPECT_EQ(window.fields.fieldText("ECzasDrukarki"), "2009-05-17 14:03");
    // The procedure must leave the port closed and no exchange pending, or the next procedure
    // would start from a half-finished state.
    EXPECT_FALSE(window.printer.Port().IsOpen());
    EXPECT_FALSE(window.printer.InExchange());
}

TEST_F(ClockAndReports, ClockFromTheDialogText)
{
    connect();
    DialogDouble dialog;
    ProgramClock(context(), dialog);
    EXPECT_EQ(dialog.prompt, "Wpisz datę i czas drukarki.");
    EXPECT_FALSE(dialog.dateOnly);
    EXPECT_TRUE(dialog.shown);
    // While the dialog is shown a second request is ignored.
    dialog.prompt = "inny";
    ProgramClock(context(), dialog);
    EXPECT_EQ(dialog.prompt, "inny");
    EXPECT_EQ(dialog.opened, 1);

    EXPECT_TRUE(dialog.save("2009-05-17 16:45:00"));
    // The clock request takes the year as 9 for 2009, without a leading zero, unlike the report
    // frames, which write 09;05;17.
    EXPECT_EQ(sent(), CheckedFrame("9;5;17;16;45;0$c"));
    // The printer's own time shows that the frame was accepted and not merely written to the port.
    EXPECT_EQ(sim->printerTime().hour, 16);
    EXPECT_EQ(sim->printerTime().minute, 45);
}

TEST_F(ClockAndReports, ClockTextsThatSendNothing)
{
    connect();
    // An emptied field closes the dialog and sends nothing.
    EXPECT_TRUE(AcceptClockText(context(), ""));
    // A lone "7" is treated like the empty text: the dialog closes without a frame or a message.
    EXPECT_TRUE(AcceptClockText(context(), "7"));
    EXPECT_TRUE(window.dialogs.prompts().empty());
    // Out of range: nothing is sent, a message says so, and the dialog closes all the same.
    for (const char* text : {"2009-13-01 10:00", "2009-05-17 24:00", "2100-01-01 10:00", "1899-01-01"}) {
        // The texts fail on month 13, hour 24, and the years 2100 and 1899; true means only that
        // the dialog closes, not that the clock was set.
        EXPECT_TRUE(AcceptClockText(context(), text)) << text;
    }
    EXPECT_EQ(sent(), "");
    EXPECT_FALSE(window.printer.Port().IsOpen());
    // One message for each of the four texts in the loop, so the empty text and "7" added none.
    ASSERT_EQ(messages().size(), 4u);
    EXPECT_EQ(messages()[0], InvalidDateTimeMessage("2009-13-01 10:00"));
    // The command line's check refuses such a text as well.
    EXPECT_FALSE(SendClockText(context(), "2009-13-01 10:00"));
    EXPECT_EQ(sent(), "");
    // Six plain numbers, no day-first swap: 17.05.2009 is year 17, month 5, day 2009.
    EXPECT_FALSE(ClockTextInRange("17.05.2009 10:00"));
    // Second 60 passes the check, although hour 24 was refused above.
    EXPECT_TRUE(ClockTextInRange("1999-12-31 23:59:60"));
}

TEST_F(ClockAndReports, ComputerClockToThePrinter)
{
    connect();
    clock.setLocalBase({2009, 5, 17, 14, 3, 9, 42});
    EXPECT_TRUE(WriteSystemClock(context()));
    const std::vector<std::string> frames = FramesIn(sent());
    ASSERT_EQ(frames.size(), 1u);
    // The pattern fixes the date and hour 14 but leaves minute and second open, so virtual time
    // that passes during the exchange cannot break the test.
    EXPECT_TRUE(IsClockFrame(frames[0])) << frames[0];
    EXPECT_FALSE(window.printer.Port().IsOpen());
    // The port that does not open: the request did not go out.
    window.printer.SetPort("com9", 9600);
    // Only com3 was added to the fake ports, so opening com9 fails and the result is false.
    EXPECT_FALSE(WriteSystemClock(context()));
}

TEST_F(ClockAndReports, DailyReportDateCheck)
{
    connect();
    // The report goes out only when the field holds a date with a time and its day is the
    // computer's day. "2009-05-17" without a time counts as no date, and a printer date that is
    // behind or ahead is refused alike.
    struct Case {
        const char* printerDate;
        const char* message; // nullptr: the report is sent
    };
    const Case cases[] = {
        {"", kNoPrinterDateMessage},
        {"Brak", kNoPrinterDateMessage},
        {"2009-05-17", kNoPrinterDateMessage},
        {"1980-01-01 00:00", "Data systemowa różna od daty w drukarce."},
        {"2009-05-18 14:03", "Data systemowa różna od daty w drukarce."},
        {"2009-05-17 14:03", nullptr},
    };
    for (const Case& c : cases) {
        // Messages pile up in the double, so they are cleared for the count of one below to belong
        // to this case.
        window.dialogs.clear();
        window.fields.setFieldText("ECzasDrukarki", c.printerDate);
        EXPECT_EQ(DailyReportWithDateCheck(context()), c.message == nullptr) << c.printerDate;
        if (c.message) {
            // Reading the sent bytes also moves the mark, so the next case sees only its own
            // bytes.
            EXPECT_EQ(sent(), "") << c.printerDate;
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_EQ(messages()[0], c.message);
        } else {
            EXPECT_EQ(sent(), CheckedFrame("1;09;05;17#r"));
            EXPECT_TRUE(messages().empty());
        }
    }
    EXPECT_NE(sim->paperRollText().find("RAPORT DOBOWY"), std::string::npos);
}

TEST_F(ClockAndReports, ClockReadBeforeMidnightBlocksTheReportAfterIt)
{
    // The base is set before connecting, because connecting reads the printer's clock into the
    // field.
    clock.setLocalBase({2009, 5, 17, 23, 59, 0, 0});
    connect();
    EXPECT_EQ(window.fields.fieldText("ECzasDrukarki"), "2009-05-17 23:59");
    // Two minutes take 23:59 to 00:01 of 18 May, while the field still holds the text read on the
    // 17th.
    clock.sleepMs(120000);
    EXPECT_FALSE(DailyReportWithDateCheck(context()));
    EXPECT_EQ(sent(), "");
    ReadPrinterClock(context());
    // Drops the bytes of the clock request, so that the last check sees the report frame alone.
    sent();
    EXPECT_TRUE(DailyReportWithDateCheck(context()));
    EXPECT_EQ(sent(), CheckedFrame("1;09;05;18#r"));
}

TEST_F(ClockAndReports, PeriodicReportBetweenTwoDates)
{
    connect();
    DialogDouble dialog;
    // The later save calls fill these two, so they must live as long as the dialog's callback can
    // run.
    std::string from, to;
    StartPeriodicReport(context(), dialog, from, to);
    EXPECT_EQ(dialog.prompt, "Podaj pierwszą datę do raportu okresowego.   ");
    EXPECT_TRUE(dialog.dateOnly);
    // The first date only moves the dialog to its second question; nothing is sent until both
    // dates are known.
    EXPECT_FALSE(dialog.save("2009-05-01"));
    EXPECT_EQ(from, "2009-05-01");
    EXPECT_EQ(dialog.prompt, "Podaj drugą datę do raportu okresowego.   ");
    EXPECT_EQ(sent(), "");
    EXPECT_TRUE(dialog.save("2009-05-17"));
    EXPECT_EQ(to, "2009-05-17");
    EXPECT_EQ(sent(), CheckedFrame("09;05;01;09;05;17;0#o"));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(sim->lastError(), -1);
}

TEST_F(ClockAndReports, PeriodicReportOrderAndEmptyTexts)
{
    connect();
    // A null second text means that the dialog must already close at the first step, so no second
    // save is made.
    struct Case {
        const char* first;
        const char* second;
        bool sent;
        bool message;
    };
    const Case cases[] = {
        {"2009-05-10", "2009-05-10", true, false}, // equal dates are sent
        {"2009-05-10", "2009-05-09", false, true}, // second before the first
        {"2009-05-10", "2010-01-01", true, false}, // text order is date order, year first
        {"", nullptr, false, false},               // emptied at the first step
        {"2009-05-10", "", false, false},          // emptied at the second step
    };
    for (const Case& c : cases) {
        // A new dialog and empty texts for each case, so that no callback, prompt or date carries
        // over.
        DialogDouble dialog;
        std::string from, to;
        window.dialogs.clear();
        StartPeriodicReport(context(), dialog, from, to);
        const bool closedAtFirst = dialog.save(c.first);
        if (c.second) {
            EXPECT_FALSE(closedAtFirst);
            EXPECT_TRUE(dialog.save(c.second)) << c.first << " " << c.second;
        } else {
            EXPECT_TRUE(closedAtFirst);
        }
        EXPECT_EQ(!sent().empty(), c.sent) << c.first;
        EXPECT_EQ(messages().size(), c.message ? 1u : 0u) << c.first;
        if (c.message) {
            EXPECT_EQ(messages()[0], "Druga data jest wcześniejsza od pierwszej.");
        }
    }
}

TEST_F(ClockAndReports, TestReceiptForOneGrosz)
{
    connect();
    EXPECT_TRUE(PrintTestReceipt(context()));
    // The three frames are compared as one string, which also checks their order and that no other
    // byte goes out between them.
    EXPECT_EQ(sent(), CheckedFrame("0$h") + CheckedFrame("1$lTowar testowy 1gr\r1\rA/0.01/0.01/") +
                          CheckedFrame("1;0;3;0$e666\rStopka 1\rStopka 2\rStopka 3\r0.01/0.01/"));
    const std::string roll = sim->paperRollText();
    for (const char* line : {"Towar testowy 1gr", "Stopka 1", "Stopka 3"})
        EXPECT_NE(roll.find(line), std::string::npos) << line << "\n" << roll;
    // If the printer had refused the closing frame, the receipt would still be open here.
    EXPECT_FALSE(sim->inTransaction());
    EXPECT_FALSE(window.printer.Port().IsOpen());
}
