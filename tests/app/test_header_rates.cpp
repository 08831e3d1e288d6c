// Header record, VAT rate texts and NIP forms of the entity fields, and the
// requests the header and rate buttons send.
#include <gtest/gtest.h>

#include "FieldMap.h"
#include "ScriptedDialogs.h"
#include "ServiceFixture.h"
#include "app/HeaderRates.h"

using namespace korvel::test;

namespace {

// Makes the three controls of all eight lines. Lines not given are empty, and the boxes for large
// (BLine) and centred (CLine) text are unticked.
FieldMap headerFields(const std::vector<std::string>& lines)
{
    FieldMap f;
    for (int n = 1; n <= 8; ++n) {
        const std::size_t i = static_cast<std::size_t>(n - 1);
        f.add("Line" + std::to_string(n), i < lines.size() ? lines[i] : "");
        f.add("BLine" + std::to_string(n), "0");
        f.add("CLine" + std::to_string(n), "0");
    }
    return f;
}

// Adds fields only for the rates given, from E_VatA on. A shorter list therefore leaves controls
// missing, which is a different case from an empty field.
FieldMap rateFields(const std::vector<std::string>& rates)
{
    FieldMap f;
    for (std::size_t i = 0; i < rates.size(); ++i)
        f.add(std::string("E_Vat") + static_cast<char>('A' + i), rates[i]);
    return f;
}

} // namespace

TEST(HeaderRecord, LineCountsAndStatus)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int status;
        int count;
    };
    const std::string fifty(50, 'x');
    const std::string fortyNine(49, 'x');
    const Case cases[] = {
        {"all lines empty", {}, -1, 0},
        {"one letter in Line1 only", {"A"}, -1, 0},
        {"only Line3, two letters", {"", "", "AB"}, 1, 3},
        {"Line8 takes part", {"Firma", "", "", "", "", "", "", "NIP 1"}, 1, 8},
        {"one-letter lines after the last are left out", {"Firma", "Adres", "x", ""}, 1, 2},
        {"a line of 49 bytes fits", {fortyNine}, 1, 1},
        {"a line of 50 bytes is refused", {"Firma", fifty}, -2, 0},
    };
    for (const Case& c : cases) {
        const HeaderRecordType r = BuildHeaderRecord(headerFields(c.lines));
        EXPECT_EQ(r.status, c.status) << c.name;
        // The count has a meaning only for an accepted header; the 0 in the failing cases is a
        // filler.
        if (r.status == 1) {
            EXPECT_EQ(r.lineCount, c.count) << c.name;
        }
    }
    // Polish letters count as one byte each in the printer's code page.
    std::string polish;
    // 49 letters take 98 bytes in UTF-8 but 49 after conversion, so the length must be measured on
    // the converted text. One more letter makes 50 and is refused.
    for (int i = 0; i < 49; ++i)
        polish += "ł";
    EXPECT_EQ(BuildHeaderRecord(headerFields({polish})).status, 1);
    EXPECT_EQ(BuildHeaderRecord(headerFields({polish + "ł"})).status, -1);
}

TEST(HeaderRecord, EmptyLinesBeforeTheLastBecomeASpaceAndFlagsFollowTheBoxes)
{
    FieldMap f = headerFields({"", "", "AB"});
    f.setFieldText("BLine3", "1");
    f.setFieldText("CLine3", "1");
    f.setFieldText("CLine1", "1");
    const HeaderRecordType r = BuildHeaderRecord(f);
    ASSERT_EQ(r.status, 1);
    ASSERT_EQ(r.Lines().size(), 3u);
    EXPECT_EQ(r.text[0], " ");
    EXPECT_EQ(r.text[1], " ");
    EXPECT_EQ(r.text[2], "AB");
    EXPECT_EQ(r.flags[0], 2);
    EXPECT_EQ(r.flags[1], 0);
    EXPECT_EQ(r.flags[2], 3);
    // The text goes to the printer in CP1250.
    EXPECT_EQ(BuildHeaderRecord(headerFields({"Łódź"})).text[0], "\xA3\xF3\x64\x9F");
}

TEST(HeaderRecord, MissingControlsNameTheirLine)
{
    FieldMap f = headerFields({"Firma"});
    f.remove("CLine5");
    EXPECT_EQ(BuildHeaderRecord(f).status, -5);
    EXPECT_EQ(HeaderMessage(5),
              "Sprawdź nagłówek w linii numer: 5\nZawiera niedopuszczalne znaki,\nalbo jest "
              "pusty\nNie można nagłówka zapisać.");
}

