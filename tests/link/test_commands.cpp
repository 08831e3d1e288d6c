// Printer commands: the exact command texts on the wire, the refusals, and
// the parsers of the clock, identification and status answers.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FakeLine.h"
#include "Frames.h"
#include "PrinterOnFakeLine.h"
#include "VirtualClock.h"
#include "link/Drukarka.h"
#include "link/Loging.h"

namespace {

using korvel::FormatDateParams;
using korvel::ParseClockAnswer;
using korvel::ParseIdentityAnswer;
using korvel::StatusItem;
using korvel::test::FakePorts;
using korvel::test::ScriptedPeer;
using korvel::test::VirtualClock;

// A std::string rather than a char array, so that a literal can be joined to it with +. The same
// two bytes, ESC and backslash, close each command frame and each complete scripted answer.
const std::string kFrameEnd = "\x1B\\";

class Commands : public korvel::test::PrinterOnFakeLine {
protected:
    // Makes the printer a new-form model (variant 3) through its identification.
    void identifyAsVariant3()
    {
        // The last argument limits this scripted answer to one use. A test that scripts a second
        // answer to #v afterwards, as IdentifyWithoutMarkerKeepsTheModel does, therefore gets its
        // own answer and not this one. The variant is the digit in front of #R, here 3, and the
        // name QX-7 gives model code 4.
        peer.on("#v" + kFrameEnd, "\x1BP3#RQX-7 FV/03.02" + kFrameEnd, 5, 1);
        printer.Identify(0);
        // ASSERT_EQ leaves the function with a plain return, so the helper has to return void.
        ASSERT_EQ(printer.ModelVariant(), 3);
        // Drops the #v frame, so that a test comparing receivedBytes() sees just the command it
        // sends itself.
        peer.clearReceived();
    }
};

// One command and its expected text. The expected payload is written without frame bytes and
// checksum, because CheckedFrame adds both when the case is compared.
struct CommandCase {
    const char* name;
    std::function<bool(DrukarkaClass&)> run;
    std::string payload; // ASCII/CP1250 payload before the checksum
};

// Lets a lambda write header lines as a braced list of {text, mode}. In the cases below mode 0 is
// a plain line, 2 a centred line and 3 a centred double-width line.
std::vector<HeaderLineType> header(std::initializer_list<HeaderLineType> lines)
{
    return lines;
}

// Runs each command on the same open printer and compares the complete frame, so a changed
// separator, a missing trailing slash or a different number format fails the case. The printer has
// not been identified here, which is why the VAT case expects the old form.
TEST_F(Commands, CommandTextsOnTheWire)
{
    const std::string ten = "ABCDEFGHIJ";
    ReceiptLineType testLine;
    testLine.first = 1;
    testLine.name = "Towar testowy 1gr";
    testLine.quantity = 1;
    testLine.vatLetter = 'A';
    testLine.price = 0.01;
    ReceiptEndType testEnd;
    testEnd.code = "666";
    testEnd.footer[0] = "Stopka 1";
    testEnd.footer[1] = "Stopka 2";
    testEnd.footer[2] = "Stopka 3";
    testEnd.amount[0] = 0.01;
    testEnd.amount[1] = 0.01;
    // Covers the optional second number and the rounding. 2.5 x 0.25 is exactly 0.625 and must go
    // out as 0.63, so halves round away from zero, not to even. The value is worked from the full
    // quantity 2.5 although the quantity field reads 2, and extra 7.6 is written as 8. Setting
    // second to 4 turns the leading "1" into "1;4".
    ReceiptLineType extraLine = testLine;
    extraLine.second = 4;
    extraLine.quantity = 2.5;
    extraLine.price = 0.25;
    extraLine.extra = 7.6;
    // Moves the gap in the footer: slot 0 is empty and slot 3 is filled. Three texts still go out,
    // without a blank line for the empty slot, and the 3 among the parameters stays. The third
    // number adds a fifth parameter and the amount 12.50, which has no slash behind it.
    ReceiptEndType thirdEnd = testEnd;
    thirdEnd.third = 5;
    thirdEnd.footer[0].clear();
    thirdEnd.footer[3] = "Stopka 4";
    thirdEnd.amount[2] = 12.5;
    // In the old form each rate gets a code in front of $p: 0 for a rate from zero up, 2 for -2
    // and 1 for -1. The rate list itself then shows 0.00 for the negative ones, which gives
    // 7;0;0;0;0;2;1;1.
    const double oldRates[7] = {23, 8, 5, 0, -2, -1, -1};

    // Two date styles meet in this table. Report dates are padded to two digits, as in 09;05;01,
    // while the clock command sends bare numbers, as in 9;5;1. Both keep just the last two digits
    // of the year. Clock text may carry milliseconds, which are dropped.
    const std::vector<CommandCase> cases = {
        {"daily report", [](DrukarkaClass& p) { return p.DailyReport(1, "2009-05-01"); }, "1;09;05;01#r"},
        {"periodic report", [](DrukarkaClass& p) { return p.PeriodicReport("2009-05-01", "2009-05-31", 0); },
         "09;05;01;09;05;31;0#o"},
        {"goods query by name", [](DrukarkaClass& p) { return p.GoodsQuery(1, "Chleb", 'B'); },
         "1#bChleb\rB/"},
        {"goods query mode 3", [](DrukarkaClass& p) { return p.GoodsQuery(3, "ignored", 'A'); }, "3#b"},
        {"goods print", [](DrukarkaClass& p) { return p.GoodsPrint(2); }, "2&c"},
        {"receipt start", [](DrukarkaClass& p) { return p.ReceiptStart(0); }, "0$h"},
        {"NIP with digit 0", [](DrukarkaClass& p) { return p.SetNip(0, "526-10-36-846"); },
         "0$fNIP 526-10-36-846\xFF"},
        {"NIP with byte 0x31", [](DrukarkaClass& p) { return p.SetNip(0x31, "1"); }, "1$fNIP 1\xFF"},
        {"header centred normal line",
         [ten](DrukarkaClass& p) {
             // The padding fits a line of 40 characters: (40 - 10) / 2 = 15 spaces in front and
             // none behind.
             return p.SetHeader(header({{ten, 2}}));
         },
         "0$f" + std::string(15, ' ') + ten + "\r\xFF"},
        {"header centred double-width line",
         [ten](DrukarkaClass& p) {
             // A double-width line holds half as many characters, so the padding is (20 - 10) / 2
             // = 5 spaces. The bytes 0x0E and 0x14 enclose the padding together with the text.
             return p.SetHeader(header({{ten, 3}}));
         },
         "0$f\x0E" + std::string(5, ' ') + ten + "\x14\r\xFF"},
        {"header plain and too long to centre",
         [](DrukarkaClass& p) {
             // 45 characters are more than the 40 used for centring, so the line goes out
             // unpadded. It is not shortened either.
             return p.SetHeader(header({{"a", 0}, {std::string(45, 'b'), 2}}));
         },
         "0$fa\r" + std::string(45, 'b') + "\r\xFF"},
        {"header of nine lines sends eight",
         [](DrukarkaClass& p) {
             std::vector<HeaderLineType> h;
             // Builds nine lines "1" to "9". The expected text ends after "8", so the surplus line
             // is dropped and the command still succeeds.
             for (char c = '1'; c <= '9'; ++c)
                 h.push_back({std::string(1, c), 0});
             return p.SetHeader(h);
         },
         "0$f1\r2\r3\r4\r5\r6\r7\r8\r\xFF"},
        {"header cut at 220 bytes",
         [](DrukarkaClass& p) {
             // Eight lines of 40 characters plus a carriage return make 328 bytes, well past the
             // limit, while the line count itself is still allowed.
             std::vector<HeaderLineType> h(8, HeaderLineType{std::string(40, 'x'), 0});
             return p.SetHeader(h);
         },
         [] {
             std::string all = "0$f";
             for (int i = 0; i < 8; ++i)
                 all += std::string(40, 'x') + "\r";
             // The limit of 220 counts the leading 0$f but not the closing 0xFF. After those 3
             // bytes 217 remain: five whole lines of 41 bytes, 205 in all, and 12 characters of
             // the sixth. The cut may thus fall inside a line.
             return all.substr(0, 220) + "\xFF";
         }()},
        {"test receipt line", [testLine](DrukarkaClass& p) { return p.ReceiptLine(testLine); },
         "1$lTowar testowy 1gr\r1\rA/0.01/0.01/"},
        {"receipt line with second number",
         [extraLine](DrukarkaClass& p) { return p.ReceiptLine(extraLine); },
         "1;4$lTowar testowy 1gr\r2\rA/0.25/0.63/8/"},
        {"test receipt end", [testEnd](DrukarkaClass& p) { return p.ReceiptEnd(testEnd); },
         "1;0;3;0$e666\rStopka 1\rStopka 2\rStopka 3\r0.01/0.01/"},
        {"receipt end with third number", [thirdEnd](DrukarkaClass& p) { return p.ReceiptEnd(thirdEnd); },
         "1;0;3;0;5$e666\rStopka 2\rStopka 3\rStopka 4\r0.01/0.01/12.50"},
        {"VAT rates, old form", [oldRates](DrukarkaClass& p) { return p.SetVatRates(oldRates); },
         "7;0;0;0;0;2;1;1$p23.00/8.00/5.00/0.00/0.00/0.00/0.00/"},
        {"clock", [](DrukarkaClass& p) { return p.SetClock(2009, 5, 1, 14, 3, 0); }, "9;5;1;14;3;0$c"},
        {"clock accepts minute and second 60",
         [](DrukarkaClass& p) { return p.SetClock(1999, 12, 31, 23, 59, 60); }, "99;12;31;23;59;60$c"},
        {"clock from text", [](DrukarkaClass& p) { return p.SetClockText("2009.05.17 14:03:09.042"); },
         "9;5;17;14;3;9$c"},
        {"command text unchanged", [](DrukarkaClass& p) { return p.SendCommand("2;0;0;1#r"); }, "2;0;0;1#r"},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer collects bytes across the whole table, so without this each case would also see
        // the frames of the cases before it.
        peer.clearReceived();
        EXPECT_TRUE(c.run(printer));
        EXPECT_EQ(peer.receivedBytes(), korvel::test::CheckedFrame(c.payload));
    }
}

// The letter d is written as \x64 because a plain d right after \xF3 would be read as one more hex
// digit of that escape. The checksum is taken over the converted bytes, as CheckedFrame receives
// the Mazovia text.
TEST_F(Commands, HeaderLettersGoOutInMazovia)
{
    // "Łódź" in CP1250 is A3 F3 64 9F; in Mazovia 9C A2 64 A6.
    EXPECT_TRUE(printer.SetHeader(header({{"\xA3\xF3\x64\x9F", 0}})));
    EXPECT_EQ(peer.receivedBytes(), korvel::test::CheckedFrame("0$f\x9C\xA2\x64\xA6\r\xFF"));
}

// In the new form the codes in front of $p are gone and the special rates travel in the list
// itself: -2 becomes 100 and -1 becomes 101. The -1.5 shows that a value between the two whole
// numbers also ends up as 101.
TEST_F(Commands, VatRatesNewFormForVariants3And4)
{
    identifyAsVariant3();
    const double rates[7] = {23, 8, 5, 0, -2, -1, -1.5};
    EXPECT_TRUE(printer.SetVatRates(rates));
    EXPECT_EQ(peer.receivedBytes(), korvel::test::CheckedFrame("7$p23.00/8.00/5.00/0.00/100/101/101/"));
}

TEST_F(Commands, RefusedCommandsSendNothing)
{
    // Most entries sit one step outside a limit, such as month 13, day 32 or minute 61, so a limit
    // moved by one shows up. Minute and second 60 are accepted in the table of command texts. The
    // year 2^32 + 2009 would look like a valid 2009 if it were cut to 32 bits before the check.
    const std::vector<std::pair<const char*, std::function<bool(DrukarkaClass&)>>> cases = {
        {"goods mode 4", [](DrukarkaClass& p) { return p.GoodsQuery(4, "x", 'A'); }},
        {"goods mode -1", [](DrukarkaClass& p) { return p.GoodsQuery(-1, "x", 'A'); }},
        {"month 13", [](DrukarkaClass& p) { return p.SetClock(2009, 13, 1, 0, 0, 0); }},
        {"month 0", [](DrukarkaClass& p) { return p.SetClock(2009, 0, 1, 0, 0, 0); }},
        {"day 32", [](DrukarkaClass& p) { return p.SetClock(2009, 1, 32, 0, 0, 0); }},
        {"hour 24", [](DrukarkaClass& p) { return p.SetClock(2009, 1, 1, 24, 0, 0); }},
        {"minute 61", [](DrukarkaClass& p) { return p.SetClock(2009, 1, 1, 0, 61, 0); }},
        {"second -1", [](DrukarkaClass& p) { return p.SetClock(2009, 1, 1, 0, 0, -1); }},
        {"year 2100", [](DrukarkaClass& p) { return p.SetClock(2100, 1, 1, 0, 0, 0); }},
        {"year 1899", [](DrukarkaClass& p) { return p.SetClock(1899, 1, 1, 0, 0, 0); }},
        // The range check sees the whole 64-bit value, not its low bits.
        {"year 2^32 + 2009", [](DrukarkaClass& p) { return p.SetClock(4294967296LL + 2009, 1, 1, 0, 0, 0); }},
        {"clock text without a date", [](DrukarkaClass& p) { return p.SetClockText("abc"); }},
        // Years at the ends of the 64-bit range are refused, never wrapped into range.
        {"clock text with the lowest year",
         [](DrukarkaClass& p) { return p.SetClockText("-9223372036854775808;1;1;1;1;1"); }},
        {"clock text with the highest year",
         [](DrukarkaClass& p) { return p.SetClockText("9223372036854775807;1;1;1;1;1"); }},
        {"lowest year", [](DrukarkaClass& p) { return p.SetClock(INT64_MIN, 1, 1, 0, 0, 0); }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(run(printer));
    }
    // Checked once after the loop. Received bytes are not cleared between the cases, so a frame
    // sent by any one of them would still be here.
    EXPECT_EQ(peer.receivedBytes(), "");
}

// The arguments are valid ones, so the false results can come only from the closed port.
TEST_F(Commands, CommandsOnClosedPortFail)
{
    printer.ClosePort();
    EXPECT_FALSE(printer.DailyReport(1, "2009-05-01"));
    EXPECT_FALSE(printer.SetClock(2009, 5, 1, 14, 3, 0));
    EXPECT_FALSE(log.lines.empty()) << "the question line is logged all the same";
}

// The text is read as three numbers in the order year, month, day, and a missing number counts as
// 0. The year is reduced to two digits. The last check feeds a day beyond 32 bits, of which the
// low 32 bits are shown as a signed number: 999999999999 - 233 x 2^32 = -727379969.
TEST(DateParams, YearMonthDayFromAnySeparators)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"2009-05-01", "09;05;01"}, {"1999.12.31", "99;12;31"}, {"5/1/1", "05;01;01"},
        {"09/5/1", "09;05;01"},     {"2009.05.01", "09;05;01"}, {"", "00;00;00"},
    };
    // The conversion needs no port, so a bare printer object is enough.
    DrukarkaClass printer;
    for (const auto& [date, expected] : cases) {
        SCOPED_TRACE(date);
        EXPECT_STREQ(printer.DateParams(date), expected);
        // DateParams leaves its text in the shared result buffer too, so a call to it replaces
        // whatever an earlier query left there.
        EXPECT_STREQ(printer.Result().Data(), expected) << "copied into the result buffer";
        EXPECT_EQ(FormatDateParams(date), expected);
    }
    // A long date text is never cut into a fixed area.
    EXPECT_EQ(FormatDateParams("2009-05-999999999999"), "09;05;-727379969");
}

