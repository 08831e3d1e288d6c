// What the service requests leave in the virtual printer: its state through
// the test API and the documents on its paper roll.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SimBench.h"

using korvel::sim::Model;
using korvel::sim::PrinterOptions;
using korvel::test::PrintTestReceipt;
using korvel::test::SimBench;
using korvel::test::with;

namespace {

using Titles = std::vector<std::string>;

// Looks for the text anywhere within a line, so callers can leave out padding, or include it to
// check the column layout as well.
bool hasLine(const korvel::sim::PrintedDocument& d, const std::string& text)
{
    return std::any_of(d.lines.begin(), d.lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

std::string joined(const korvel::sim::PrintedDocument& d)
{
    std::string s;
    for (const auto& l : d.lines)
        s += l + "\n";
    return s;
}

} // namespace

TEST(SimService, HeaderIsStoredPrintedWithItsMarksAndHeadsLaterDocuments)
{
    SimBench b;
    // The second field holds the attributes: 2 centres the line, 1 makes it double width, 3 does
    // both and 0 neither. The text is in a single-byte Polish encoding, which the printer turns
    // into UTF-8.
    const std::vector<HeaderLineType> header = {
        {"KORVEL", 3}, {"ul. D\xB3uga 5", 2}, {"Krak\xF3w", 1}, {"NIP 1", 0}};
    ASSERT_TRUE(b.drukarka.SetHeader(header));
    // The setters return once the request is sent; virtual time has to pass before its effect on
    // the printer is checked.
    b.clock.sleepMs(50);
    ASSERT_EQ(b.sim().header().size(), 4u);
    EXPECT_EQ(b.sim().header()[1].text, "ul. Długa 5");
    ASSERT_EQ(b.sim().documentTitles(), Titles{"ZMIANA NAGŁÓWKA"});
    const auto& doc = b.sim().documents().back();
    // The roll is 40 characters wide, so KORVEL gets (40 - 6) / 2 = 17 blanks and "ul. Długa 5"
    // gets (40 - 11) / 2 = 14. Double width does not change the padding.
    EXPECT_EQ(doc.lines.front(), std::string(17, ' ') + "KORVEL") << joined(doc);
    for (const char* mark :
         {"duża, środek", "środek", "duża", "zwykła", "Liczba linii                           4"})
        EXPECT_TRUE(hasLine(doc, mark)) << mark << "\n" << joined(doc);

    b.drukarka.DailyReport(0, "");
    b.clock.sleepMs(50);
    ASSERT_EQ(b.sim().documents().size(), 2u);
    const auto& report = b.sim().documents().back().lines;
    EXPECT_EQ(report[0], std::string(17, ' ') + "KORVEL");
    EXPECT_EQ(report[1], std::string(14, ' ') + "ul. Długa 5");
    // Attribute 1 is double width without centring, so this line starts at the left edge.
    EXPECT_EQ(report[2], "Kraków");
}

TEST(SimService, OlderFiscalizationLeavesAFiscalPrinterAndItsDocuments)
{
    SimBench b;
    // A fixed start time makes the dates in the requests and on the paper repeatable.
    b.clock.setLocalBase({2009, 5, 17, 14, 3, 9, 0});
    // The date comes from the printer's own clock, because a daily report with another date is
    // refused. This one is made in training mode and does not reach the fiscal memory.
    ASSERT_TRUE(b.drukarka.DailyReport(1, b.drukarka.DateParams(b.drukarka.ReadClock())));
    ASSERT_TRUE(b.drukarka.SetHeader({{"SKLEP", 3}, {"ul. Nowa 1", 2}}));
    b.clock.sleepMs(300);
    ASSERT_TRUE(b.drukarka.SetClockText("2009.05.17 14:03:11.000"));
    b.clock.sleepMs(300);
    ASSERT_TRUE(b.drukarka.SetNip('1', "123-45-67-890"));
    b.clock.sleepMs(300);
    EXPECT_TRUE(b.sim().fiscal());
    ASSERT_TRUE(b.drukarka.SetClockText("2009.05.17 14:03:12.000"));
    b.clock.sleepMs(300);
    // Rates are percentages, with -2 for exempt and -1 for inactive. They must be sent after
    // SetNip, since fiscalization with digit '1' clears the rates set before it.
    const double rates[7] = {23, 8, 5, 0, -2, -1, -1};
    ASSERT_TRUE(b.drukarka.SetVatRates(rates));
    b.clock.sleepMs(300);
    ASSERT_TRUE(b.drukarka.DailyReport(1, b.drukarka.DateParams("2009.05.17")));
    b.clock.sleepMs(300);

    EXPECT_EQ(b.sim().documentTitles(),
              (Titles{"RAPORT DOBOWY", "ZMIANA NAGŁÓWKA", "ZMIANA ZEGARA", "FISKALIZACJA", "ZMIANA ZEGARA",
                      "ZMIANA STAWEK PTU", "RAPORT DOBOWY FISKALNY"}));
    // The setters' results cannot show a refusal by the printer, so its own log of commands is
    // checked, with the error number in the message.
    for (const auto& c : b.sim().commands())
        EXPECT_TRUE(c.ok) << c.command << " error " << c.error;
    EXPECT_EQ(b.sim().nip(), "123-45-67-890");
    // Clearing the rates at fiscalization does not count as a change; only the request sent
    // afterwards does.
    EXPECT_EQ(b.sim().rateChanges(), 1);
    EXPECT_EQ(b.sim().rates()[4], -2);
    // Two daily reports were printed, but only the one made after fiscalization is stored.
    ASSERT_EQ(b.sim().fiscalMemory().size(), 1u);
    EXPECT_EQ(b.sim().printerTime().minute, 3);
    EXPECT_GE(b.sim().printerTime().second, 12); // set to 12, then the procedure's waits
    // What the readout sees afterwards.
    EXPECT_STREQ(b.drukarka.ReadStatus(0, 1), "1");
    // This older form cannot show where the exempt rate is: E, set to -2, reads 0.00, and the last
    // place reads zw although G was set to -1.
    EXPECT_STREQ(b.drukarka.ReadStatus(23, 6), "23.00;8.00;5.00;0.00;0.00;-1;zw;");
    EXPECT_EQ(b.enq() & 0x08, 0x08);
    // Index 3 is FISKALIZACJA in the title list checked above, so a step added before it moves
    // this index.
    const auto& fiscalization = b.sim().documents()[3];
    EXPECT_TRUE(hasLine(fiscalization, "NIP 123-45-67-890")) << joined(fiscalization);
    EXPECT_FALSE(hasLine(fiscalization, "NIEFISKALNY"));
}

TEST(SimService, FiscalizationNeedsTheModelsDigitAndAValidNip)
{
    struct Row {
        const char* what;
        Model model;
        char digit;
        const char* nip;
        // The wrong digit for the model gives 4, a malformed NIP 14 and a second fiscalization 13.
        // Accepted NIPs are ten plain digits or ten digits grouped 3-2-2-3 or 3-3-2-2.
        int error; // -1: fiscalized
        bool alreadyFiscal = false;
    } rows[] = {
        {"older printer, digit 1", Model::Strada, '1', "123-45-67-890", -1},
        {"older printer, ten digits", Model::Kaptor, '1', "1234567890", -1},
        {"RZ410 is older", Model::Rz410, '1', "123-456-78-90", -1},
        {"newer QX-7, digit 2", Model::Qx7, '2', "123-456-78-90", -1},
        {"newer STRADA EJ, digit 2", Model::StradaEj, '2', "1234567890", -1},
        {"older printer, digit 2", Model::Strada, '2', "123-45-67-890", 4},
        {"QX-7LT, digit 1", Model::Qx7Lt, '1', "123-45-67-890", 4},
        {"STRADA EJ, digit 1", Model::StradaEj, '1', "1234567890", 4},
        {"NIP one digit short", Model::Strada, '1', "123-45-67-89", 14},
        {"thirteen digits", Model::Strada, '1', "1234567890123", 14},
        {"ten digits and a dash", Model::Strada, '1', "1234567890-", 14},
        {"empty NIP", Model::Qx7, '2', "", 14},
        {"already fiscal", Model::Strada, '1', "123-45-67-890", 13, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        PrinterOptions o = with(r.model);
        o.fiscal = r.alreadyFiscal;
        SimBench b(o);
        // True even in the rows that end in an error: it reports the sending, and the verdict is
        // read from lastError() after the wait.
        ASSERT_TRUE(b.drukarka.SetNip(r.digit, r.nip));
        b.clock.sleepMs(50);
        EXPECT_EQ(b.sim().lastError(), r.error);
        EXPECT_EQ(b.sim().fiscal(), r.error == -1 || r.alreadyFiscal);
        // A refused request must leave no trace on paper, so the roll is empty exactly in the rows
        // with an error.
        EXPECT_EQ(b.sim().documentTitles().empty(), r.error != -1);
        EXPECT_STREQ(b.drukarka.ReadStatus(0, 1), b.sim().fiscal() ? "1" : "0");
        // The older generation loses its training rates, the newer keeps them.
        if (r.error == -1) {
            EXPECT_EQ(b.sim().rates()[0], r.digit == '1' ? -1 : 23);
        }
    }
}

TEST(SimService, DailyReportOnlyWithThePrintersOwnDate)
{
    PrinterOptions o;
    o.clockOffsetSeconds = 24 * 3600; // the printer is a day ahead of the computer
    SimBench b(o);
    b.clock.setLocalBase({2009, 5, 17, 14, 3, 9, 0});
    // The computer's date is the 17th, but the offset puts the printer at the 18th, so the request
    // is refused with 4 and the ENQ bit 0x04 goes out.
    ASSERT_TRUE(b.drukarka.DailyReport(1, b.drukarka.DateParams("2009-05-17")));
    b.clock.sleepMs(50);
    EXPECT_EQ(b.sim().lastError(), 4);
    EXPECT_EQ(b.enq() & 0x04, 0);
    EXPECT_TRUE(b.sim().documents().empty());
    // Asking the printer for its clock first gives 2009-05-18, and the same request now passes.
    ASSERT_TRUE(b.drukarka.DailyReport(1, b.drukarka.DateParams(b.drukarka.ReadClock())));
    b.clock.sleepMs(50);
    EXPECT_EQ(b.sim().lastError(), -1);
    EXPECT_EQ(b.sim().documentTitles(), Titles{"RAPORT DOBOWY"});
    EXPECT_EQ(b.sim().documents()[0].lines[3].substr(0, 10), "2009-05-18");
}

TEST(SimService, ClockRequestSetsThePrinterClockAndPrintsTheChange)
{
    SimBench b;
    b.clock.setLocalBase({2009, 5, 17, 14, 3, 9, 0});
    ASSERT_TRUE(b.drukarka.SetClockText("2010.01.02 03:04:05.678"));
    b.clock.sleepMs(50);
    const korvel::LocalTime t = b.sim().printerTime();
    // Comparing six fields as one vector shows the whole time on a failure. The request's .678 has
    // no part in it.
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second}),
              (std::vector<int>{2010, 1, 2, 3, 4, 5}));
    EXPECT_STREQ(b.drukarka.ReadClock(), "2010-01-02 03:04");
    ASSERT_EQ(b.sim().documentTitles(), Titles{"ZMIANA ZEGARA"});
    const auto& doc = b.sim().documents()[0];
    EXPECT_TRUE(hasLine(doc, "2009-05-17 14:03:09")) << joined(doc);
    EXPECT_TRUE(hasLine(doc, "2010-01-02 03:04:05")) << joined(doc);
    // A day the month does not have: the printer's own error, the clock stays.
    ASSERT_TRUE(b.drukarka.SetClockText("2010.02.30 03:04:05"));
    b.clock.sleepMs(50);
    // The client sent the 30th of February without complaint, so this refusal comes from the
    // printer. The month is still January and no second document appears.
    EXPECT_EQ(b.sim().lastError(), 4);
    EXPECT_EQ(b.sim().printerTime().month, 1);
    EXPECT_EQ(b.sim().documents().size(), 1u);
}