TEST(VatRates, RateTexts)
{
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        int result;
        std::vector<double> rates;
    };
    // On success exempt rates become -2 and inactive ones -1, whatever the case of the letters. A
    // failure is the negative position of the letter at fault: with ZW in C and F the second one
    // counts, giving -6. The failing cases list no rates, so the loop below compares nothing for
    // them.
    const Case cases[] = {
        {"the usual set", {"23", "8", "5", "0", "ZW", "NAK", "nak"}, 1, {23, 8, 5, 0, -2, -1, -1}},
        {"decimal comma", {"23,5", "8.5", "5", "0", "zw", "nak", "nak"}, 1, {23.5, 8.5, 5, 0, -2, -1, -1}},
        {"NAK and ZW together count as inactive",
         {"ZWNAK", "8", "5", "0", "zw", "nak", "nak"},
         1,
         {-1, 8, 5, 0, -2, -1, -1}},
        {"exempt twice names the second", {"23", "8", "ZW", "0", "5", "zw", "nak"}, -6, {}},
        {"two points", {"23", "23.5.1", "5", "0", "zw", "nak", "nak"}, -2, {}},
        {"percent sign", {"23%", "8", "5", "0", "zw", "nak", "nak"}, -1, {}},
        {"letters", {"23", "8", "abc", "0", "zw", "nak", "nak"}, -3, {}},
        {"empty field", {"23", "8", "5", "", "zw", "nak", "nak"}, -4, {}},
        {"a lone point is no rate", {"23", "8", "5", "0", ".", "nak", "nak"}, -5, {}},
        {"a lone comma is no rate", {"23", "8", "5", "0", "zw", "nak", ","}, -7, {}},
    };
    for (const Case& c : cases) {
        // Cleared for every case, so no value can be left over from the one before.
        double rates[7] = {0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(ParseVatRates(rateFields(c.texts), "E_Vat", rates), c.result) << c.name;
        for (std::size_t i = 0; i < c.rates.size(); ++i)
            EXPECT_DOUBLE_EQ(rates[i], c.rates[i]) << c.name << " letter " << i;
    }
    // The message takes the letter, not the position: result -6 belongs to F, the sixth letter.
    EXPECT_EQ(VatRatesMessage('F'), "Podano nieprawidłowe stawki VAT\nMoże wystapić tylko jedna stawka "
                                    "zwolniona.\nBłąd wystąpił w stawce F.");
}

TEST(VatRates, MissingFieldKeepsItsRate)
{
    // Distinct start values show which places were written. Only A and B have fields, so C to G
    // keep theirs and the result is still 1, whereas a field that exists but is empty gives an
    // error.
    double rates[7] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(ParseVatRates(rateFields({"23", "8"}), "E_Vat", rates), 1);
    EXPECT_DOUBLE_EQ(rates[0], 23);
    EXPECT_DOUBLE_EQ(rates[2], 3);
    EXPECT_DOUBLE_EQ(rates[6], 7);
}