struct ClockCase {
    const char* name;
    std::string answer;
    const char* expected;
};

// Years below 50 get 2000 added, the others 1900. With the highest 64-bit year, adding 1900 wraps,
// and the low 32 bits of the sum are 1899. The lowest year falls under 50, gets 2000 and shows
// 2000. Without the #C marker each number reads as 0, which gives 2000-00-00 00:00. Neither the
// seconds nor the frame end is required.
TEST(ClockAnswer, ParsesYearPivotAndMissingMarker)
{
    const std::vector<ClockCase> cases = {
        {"year 49 is 2049", "\x1BP1#C49;5;17;14;3;9\x1B\\", "2049-05-17 14:03"},
        {"year 50 is 1950", "\x1BP1#C50;12;31;23;59\x1B\\", "1950-12-31 23:59"},
        {"year 9 is 2009", "\x1BP1#C9;5;1;8;7", "2009-05-01 08:07"},
        {"no marker", "\x1BPgarbage\x1B\\", "2000-00-00 00:00"},
        {"empty answer", "", "2000-00-00 00:00"},
        // No range check here: the year wraps in two's complement (low 32 bits shown).
        {"highest year wraps", "#C9223372036854775807;1;1;1;1", "1899-01-01 01:01"},
        {"lowest year", "#C-9223372036854775808;1;1;1;1", "2000-01-01 01:01"},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseClockAnswer(iBuffer(std::string_view(c.answer))), c.expected);
    }
}

