// The protocol's document model: the template language (every value text,
// never markup; faults named with their line), what the exchange tells
// (steps in order, the header and NIP as sent, only when their step ended
// "ok"), the before and after values of a programming operation and of a
// visit, and the company settings file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Processes.h"
#include "ProtocolFixtures.h"
#include "history/Protocol.h"
#include "history/ProtocolExchange.h"

namespace {

using korvel::protocol::FillTemplate;
using korvel::protocol::TemplateFields;
using korvel::test::operationOf;
using korvel::test::questionLine;
using korvel::test::readoutOf;

struct TemplateCase {
    const char* name;
    const char* source;
    const char* expected;
};

TemplateFields sample()
{
    TemplateFields f;
    f.text["nazwa"] = "<b>Sklep</b> & \"Syn\" 'x'";
    f.text["pusty"] = "";
    f.text["firma"] = "Serwis";
    f.flags["tak"] = true;
    f.flags["nie"] = false;
    TemplateFields a;
    a.text["lp"] = "1";
    a.text["v"] = "<i>";
    TemplateFields b;
    b.text["lp"] = "2";
    b.lists["pod"] = {TemplateFields{}};
    b.lists["pod"][0].text["w"] = "w2";
    f.lists["rows"] = {a, b};
    f.lists["brak"] = {};
    return f;
}

class TemplateTable : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(TemplateTable, Fills)
{
    std::string out;
    std::string error;
    ASSERT_TRUE(FillTemplate(GetParam().source, sample(), out, error)) << error;
    EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateTable,
    ::testing::Values(TemplateCase{"markup_in_a_value_is_text", "<p>{{nazwa}}</p>",
                                   "<p>&lt;b&gt;Sklep&lt;/b&gt; &amp; &quot;Syn&quot; &#39;x&#39;</p>"},
                      // There is no unescaped form: "{{{" names no field.
                      TemplateCase{"triple_braces_are_no_raw_form", "{{{nazwa}}}", "}"},
                      TemplateCase{"unknown_field_is_empty", "[{{nieznane}}]", "[]"},
                      TemplateCase{"list_repeats_with_outer_names", "{{#rows}}{{lp}}{{v}}{{firma}};{{/rows}}",
                                   "1&lt;i&gt;Serwis;2Serwis;"},
                      TemplateCase{"nested_list", "{{#rows}}{{#pod}}{{w}}{{/pod}}{{/rows}}", "w2"},
                      TemplateCase{"flags_and_inverse",
                                   "{{#tak}}T{{/tak}}{{#nie}}N{{/nie}}{{^nie}}n{{/nie}}{{^tak}}t{{/tak}}",
                                   "Tn"},
                      TemplateCase{"empty_list_and_text_inverse",
                                   "{{^brak}}pusto{{/brak}}{{#pusty}}X{{/pusty}}{{^pusty}}-{{/pusty}}",
                                   "pusto-"},
                      TemplateCase{"comment_dropped", "a{{! uwaga }}b", "ab"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Template, FaultsNameTheLineAndGiveNoOutput)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a\n{{#rows}}x", "wiersz 2: niezamknięta sekcja {{#rows}}"},
        {"a\nb\n{{/rows}}", "wiersz 3: zamknięcie sekcji {{/rows}} bez otwarcia"},
        {"{{nazwa", "wiersz 1: niezamknięte \"{{\""},
        {"{{ }}", "wiersz 1: pusta nazwa pola"},
    };
    for (const auto& [source, message] : cases) {
        std::string out = "stare";
        std::string error;
        EXPECT_FALSE(FillTemplate(source, sample(), out, error)) << source;
        EXPECT_NE(error.find(message), std::string::npos) << source << " -> " << error;
        EXPECT_TRUE(out.empty());
    }
}

// Sections of one list nested in each other repeat its rows to the power of
// the depth: a hostile template ends with an error, not a hang or a huge file.
TEST(Template, RepeatedNestingIsBounded)
{
    TemplateFields f;
    f.lists["r"] = std::vector<TemplateFields>(4);
    std::string empty;
    std::string wide;
    for (int i = 0; i < 30; ++i) {
        empty = "{{#r}}" + empty + "{{/r}}";
        wide = "{{#r}}" + wide + "xxxxxxxxxxxxxxxx{{/r}}";
    }
    for (const std::string& source : {empty, wide}) {
        std::string out;
        std::string error;
        EXPECT_FALSE(FillTemplate(source, f, out, error));
        EXPECT_NE(error.find("szablon, wiersz 1: "), std::string::npos) << error;
        EXPECT_TRUE(out.empty());
    }
}

// A fiscalization's exchange as the recorder writes it: step lines around
// the frames, a readout step nested in the clock step.
std::string fiscalExchange(const char* headerResult = "ok")
{
    return "-- daily-report 2026-12-18 10:00\n" + questionLine("1;26;12;18#r") + "-- daily-report: ok\n" +
           "-- header\n" +
           questionLine("0$f\x0E"
                        "FIRMA \xA3\xF3\x9F"
                        "d\x14\r  ul. D\xB3uga 5\r\xFF") +
           "<com3><,> Odpowiedź: [x1B]P1#E5[x1B]\\\n" + "-- header: " + headerResult + "\n" +
           "-- clock czas komputera\n-- readout\n-- readout: ok\n-- clock: ok\n" + "-- nip 123-45-67-890\n" +
           questionLine("1$fNIP 123-45-67-890\xFF") + "-- nip: ok\n";
}

TEST(ProtocolExchange, StepsInOrderWithTheHeaderAndNipAsSent)
{
    const korvel::protocol::ExchangeFacts f = korvel::protocol::ReadExchange(fiscalExchange(), "ok");
    const std::vector<std::tuple<std::string, std::string, std::string, int>> expected = {
        {"daily-report", "2026-12-18 10:00", "ok", 0},
        {"header", "", "ok", 0},
        {"clock", "czas komputera", "ok", 0},
        {"readout", "", "ok", 1},
        {"nip", "123-45-67-890", "ok", 0}};
    ASSERT_EQ(f.steps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(f.steps[i].kind, std::get<0>(expected[i])) << i;
        EXPECT_EQ(f.steps[i].detail, std::get<1>(expected[i])) << i;
        EXPECT_EQ(f.steps[i].result, std::get<2>(expected[i])) << i;
        EXPECT_EQ(f.steps[i].depth, std::get<3>(expected[i])) << i;
    }
    ASSERT_TRUE(f.header.has_value());
    ASSERT_EQ(f.header->size(), 2u);
    EXPECT_EQ((*f.header)[0].text, "FIRMA Łóźd"); // Polish letters back from Mazovia
    EXPECT_TRUE((*f.header)[0].wide);
    EXPECT_EQ((*f.header)[1].text, "ul. Długa 5");
    EXPECT_FALSE((*f.header)[1].wide);
    ASSERT_TRUE(f.nip.has_value());
    EXPECT_EQ(*f.nip, "123-45-67-890");
}

TEST(ProtocolExchange, AFrameCountsOnlyWhenItsStepEndedOk)
{
    EXPECT_FALSE(korvel::protocol::ReadExchange(fiscalExchange("nie wysłano"), "ok").header);
    // A header operation's own frame: the operation's result decides.
    const std::string own = questionLine("0$fSKLEP\r\xFF");
    EXPECT_TRUE(korvel::protocol::ReadExchange(own, "ok").header);
    EXPECT_FALSE(korvel::protocol::ReadExchange(own, "nie wysłano").header);
    // Answers and lines that are no frame are not taken for questions.
    EXPECT_FALSE(korvel::protocol::QuestionPayload("<com3><,> Odpowiedź: [x1B]P0$fX[x1B]\\"));
    EXPECT_FALSE(korvel::protocol::QuestionPayload("<com3><,> Zapytanie: [x05]"));
}

// The value of a field in a list of compared rows.
const TemplateFields* row(const std::vector<TemplateFields>& rows, const std::string& field)
{
    for (const TemplateFields& r : rows)
        if (r.text.at("pole") == field)
            return &r;
    return nullptr;
}

TEST(ProtocolFields, BeforeAndAfterOfAProgrammingOperationAndOfTheVisit)
{
    using korvel::history::OperationRow;
    // Visit 1 (an earlier day) sent a header; visit 2: a readout, a header
    // write that ends with no readout, a fiscalization, a closing readout.
    std::vector<OperationRow> ops;
    ops.push_back(operationOf(1, 1, "header", "2026-12-01 09:00:00"));
    ops.back().exchange = questionLine("0$fSTARA\r\xFF");
    ops.push_back(operationOf(2, 2, "readout", "2026-12-18 10:00:00"));
    ops.back().after = readoutOf("Tryb szkoleniowy.", "2026-12-18 10:00");
    ops.push_back(operationOf(3, 2, "header", "2026-12-18 10:01:00"));
    ops.back().before = ops[1].after;
    ops.back().exchange = questionLine("0$fNOWA\r\xFF");
    ops.push_back(operationOf(4, 2, "fiscalization", "2026-12-18 10:02:00"));
    ops.back().before = ops[1].after;
    ops.back().after = readoutOf("Tryb fiskalny.", "2026-12-18 10:05");
    ops.back().exchange = fiscalExchange();
    ops.push_back(operationOf(5, 2, "test-receipt", "2026-12-18 10:06:00"));

    korvel::protocol::ProtocolSettings settings{"Serwis Żółw", "ul. Ćmy 1", "Jan Łęcki", ""};
    TemplateFields visit;
    ASSERT_TRUE(korvel::protocol::ProtocolFields(korvel::test::deviceOf(), ops, {false, 2}, settings,
                                                 "2026-12-18 11:00:00", visit));
    EXPECT_EQ(visit.text.at("tytul"), "Protokół wizyty serwisowej");
    EXPECT_EQ(visit.text.at("firma"), "Serwis Żółw");
    EXPECT_EQ(visit.text.at("od"), "2026-12-18 10:00:00");
    EXPECT_EQ(visit.text.at("do"), "2026-12-18 10:06:00");
    ASSERT_EQ(visit.lists.at("operacje").size(), 4u);
    EXPECT_EQ(visit.lists.at("operacje")[0].text.at("lp"), "2"); // numbered as the device's list
    EXPECT_EQ(visit.lists.at("operacje")[3].text.at("operacja"), "Paragon testowy");
    ASSERT_EQ(visit.lists.at("zmiany").size(), 2u); // the header write and the fiscalization
    ASSERT_EQ(visit.lists.at("fiskalizacje").size(), 1u);

    // The header write shows what it programs: before from the earlier visit, after as sent.
    const auto& header = visit.lists.at("zmiany")[0].lists.at("pola");
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0].text.at("pole"), "Nagłówek, wiersz 1");
    EXPECT_EQ(header[0].text.at("przed"), "STARA");
    EXPECT_EQ(header[0].text.at("po"), "NOWA");
    EXPECT_TRUE(header[0].flags.at("zmieniono"));
    EXPECT_TRUE(header[0].flags.at("pierwszy"));