TEST(SimService, PeriodicReportListsTheStoredReportsBetweenTwoDates)
{
    PrinterOptions o;
    o.fiscal = true;
    SimBench b(o);
    // The days must rise: each report gets the next number, and a second report for the same date
    // would be refused.
    for (int day : {17, 20, 25}) {
        b.clock.setLocalBase({2009, 5, day, 20, 0, 0, 0});
        b.send("1;09;05;" + std::to_string(day) + "#r");
        ASSERT_EQ(b.sim().lastError(), -1) << day;
    }
    ASSERT_TRUE(b.drukarka.PeriodicReport("2009-05-18", "2009-05-25", 0));
    b.clock.sleepMs(50);
    ASSERT_EQ(b.sim().documents().back().title, "RAPORT OKRESOWY");
    const auto& doc = b.sim().documents().back();
    EXPECT_TRUE(hasLine(doc, "Od 2009-05-18 do 2009-05-25")) << joined(doc);
    // The blank after the number keeps "Raport nr 1 " from matching numbers such as 10. Report 1,
    // of the 17th, lies before the range, while the 25th shows that the last day is included.
    EXPECT_FALSE(hasLine(doc, "Raport nr 1 "));
    EXPECT_TRUE(hasLine(doc, "Raport nr 2 2009-05-20"));
    EXPECT_TRUE(hasLine(doc, "Raport nr 3 2009-05-25"));
    EXPECT_TRUE(hasLine(doc, "Liczba raportów                        2")) << joined(doc);
    // Equal dates are a range of one day; a first date after the second is refused.
    ASSERT_TRUE(b.drukarka.PeriodicReport("2009-05-20", "2009-05-20", 0));
    b.clock.sleepMs(50);
    EXPECT_TRUE(hasLine(b.sim().documents().back(), "Raport nr 2 2009-05-20"));
    // The count is taken before the reversed range, so the last check proves that the refusal
    // printed nothing.
    const std::size_t printed = b.sim().documents().size();
    ASSERT_TRUE(b.drukarka.PeriodicReport("2009-05-25", "2009-05-18", 0));
    b.clock.sleepMs(50);
    EXPECT_EQ(b.sim().lastError(), 4);
    EXPECT_EQ(b.sim().documents().size(), printed);
}