TEST(VatRates, DecimalNumberTexts)
{
    // One point or comma is allowed and digits on one side of it are enough. Signs, spaces and a
    // second separator are refused, even if the two separators differ.
    const std::pair<const char*, bool> cases[] = {
        {"23", true},  {"23,5", true}, {"0.5", true},  {".5", true},     {"5.", true},
        {"", false},   {".", false},   {",", false},   {"1.2.3", false}, {"1,2.3", false},
        {"-5", false}, {"5 ", false},  {"23%", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsDecimalNumber(text), valid) << '"' << text << '"';
}

TEST(Nip, Forms)
{
    // -1 means a character that is not allowed, -2 a text that is too short; "123/456" is both and
    // gives -1. Ten leading digits are enough, whatever follows them. With hyphens among the first
    // ten characters the full 13 are needed, so "123-4567890" is too short although it has ten
    // digits.
    const std::pair<const char*, int> cases[] = {
        {"1234567890", 1},      {"123-45-67-890", 1},
        {"123-456-78-90", 1},   {"987-65-43-210", 1},
        {"123456789", -2},      {"123 456 78 90", -1},
        {"1234567890123", 1},   {"1234567890-", 1},
        {"123-45-67-89", -2},   {"", -2},
        {"12345678901234x", 1}, {"123/456", -1},
        {"123-4567890", -2},
    };
    for (const auto& [text, result] : cases)
        EXPECT_EQ(CheckNip(text), result) << '"' << text << '"';
}

TEST(ParseIntegerText, LeadingNumber)
{
    // Leading spaces are skipped and reading stops at the first character that is no digit. Text
    // without a number gives 0, the same as a typed 0.
    EXPECT_EQ(ParseInteger("  217 bajtów"), 217);
    EXPECT_EQ(ParseInteger("-12"), -12);
    EXPECT_EQ(ParseInteger("+7x"), 7);
    EXPECT_EQ(ParseInteger("abc"), 0);
}

struct HeaderRatesOnPrinter : ServiceFixture {};

TEST_F(HeaderRatesOnPrinter, HeaderButtonSendsTheHeaderAndThePrinterStoresIt)
{
    connect();
    setEntity({"FIRMA", "ul. Długa 5", "", "x"}, {}, "");
    window.fields.setFieldText("BLine1", "1");
    window.fields.setFieldText("CLine2", "0");
    EXPECT_TRUE(WriteHeader(context()));
    // Line 1 large and centred: (20 - 5) / 2 = 7 spaces; line 2 plain; 'ł' in Mazovia.
    EXPECT_EQ(sent(), CheckedFrame("0$f\x0E" + std::string(7, ' ') + "FIRMA\x14\rul. D\x92uga 5\r\xFF"));
    EXPECT_TRUE(messages().empty());
    // The printer stores the bare text: the centring spaces and the codes for large type are not
    // part of it, and 'ł' is back from its Mazovia byte.
    ASSERT_EQ(sim->header().size(), 2u);
    EXPECT_EQ(sim->header()[0].text, "FIRMA");
    EXPECT_TRUE(sim->header()[0].doubleWidth);
    EXPECT_EQ(sim->header()[1].text, "ul. Długa 5");
    // The request opens the port for itself and must leave it closed.
    EXPECT_FALSE(window.printer.Port().IsOpen());
}

TEST_F(HeaderRatesOnPrinter, InvalidHeaderOrRatesSendNothing)
{
    connect();
    EXPECT_FALSE(WriteHeader(context()));
    // ZW stands in C and in E. The second one is at fault, so the message names E.
    setEntity({}, {"23", "8", "ZW", "0", "zw", "nak", "nak"}, "");
    EXPECT_FALSE(WriteVatRates(context()));
    EXPECT_EQ(sent(), "");
    ASSERT_EQ(window.dialogs.prompts().size(), 2u);
    EXPECT_EQ(window.dialogs.prompts()[0].text, HeaderMessage(1));
    EXPECT_EQ(window.dialogs.prompts()[0].title, window.Caption());
    EXPECT_EQ(window.dialogs.prompts()[1].text, VatRatesMessage('E'));
    EXPECT_EQ(window.dialogs.prompts()[1].buttons, korvel::DialogButtons::Ok);
}

TEST_F(HeaderRatesOnPrinter, RatesInTheOldFormThenTheConfirmation)
{
    connect();
    setEntity({}, {"23", "8", "5", "0", "zw", "nak", "nak"}, "");
    // The question comes after the rates were sent. Cancel makes the call return false, but the
    // printer has already taken the rates, as the one counted change below shows.
    window.dialogs.answer(korvel::DialogAnswer::Cancel);
    EXPECT_FALSE(WriteVatRates(context()));
    EXPECT_EQ(sent(), CheckedFrame("7;0;0;0;0;2;1;1$p23.00/8.00/5.00/0.00/0.00/0.00/0.00/"));
    ASSERT_EQ(window.dialogs.prompts().size(), 1u);
    EXPECT_EQ(window.dialogs.prompts()[0].text, kVatConfirmQuestion);
    EXPECT_EQ(window.dialogs.prompts()[0].buttons, korvel::DialogButtons::OkCancel);
    EXPECT_EQ(sim->rates(), (std::array<double, 7>{23, 8, 5, 0, -2, -1, -1}));
    EXPECT_EQ(sim->rateChanges(), 1);
    // No answer is queued any more, and the default one confirms.
    EXPECT_TRUE(WriteVatRates(context()));
}

struct RatesOnQx7 : ServiceFixture {
    RatesOnQx7() : ServiceFixture(qx7()) {}
    // Static because it supplies the argument of the base constructor, at a time when no object
    // exists yet.
    static korvel::sim::PrinterOptions qx7()
    {
        korvel::sim::PrinterOptions o;
        o.model = korvel::sim::Model::Qx7;
        o.variant = 4;
        return o;
    }
};

TEST_F(RatesOnQx7, RatesInTheNewForm)
{
    connect();
    setEntity({}, {"23", "8", "5", "0", "zw", "nak", "nak"}, "");
    EXPECT_TRUE(WriteVatRates(context()));
    // The new form has no list of kinds. Exempt and inactive are written among the amounts as 100
    // and 101, and the printer ends up with the same rates as from the old form.
    EXPECT_EQ(sent(), CheckedFrame("7$p23.00/8.00/5.00/0.00/100/101/101/"));
    EXPECT_EQ(sim->rates(), (std::array<double, 7>{23, 8, 5, 0, -2, -1, -1}));
}

TEST_F(HeaderRatesOnPrinter, AFrameThatDidNotGoOutIsAFailureAndAsksNothing)
{
    setEntity({"FIRMA"}, {"23", "8", "5", "0", "zw", "nak", "nak"}, "");
    // No such port: the port does not open and no write goes out.
    window.printer.SetPort("com9", 9600);
    EXPECT_FALSE(WriteHeader(context()));
    EXPECT_FALSE(WriteVatRates(context()));
    // The confirmation is asked only after the rates really went out, and a failed write shows no
    // message either.
    EXPECT_TRUE(window.dialogs.prompts().empty());
}

TEST_F(HeaderRatesOnPrinter, NothingStartsDuringAnotherExchange)
{
    connect();
    // Header and rates are valid here, so the exchange mark is the only reason for the refusal.
    setEntity({"FIRMA"}, {"23", "8", "5", "0", "zw", "nak", "nak"}, "");
    window.printer.SetInExchange(true);
    EXPECT_FALSE(WriteHeader(context()));
    EXPECT_FALSE(WriteVatRates(context()));
    window.printer.SetInExchange(false);
    EXPECT_EQ(sent(), "");
    EXPECT_TRUE(window.dialogs.prompts().empty());
}