// One identification answer with the model data it must give and the text of each form. The three
// text fields belong to separate calls, since one call returns the text of one form.
struct IdentityCase {
    const char* name;
    std::string answer;
    int code;
    int variant;
    bool recognised;
    const char* type;    // form 1
    const char* version; // form 2
    const char* whole;   // other forms
};

// The model is looked up in the whole answer, even in front of #R, but only if #R is present and
// is not at the first byte. The name and version also need a slash with text before it, and a
// frame end; otherwise they stay empty while the model is still recognised. QX-7LT has to be tried
// before QX-7, because the shorter name is contained in the longer one.
TEST(IdentityAnswer, ModelTableAndForms)
{
    const std::string e = kFrameEnd;
    const std::vector<IdentityCase> cases = {
        {"QX-7LT before QX-7", "\x1BP4#RQX-7LT  /02.10" + e, 6, 4, true, "QX-7LT", "02.10", "QX-7LT  /02.10"},
        {"QX-7 with variant", "\x1BP3#RQX-7 FV/03.02" + e, 4, 3, true, "QX-7 FV", "03.02", "QX-7 FV/03.02"},
        {"STRADA with EJ", "\x1BP1#RSTRADA EJ/1.0" + e, 3, 0, true, "STRADA EJ", "1.0", "STRADA EJ/1.0"},
        {"STRADA without EJ", "\x1BP1#RSTRADA/1.0" + e, 2, 0, true, "STRADA", "1.0", "STRADA/1.0"},
        {"KAPTOR", "\x1BP1#RKAPTOR/2" + e, 1, 0, true, "KAPTOR", "2", "KAPTOR/2"},
        {"RZ410", "\x1BP1#RRZ410/5" + e, 7, 0, true, "RZ410", "5", "RZ410/5"},
        {"model named before #R", "\x1BPKAPTOR1#RX/9" + e, 1, 0, true, "X", "9", "X/9"},
        {"unknown model", "\x1BP1#RNOWA/1" + e, 0, 0, true, "NOWA", "1", "NOWA/1"},
        {"old name renamed", "\x1BP1#RKORWEL ORBITA 2 /07" + e, 0, 0, true, "KORVEL ORBITA TQ58RL", "07",
         "KORWEL ORBITA 2 /07"},
        {"no frame end", "\x1BP1#RKAPTOR/2", 1, 0, true, "", "", ""},
        {"no slash", "\x1BP1#RKAPTOR" + e, 1, 0, true, "", "", ""},
        {"slash first", "\x1BP1#R/KAPTOR" + e, 1, 0, true, "", "", ""},
        {"no #R", "\x1BPKAPTOR/2" + e, 0, 0, false, "", "", ""},
        {"#R at the first byte", "#RKAPTOR/2" + e, 0, 0, false, "", "", ""},
        {"empty", "", 0, 0, false, "", "", ""},
        {"39 characters at most", "\x1BP1#R" + std::string(50, 'N') + "/" + std::string(50, 'V') + e, 0, 0,
         true, "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVVV",
         "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"},
    };
    for (const IdentityCase& c : cases) {
        SCOPED_TRACE(c.name);
        const iBuffer answer{std::string_view(c.answer)};
        // Code, variant and the recognised flag are checked on this one call. The two calls
        // further down compare just the text, the part that the form selects.
        const IdentityType one = ParseIdentityAnswer(answer, 1);
        EXPECT_EQ(one.recognised, c.recognised);
        EXPECT_EQ(one.modelCode, c.code);
        EXPECT_EQ(one.modelVariant, c.variant);
        EXPECT_EQ(one.text, c.type);
        EXPECT_EQ(ParseIdentityAnswer(answer, 2).text, c.version);
        EXPECT_EQ(ParseIdentityAnswer(answer, 0).text, c.whole);
    }
}