TEST(SimService, VatRatesChangeCountsAndPrintsOnlyWhenTheyDiffer)
{
    SimBench b;
    const double rates[7] = {22, 7, 3, 0, -2, -1, -1};
    ASSERT_TRUE(b.drukarka.SetVatRates(rates));
    b.clock.sleepMs(50);
    EXPECT_EQ(b.sim().rateChanges(), 1);
    ASSERT_EQ(b.sim().documentTitles(), Titles{"ZMIANA STAWEK PTU"});
    const auto& doc = b.sim().documents()[0];
    for (const char* text :
         {"PTU A                             22.00%", "PTU E                          zwolniona",
          "PTU F                         nieaktywna", "Zmiana nr                              1"})
        EXPECT_TRUE(hasLine(doc, text)) << text << "\n" << joined(doc);
    // Sending equal rates again is accepted, but neither the change counter nor the roll may grow.
    ASSERT_TRUE(b.drukarka.SetVatRates(rates));
    b.clock.sleepMs(50);
    EXPECT_EQ(b.sim().rateChanges(), 1);
    EXPECT_EQ(b.sim().documents().size(), 1u);
}

TEST(SimService, TestReceiptPrintsItsLineAmountAndFooter)
{
    SimBench b;
    ASSERT_TRUE(PrintTestReceipt(b.drukarka));
    b.clock.sleepMs(50);
    ASSERT_EQ(b.sim().documentTitles(), Titles{"PARAGON"});
    const auto& l = b.sim().documents()[0].lines;
    // Gives the index of the first line equal to the text, or l.size() when there is none. That is
    // why each index is compared with the size before the order is checked.
    const auto at = [&](const std::string& text) { return std::find(l.begin(), l.end(), text) - l.begin(); };
    const std::vector<std::string> expected = {
        "Towar testowy 1gr",
        "   1 x 0.01                       0.01 A",
        "SUMA PLN                            0.01",
        "Gotówka                             0.01",
        "Reszta                              0.00",
        "Stopka 1",
        "Stopka 2",
        "Stopka 3",
        "#666",
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_LT(at(expected[i]), static_cast<std::ptrdiff_t>(l.size())) << expected[i];
        if (i > 0) {
            EXPECT_LT(at(expected[i - 1]), at(expected[i])) << expected[i];
        }
    }
    // The sale of 1 x 0.01 at rate A lands in the first total, even though the receipt is a
    // training one.
    EXPECT_EQ(b.sim().totals()[0], 0.01);
}