    // The fiscalization shows every value: mode changed, NIP as sent (none
    // known before: not marked), rates unchanged.
    EXPECT_EQ(row(visit.lists.at("zmiany")[1].lists.at("pola"), "NIP")->text.at("przed"),
              korvel::protocol::kUnknown);
    EXPECT_FALSE(row(visit.lists.at("zmiany")[1].lists.at("pola"), "NIP")->flags.at("zmieniono"));
    const auto& fiscal = visit.lists.at("zmiany")[1].lists.at("pola");
    EXPECT_EQ(row(fiscal, "Tryb")->text.at("przed"), "Tryb szkoleniowy.");
    EXPECT_EQ(row(fiscal, "Tryb")->text.at("po"), "Tryb fiskalny.");
    EXPECT_EQ(row(fiscal, "Tryb")->text.at("zmiana"), "zmieniono");
    EXPECT_EQ(row(fiscal, "NIP")->text.at("po"), "123-45-67-890");
    EXPECT_EQ(row(fiscal, "Nagłówek, wiersz 1")->text.at("przed"), "NOWA");
    EXPECT_EQ(row(fiscal, "Nagłówek, wiersz 2")->text.at("po"), "ul. Długa 5");
    EXPECT_FALSE(row(fiscal, "Stawka VAT A")->flags.at("zmieniono"));
    const auto& steps = visit.lists.at("fiskalizacje")[0].lists.at("kroki");
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[3].text.at("krok"), "Odczyt");
    EXPECT_TRUE(steps[3].flags.at("podkrok"));
    EXPECT_EQ(steps[4].text.at("lp"), "4");