// N1..N6, date 09-05-01, rates (F exempt, G inactive), N7, totals A-E, G, amount, unique number.
const std::string kStatusNew =
    "\x1BP1#X1;2;3;4;5;6;09;05;01;23.00/8.00/5.00/0.00/0.00/100.00/101.00/12;10.00/20.00/30.00/40.00/50.00/"
    "60.00/70.00/ABC12345678\x1B\\";

// Selectors 0 to 3 give N1 to N4, but selector 4 gives N6, so N5 is not returned on its own. Rate
// 100.00 reads as "zw" and 101.00 as -1. This answer has six totals, for A to E and G, so selector
// 8 puts 0.00 in the place of F. Selectors outside 0 to 10 return the whole answer.
TEST(StatusAnswer, EverySelector)
{
    // The braces matter: with round brackets this line would declare a function with a parameter
    // named kStatusNew.
    const iBuffer answer{std::string_view(kStatusNew)};
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "1"},
        {1, "2"},
        {2, "3"},
        {3, "4"},
        {4, "6"},
        {5, "2009-05-01"},
        {6, "23.00;8.00;5.00;0.00;0.00;zw;-1;"},
        {7, "12"},
        {8, "10.00;20.00;30.00;40.00;50.00;0.00;60.00;"},
        {9, "70.00"},
        {10, "ABC12345678"},
        {-1, kStatusNew},
        {11, kStatusNew},
    };
    for (const auto& [selector, expected] : cases) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(StatusItem(answer, selector), expected);
    }
}

struct StatusCase {
    const char* name;
    std::string answer;
    int selector;
    std::string expected;
};

// The year limit differs by one from that of the clock answer: 50 is 2050 here and 1950 there. A <
// or > in front of N6 makes selector 4 return -1 and does not shift the fields behind it. An empty
// answer gives empty text, while a bare frame end is parsed as an answer whose fields are missing
// and gives the defaults.
TEST(StatusAnswer, Variants)
{
    const std::vector<StatusCase> cases = {
        {"mark before N6", "#X1;2;3;4;5;<7;09;05;01;", 4, "-1"},
        {"mark keeps the date in place", "#X1;2;3;4;5;>7;09;05;01;", 5, "2009-05-01"},
        {"year 50 is 2050", "#X0;0;0;0;0;0;50;1;2;", 5, "2050-01-02"},
        {"year 51 is 1951", "#X0;0;0;0;0;0;51;1;2;", 5, "1951-01-02"},
        {"old form: rate G reads exempt", "#X0;0;0;0;0;0;9;1;2;23.00/8.00/5.00/0.00/0.00/0.00/7.00/", 6,
         "23.00;8.00;5.00;0.00;0.00;0.00;zw;"},
        {"rates without decimal point are inactive", "#X0;0;0;0;0;0;9;1;2;23/8/", 6, "-1;-1;-1;-1;-1;-1;zw;"},
        {"old form takes six totals",
         "#X0;0;0;0;0;0;9;1;2;1.00/2.00/3.00/4.00/5.00/6.00/7.00/0;1/2/3/4/5/6/7/8/", 8,
         "1.00;2.00;3.00;4.00;5.00;6.00;7.00;"},
        {"frame end only", "\x1B\\", 6, "-1;-1;-1;-1;-1;-1;zw;"},
        {"frame end only: numbers", "\x1B\\", 0, "0"},
        {"frame end only: date", "\x1B\\", 5, "2000-00-00"},
        {"frame end only: totals", "\x1B\\", 8, "0.00;0.00;0.00;0.00;0.00;0.00;0.00;"},
        {"short unique number",
         "#X0;0;0;0;0;0;9;1;2;1.00/2.00/3.00/4.00/5.00/100.00/101.00/0;1/2/3/4/5/6/7/AB", 10, "AB"},
        {"empty answer gives nothing", "", 6, ""},
        // No range check on the status year either: it wraps in two's complement.
        {"highest year wraps", "#X0;0;0;0;0;0;9223372036854775807;1;2;", 5, "1899-01-02"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatusItem(iBuffer(std::string_view(c.answer)), c.selector), c.expected);
    }
}