    // The visit as a whole: from the first readout to the last.
    const auto& state = visit.lists.at("stan");
    EXPECT_EQ(row(state, "Tryb")->text.at("przed"), "Tryb szkoleniowy.");
    EXPECT_EQ(row(state, "Tryb")->text.at("po"), "Tryb fiskalny.");
    EXPECT_EQ(row(state, "Zegar drukarki")->text.at("po"), "2026-12-18 10:05");
    EXPECT_EQ(row(state, "Nagłówek, wiersz 1")->text.at("przed"), "STARA");

    TemplateFields one;
    ASSERT_TRUE(
        korvel::protocol::ProtocolFields(korvel::test::deviceOf(), ops, {true, 4}, settings, "", one));
    EXPECT_EQ(one.text.at("tytul"), "Protokół fiskalizacji");
    EXPECT_EQ(one.lists.at("operacje").size(), 1u);
    EXPECT_FALSE(one.lists.count("stan"));
    EXPECT_FALSE(
        korvel::protocol::ProtocolFields(korvel::test::deviceOf(), ops, {true, 99}, settings, "", one));
    EXPECT_EQ(korvel::protocol::VisitsOf(ops), (std::vector<std::int64_t>{1, 2}));
}

TEST(ProtocolSettings, KeptInCp1250WithOneLineEach)
{
    korvel::test::TempDir dir;
    const std::string folder = dir.path.string();
    EXPECT_EQ(korvel::protocol::LoadProtocolSettings(folder).company, "");
    ASSERT_TRUE(korvel::protocol::SaveProtocolSettings(
        folder, {"Serwis \"Żółć\" & syn", "ul. Długa 5\r\n00-001 Łódź", "Łukasz Gęś", ""}));
    const std::string bytes = korvel::test::readFile(dir.path / korvel::protocol::kProtocolSettingsFile);
    EXPECT_NE(bytes.find("Firma=Serwis \"\xAF\xF3\xB3\xE6\" & syn\r\n"), std::string::npos);
    const korvel::protocol::ProtocolSettings s = korvel::protocol::LoadProtocolSettings(folder);
    EXPECT_EQ(s.company, "Serwis \"Żółć\" & syn");
    EXPECT_EQ(s.address, "ul. Długa 5  00-001 Łódź");
    EXPECT_EQ(s.technician, "Łukasz Gęś");

    std::string error;
    EXPECT_TRUE(
        korvel::protocol::FindProtocolTemplate({"", "", "", (dir.path / "brak.html").string()}, folder, error)
            .empty());
    EXPECT_NE(error.find("brak.html"), std::string::npos);
    // A company's own copy in the settings folder comes first.
    std::ofstream(dir.path / korvel::protocol::kProtocolTemplateFile) << "{{firma}}";
    EXPECT_EQ(korvel::protocol::FindProtocolTemplate({}, folder, error),
              (dir.path / korvel::protocol::kProtocolTemplateFile).string());
}

} // namespace