// Queries go out as plain frames without a checksum, unlike the commands above. Each exchange logs
// two lines, the question and then the answer, with control bytes shown as [x1B]. The last query
// also shows that Identify replaces the stored model.
TEST_F(Commands, QueriesExchangeAndLog)
{
    peer.on(korvel::test::PlainFrame("0#c"), "\x1BP1#C9;5;17;14;3;9" + kFrameEnd, 20);
    EXPECT_STREQ(printer.ReadClock(), "2009-05-17 14:03");
    EXPECT_EQ(peer.receivedBytes(), korvel::test::PlainFrame("0#c"));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1], "<COM3><,> Odpowiedź: [x1B]P1#C9;5;17;14;3;9[x1B]\\");

    peer.clearReceived();
    peer.on(korvel::test::PlainFrame("23#s"), kStatusNew, 20);
    // The first argument goes into the command, as 23#s. The second stays in the program and
    // selects which item of the answer is returned.
    EXPECT_STREQ(printer.ReadStatus(23, 6), "23.00;8.00;5.00;0.00;0.00;zw;-1;");
    EXPECT_EQ(peer.receivedBytes(), korvel::test::PlainFrame("23#s"));
    EXPECT_EQ(printer.LastAnswer().ToString(), kStatusNew);

    peer.on(korvel::test::PlainFrame("#v"), "\x1BP5#RQX-7LT /1.02" + kFrameEnd, 20);
    EXPECT_STREQ(printer.Identify(2), "1.02");
    EXPECT_EQ(printer.ModelCode(), 6);
    EXPECT_EQ(printer.ModelVariant(), 5);
}

// The answer names KAPTOR, yet without #R it counts as no identification. The stored code 4 and
// variant 3 must survive it, since VariantS 3 and 4 decide the form of the VAT command.
TEST_F(Commands, IdentifyWithoutMarkerKeepsTheModel)
{
    identifyAsVariant3();
    peer.on(korvel::test::PlainFrame("#v"), "\x1BPKAPTOR/2" + kFrameEnd, 5);
    EXPECT_STREQ(printer.Identify(1), "");
    EXPECT_EQ(printer.ModelCode(), 4);
    EXPECT_EQ(printer.ModelVariant(), 3);
}

// Each query has its own patience: at least 200 ms for the clock, 1000 ms for the status and 2000
// ms for the identification, all in virtual time. Silence gives different results as well: the
// clock returns its zero date, the other two return empty text.
TEST_F(Commands, SilentPrinter)
{
    std::int64_t start = clock.nowMs();
    EXPECT_STREQ(printer.ReadClock(), "2000-00-00 00:00");
    EXPECT_GE(clock.nowMs() - start, 200);
    EXPECT_EQ(log.lines.back(), "<COM3><,> Brak odpowiedzi.");
    start = clock.nowMs();
    EXPECT_STREQ(printer.ReadStatus(0, 1), "") << "no invented status for a silent printer";
    EXPECT_GE(clock.nowMs() - start, 1000);
    EXPECT_STREQ(printer.ReadStatus(0, -1), "");
    start = clock.nowMs();
    EXPECT_STREQ(printer.Identify(1), "");
    EXPECT_GE(clock.nowMs() - start, 2000);
}

TEST_F(Commands, LongAndBinaryAnswers)
{
    std::string binary("\x1BP1#R", 5);
    // 37 is odd, so the products run through all 256 byte values, starting with a zero byte.
    // Neighbouring bytes differ by 0x25, so 0x1B is followed by 0x40 and not by a backslash. The
    // frame end therefore appears only at the very end and the reading cannot stop early.
    for (int i = 0; i < 20000; ++i)
        binary.push_back(static_cast<char>(i * 37));
    binary += "/x" + kFrameEnd;
    peer.on(korvel::test::PlainFrame("#v"), binary, 5);
    const std::string type = printer.Identify(0);
    EXPECT_LE(type.size(), 39u);
    EXPECT_EQ(printer.LastAnswer().ToString(), binary);

    peer.on(korvel::test::PlainFrame("0#s"), binary, 5);
    printer.ReadStatus(0, -1);
    // Compared through Result() because the returned C string would end at the first zero byte.
    EXPECT_EQ(printer.Result().ToString(), binary) << "the whole answer, zero bytes included";
    EXPECT_EQ(printer.Result().Length(), static_cast<int>(binary.size()));
}

// A closed port gives empty text even for the clock, which on an open but silent line returns
// 2000-00-00 00:00. That lets a caller tell the two apart.
TEST_F(Commands, QueriesOnClosedPortGiveEmptyText)
{
    printer.ClosePort();
    log.lines.clear();
    EXPECT_STREQ(printer.ReadClock(), "");
    EXPECT_STREQ(printer.Identify(1), "");
    EXPECT_STREQ(printer.ReadStatus(0, 1), "");
    // Three queries with two lines each: the question is logged although nothing could be sent,
    // then the missing answer.
    ASSERT_EQ(log.lines.size(), 6u);
    EXPECT_EQ(log.lines[0], "<COM3><,> Zapytanie: [x1B]P0#c[x1B]\\");
    EXPECT_EQ(log.lines[1], "<COM3><,> Brak odpowiedzi.");
}

} // namespace
