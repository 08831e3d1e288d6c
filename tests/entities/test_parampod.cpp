// Entity files: the written form, the round trip of every field, and how a
// file of any content fills or clears the fields.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "EntityFields.h"
#include "Processes.h"
#include "ScriptedDialogs.h"
#include "entities/Parampod.h"

namespace {

using korvel::test::entityFields;
using korvel::test::FieldMap;
using korvel::test::readFile;
using korvel::test::TempDir;

// Takes the literal by reference to its array, so N counts embedded zero bytes as well; a plain
// const char* would end at the first one. N - 1 drops just the terminating zero: the literal
// "NIP=12\x00" "34\r\n" has N = 12 and gives 11 bytes.
template <std::size_t N> std::string bytes(const char (&s)[N])
{
    return std::string(s, N - 1);
}

// Binary mode keeps "\r\n" and lone "\n" as the caller spelled them. The stream closes when the
// function returns, so the bytes are on disk before a test calls Load on the same path.
void writeBytes(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// A field map with every field set to something, so clearing shows.
FieldMap filledFields()
{
    FieldMap f = entityFields();
    for (int n = 1; n <= 8; ++n) {
        f.setFieldText("Line" + std::to_string(n), "stare " + std::to_string(n));
        f.setFieldText("BLine" + std::to_string(n), "1");
        f.setFieldText("CLine" + std::to_string(n), "1");
    }
    f.setFieldText("ENIP", "111");
    // The range A to G gives the seven E_Vat fields, which pair with the keys PTUA to PTUG.
    for (char c = 'A'; c <= 'G'; ++c)
        f.setFieldText(std::string("E_Vat") + c, "99");
    return f;
}

// Every field that is not named in `set` is empty or unchecked.
void expectOnly(const FieldMap& f, const std::map<std::string, std::string>& set)
{
    // Walks the fields that exist in the map, so a field left over from filledFields() is reported
    // by its name even when the case says nothing about it.
    for (const auto& [name, value] : f.fields()) {
        const auto it = set.find(name);
        // rfind with position 0 can match at index 0 alone, which makes this a prefix test. The
        // fields it picks are check boxes, whose cleared state is "0" and not an empty text.
        const bool box = name.rfind("BLine", 0) == 0 || name.rfind("CLine", 0) == 0;
        // A named field must hold its given value; otherwise a box must hold "0" and a text field
        // nothing.
        const std::string expected = it != set.end() ? it->second : box ? "0" : "";
        EXPECT_EQ(value, expected) << name;
    }
}

// The row order is the line order of the written file: rows 0-7 are Linia1-8, 8 is NIP, 9-16
// LineBold1-8, 17-24 LineCenter1-8 and 25-31 PTUA-PTUG. Moving a row therefore changes the file
// format, which the save test below compares byte for byte.
TEST(EntityFile, DescriptorTableHas32RowsInFileOrder)
{
    int rows = 0;
    // The table has no stored length; a row with kind 0 ends it and is not counted, so the 32 data
    // rows need that closing row after them.
    while (EntityDescriptors[rows].kind != 0)
        ++rows;
    EXPECT_EQ(rows, 32);
    EXPECT_STREQ(EntityDescriptors[0].key, "Linia1");
    EXPECT_STREQ(EntityDescriptors[8].component, "ENIP");
    // LineBold4 is the fourth row of the block that starts at 9, so its index is 9 + 3 = 12;
    // LineCenter4 likewise is 17 + 3 = 20 and PTUC 25 + 2 = 27.
    EXPECT_STREQ(EntityDescriptors[12].key, "LineBold4");
    EXPECT_STREQ(EntityDescriptors[12].component, "BLine4");
    EXPECT_STREQ(EntityDescriptors[20].key, "LineCenter4");
    EXPECT_STREQ(EntityDescriptors[20].component, "CLine4");
    EXPECT_STREQ(EntityDescriptors[27].key, "PTUC");
    EXPECT_STREQ(EntityDescriptors[27].component, "E_VatC");
    EXPECT_STREQ(EntityDescriptors[31].key, "PTUG");
}

TEST(EntityFile, SaveWritesAll32LinesInCp1250WithCrLf)
{
    TempDir dir;
    FieldMap f = entityFields();
    // Fields hold UTF-8, so the three Polish letters take two bytes each here. The "d" is spelled
    // \x64 because a hex escape swallows all hex digits that follow it, and a plain d would become
    // part of \xB3.
    f.setFieldText("Line1", "Sklep \xC5\x81\xC3\xB3\x64\xC5\xBA"); // "Sklep Łódź"
    f.setFieldText("BLine1", "1");
    f.setFieldText("CLine3", "1");
    f.setFieldText("ENIP", "525-000-00-00");
    f.setFieldText("E_VatA", "23");
    const auto path = dir.path / "a.pod";
    ASSERT_TRUE(ParamPodClass(EntityDescriptors, f).Save(path.c_str()));

    // In CP1250 each of the three Polish letters is a single byte: A3, F3 and 9F.
    std::string expected = "Linia1=Sklep \xA3\xF3\x64\x9F\r\n";
    // An empty field still gets its line, with nothing after the "=", so the file has 32 lines
    // whatever the fields hold.
    for (int n = 2; n <= 8; ++n)
        expected += "Linia" + std::to_string(n) + "=\r\n";
    expected += "NIP=525-000-00-00\r\n";
    // Boxes are written as 0 or 1, also when unchecked; this differs from the empty texts above.
    for (int n = 1; n <= 8; ++n)
        expected += "LineBold" + std::to_string(n) + "=" + (n == 1 ? "1" : "0") + "\r\n";
    for (int n = 1; n <= 8; ++n)
        expected += "LineCenter" + std::to_string(n) + "=" + (n == 3 ? "1" : "0") + "\r\n";
    expected += "PTUA=23\r\n";
    for (char c = 'B'; c <= 'G'; ++c)
        expected += std::string("PTU") + c + "=\r\n";
    EXPECT_EQ(readFile(path), expected);
}

TEST(EntityFile, SaveAndLoadRestoreEveryFieldExactly)
{
    TempDir dir;
    FieldMap original = entityFields();
    // Empty lines between filled ones, "=" inside values, Polish letters,
    // spaces at both ends, and both flags in every combination.
    const char* lines[8] = {
        "A=B=C", "",        " spacje po obu stronach ", "\xC4\x85\xC4\x99\xC5\x9B\xC5\xBC", "=", "x",
        "",      "ostatnia"};
    // The two low bits of n give the flags: n = 1 is bold alone, 2 is centred alone, 3 is both and
    // 4 is neither; 5 to 8 repeat the cycle.
    for (int n = 1; n <= 8; ++n) {
        original.setFieldText("Line" + std::to_string(n), lines[n - 1]);
        original.setFieldText("BLine" + std::to_string(n), (n & 1) ? "1" : "0");
        original.setFieldText("CLine" + std::to_string(n), (n & 2) ? "1" : "0");
    }
    original.setFieldText("ENIP", "");
    original.setFieldText("E_VatA", "23");
    original.setFieldText("E_VatB", "8,5");
    original.setFieldText("E_VatG", "zw");
    const auto path = dir.path / "b.pod";
    ASSERT_TRUE(ParamPodClass(EntityDescriptors, original).Save(path.c_str()));

    // The target starts with other values in its fields, so an empty value in the file has to
    // overwrite "stare 2" or "111" for the maps to come out equal.
    FieldMap loaded = filledFields();
    ASSERT_TRUE(ParamPodClass(EntityDescriptors, loaded).Load(path.c_str()));
    EXPECT_EQ(loaded.fields(), original.fields());
}

// One file content and the fields it must fill. The test starts from filledFields(), so a field
// missing from the map is expected to be emptied or unchecked, not left alone.
struct LoadCase {
    const char* name;
    std::string file;
    std::map<std::string, std::string> fields; // the rest is cleared
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LoadCase. Without it a failing case would be printed as a dump of the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class EntityLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(EntityLoad, FillsWhatTheFileSaysAndClearsTheRest)
{
    TempDir dir;
    const auto path = dir.path / "c.pod";
    writeBytes(path, GetParam().file);
    FieldMap f = filledFields();
    // The return value is left unchecked here, because the table states the outcome in fields
    // alone; the tests below cover what Load returns.
    ParamPodClass(EntityDescriptors, f).Load(path.c_str());
    expectOnly(f, GetParam().fields);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores. Contents with zero bytes go through bytes(), since a std::string built from a
// bare literal would stop at the first zero. The literal in the last case is split after \x00
// because the digits 34 would otherwise be read as part of the escape. For boxes the table sets
// the rule: "1" and "T" check, while "0", an empty value and the byte B9 do not.
INSTANTIATE_TEST_SUITE_P(
    Files, EntityLoad,
    testing::Values(
        LoadCase{"only_nip", "NIP=5250000000\r\n", {{"ENIP", "5250000000"}}},
        LoadCase{"leading_spaces_before_key", "  LineBold2=1\r\n", {{"BLine2", "1"}}},
        LoadCase{"space_before_equals_is_part_of_key", "LineBold2 =1\r\n", {}},
        LoadCase{"keys_are_case_sensitive", "linia1=X\r\n", {}},
        LoadCase{"center_zero", "LineCenter4=0\r\n", {}}, LoadCase{"center_empty", "LineCenter4=\r\n", {}},
        LoadCase{"center_letter_checks", "LineCenter4=T\r\n", {{"CLine4", "1"}}},
        LoadCase{"center_high_byte_does_not_check", "LineCenter4=\xB9\r\n", {}},
        LoadCase{"no_final_line_end", "PTUA=23", {{"E_VatA", "23"}}},
        LoadCase{"lf_only_lines", "PTUA=23\nPTUB=8\n", {{"E_VatA", "23"}, {"E_VatB", "8"}}},
        LoadCase{"space_after_equals_is_value", "Linia1= x \r\n", {{"Line1", " x "}}},
        LoadCase{"value_holding_equals", "Linia2=a=b\r\n", {{"Line2", "a=b"}}},
        LoadCase{
            "cp1250_letters", "Linia3=\xA3\xF3\x64\x9F\r\n", {{"Line3", "\xC5\x81\xC3\xB3\x64\xC5\xBA"}}},
        LoadCase{"order_does_not_matter", "PTUG=zw\r\nLinia1=a\r\n", {{"E_VatG", "zw"}, {"Line1", "a"}}},
        LoadCase{"duplicate_key_last_wins", "NIP=1\r\nNIP=2\r\n", {{"ENIP", "2"}}},
        LoadCase{"unknown_keys_and_lines_without_equals",
                 "Nieznany=1\r\nbez znaku\r\nNIP=7\r\n[sekcja]\r\n",
                 {{"ENIP", "7"}}},
        LoadCase{"short_lines_are_skipped", "ab\r\nNIP=3\r\n", {{"ENIP", "3"}}},
        LoadCase{"reading_stops_before_a_short_tail", "NIP=4\r\nX", {{"ENIP", "4"}}},
        LoadCase{"empty_file", "", {}},
        LoadCase{"binary", bytes("\x00\x01NIP=5\xFF\r\n\x00\x00\x1B\x5C"), {}},
        LoadCase{"zero_byte_ends_the_value",
                 bytes("NIP=12\x00"
                       "34\r\n"),
                 {{"ENIP", "12"}}}),
    [](const testing::TestParamInfo<LoadCase>& p) { return std::string(p.param.name); });

TEST(EntityFile, MissingHugeOrUnreadableFileClearsEveryField)
{
    TempDir dir;
    FieldMap f = filledFields();
    // The temporary path lives until the end of the full expression, so the pointer from c_str()
    // stays valid during Load.
    EXPECT_FALSE(ParamPodClass(EntityDescriptors, f).Load((dir.path / "brak.pod").c_str()));
    expectOnly(f, {});

    // A folder is no file either.
    f = filledFields();
    EXPECT_FALSE(ParamPodClass(EntityDescriptors, f).Load(dir.path.c_str()));
    expectOnly(f, {});
}

// The limit applies to the whole file in bytes, not to a single field. Load and Save both return
// false above it and show exactly one message, and what was there before stays: the fields in one
// case, the file on disk in the other.
TEST(EntityFile, OneSizeLimitForLoadingAndSavingAndTheUserIsTold)
{
    TempDir dir;
    korvel::test::ScriptedDialogs dialogs;
    // Over the limit (here by a long unknown key): refused with a message,
    // and the fields keep what they held.
    const std::string over = "Nieznany=" + std::string(kEntityFileLimit, 'x') + "\r\nNIP=1\r\n";
    // The content is 9 + 65536 + 2 + 7 = 65554 bytes. The ordinary NIP line at the end would
    // change ENIP from "111" to "1" if part of the file were taken.
    writeBytes(dir.path / "duzy.pod", over);
    FieldMap f = filledFields();
    const FieldMap before = f;
    EXPECT_FALSE(
        ParamPodClass(EntityDescriptors, f).ReportTo(&dialogs, "T").Load((dir.path / "duzy.pod").c_str()));
    EXPECT_EQ(f.fieldText("ENIP"), before.fieldText("ENIP"));
    EXPECT_EQ(f.fieldText("Line3"), before.fieldText("Line3"));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0], "Plik nie jest plikiem podmiotu: ma ponad 64 KB (65536 bajtów).\n" +
                                         (dir.path / "duzy.pod").string() +
                                         "\nPola podmiotu nie zostały zmienione.");

    // A header line that would make the file too large is not saved (the
    // tool never writes a file it would refuse to load); the old file stays.
    writeBytes(dir.path / "e.pod", "Linia1=stara\r\n");
    // Drops the message of the refused load, so the count of 1 below belongs to the save.
    dialogs.clear();
    f = entityFields();
    // "Linia1=", 65527 letters and the line end make 7 + 65527 + 2 = 65536 bytes, the limit
    // itself; the other 31 lines then push the file over it.
    f.setFieldText("Line1", std::string(65527, 'a'));
    EXPECT_FALSE(
        ParamPodClass(EntityDescriptors, f).ReportTo(&dialogs, "T").Save((dir.path / "e.pod").c_str()));
    EXPECT_EQ(readFile(dir.path / "e.pod"), "Linia1=stara\r\n");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0], "Nie udało się zapisać pliku:\n" + (dir.path / "e.pod").string() +
                                         "\nPlik na dysku nie został zmieniony.\nPodmiot zająłby ponad 64 KB "
                                         "(65536 bajtów).");

    // The largest file that is saved loads back whole: a 40,000-character
    // field and as much as the limit leaves.
    for (const std::size_t length : {std::size_t{40000}, kEntityFileLimit - 700}) {
        dialogs.clear();
        f = entityFields();
        f.setFieldText("Line2", std::string(length, 'b'));
        ASSERT_TRUE(
            ParamPodClass(EntityDescriptors, f).ReportTo(&dialogs, "T").Save((dir.path / "e.pod").c_str()));
        EXPECT_LE(std::filesystem::file_size(dir.path / "e.pod"), kEntityFileLimit);
        FieldMap g = filledFields();
        EXPECT_TRUE(
            ParamPodClass(EntityDescriptors, g).ReportTo(&dialogs, "T").Load((dir.path / "e.pod").c_str()));
        EXPECT_EQ(g.fieldText("Line2"), std::string(length, 'b'));
        // Also shows that no field was reported as cut short on the way back.
        EXPECT_TRUE(dialogs.messages().empty());
    }
}

TEST(EntityFile, AValueAFieldCannotHoldWholeIsNamed)
{
    // A form whose fields keep at most 10 characters, as a line edit with a
    // length limit does.
    struct ShortFields : FieldMap {
        // Copies the standard field set into the base, so the form has the same names as the
        // others and differs in how it stores text.
        ShortFields() : FieldMap(entityFields()) {}
        bool setFieldText(const std::string& name, const std::string& text) override
        {
            // substr(0, 10) returns shorter texts whole. "krotka" has 6 characters and fits, the
            // 30 letters of Linia4 and the 11 digits of NIP are cut to 10.
            return FieldMap::setFieldText(name, text.substr(0, 10));
        }
    } f;
    TempDir dir;
    korvel::test::ScriptedDialogs dialogs;
    writeBytes(dir.path / "e.pod",
               "Linia1=krotka\r\nLinia4=" + std::string(30, 'd') + "\r\nNIP=12345678901\r\n");
    // Cut values do not make the load fail: it returns true and shows one message that lists the
    // affected fields by their key in the file, not by the name of the form field.
    EXPECT_TRUE(
        ParamPodClass(EntityDescriptors, f).ReportTo(&dialogs, "T").Load((dir.path / "e.pod").c_str()));
    EXPECT_EQ(dialogs.messages(),
              std::vector<std::string>{"Pola podmiotu nie mieszczą całych wartości z pliku:\n" +
                                       (dir.path / "e.pod").string() + "\nObcięte pola: Linia4 NIP"});
}

TEST(EntityFile, FieldsTheWindowLacksAreSkippedBothWays)
{
    TempDir dir;
    FieldMap f = entityFields();
    // Save must still write the NIP line for the missing field, with an empty value, so the file
    // keeps its 32 lines in order.
    f.remove("ENIP");
    f.setFieldText("Line1", "a");
    const auto path = dir.path / "d.pod";
    ASSERT_TRUE(ParamPodClass(EntityDescriptors, f).Save(path.c_str()));
    // The neighbouring lines are part of the searched text, which checks the place of the empty
    // NIP line and not just its presence.
    EXPECT_NE(readFile(path).find("Linia8=\r\nNIP=\r\nLineBold1="), std::string::npos);

    writeBytes(path, "NIP=5\r\nLinia1=b\r\n");
    ParamPodClass(EntityDescriptors, f).Load(path.c_str());
    EXPECT_EQ(f.fieldText("Line1"), "b");
    // Loading a key whose field is missing must not create that field.
    EXPECT_FALSE(f.hasField("ENIP"));
}

TEST(EntityFile, FailedSaveIsReportedAndKeepsTheOldFile)
{
    TempDir dir;
    FieldMap f = entityFields();
    f.setFieldText("Line1", "nowa");
    // The folder does not exist: nothing can be written.
    EXPECT_FALSE(ParamPodClass(EntityDescriptors, f).Save((dir.path / "brak" / "e.pod").c_str()));

    // A read-only folder keeps the old file whole (the save is atomic).
    const auto ro = dir.path / "ro";
    std::filesystem::create_directory(ro);
    writeBytes(ro / "e.pod", "Linia1=stara\r\n");
    // Without write permission on the folder no entry can be created or renamed in it, yet the
    // existing e.pod itself could still be overwritten in place. A save that wrote straight into
    // the file would thus succeed here and lose the old content.
    std::filesystem::permissions(ro, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool saved = ParamPodClass(EntityDescriptors, f).Save((ro / "e.pod").c_str());
    // Restored before the checks, so that the folder's content can be deleted again whatever their
    // outcome.
    std::filesystem::permissions(ro, std::filesystem::perms::owner_all);
    // Permission bits do not stop root, so the result says nothing in that case.
    if (::geteuid() != 0) { // root writes anyway
        EXPECT_FALSE(saved);
        EXPECT_EQ(readFile(ro / "e.pod"), "Linia1=stara\r\n");
    }
}

TEST(EntityFile, RandomFilesNeverTouchOtherFieldsAndBoxesStayBoxes)
{
    TempDir dir;
    const auto path = dir.path / "r.pod";
    // A fixed seed makes the 300 files the same on each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    // A linear congruential generator; the unsigned arithmetic wraps at 2^32, which serves as its
    // modulus. The low bits of such a generator repeat after short periods, so the bytes and
    // pieces below are taken from higher bits.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const std::string pieces[] = {"Linia1=", "LineBold3=", "NIP=", "PTUG=", "=",
                                  "\r\n",    "\n",         "\r",   " ",     "x"};
    for (int round = 0; round < 300; ++round) {
        std::string file;
        const int n = static_cast<int>(next() % 40);
        // About a third of the steps add one arbitrary byte and the rest a piece of real syntax,
        // so that many files hold recognised keys with damaged surroundings. A count of 0 gives an
        // empty file.
        for (int i = 0; i < n; ++i)
            file += next() % 3 == 0 ? std::string(1, static_cast<char>(next() >> 24))
                                    : pieces[(next() >> 8) % 10];
        writeBytes(path, file);
        FieldMap f = filledFields();
        // No key in the file leads to this field, so neither the clearing nor the filling may
        // touch it.
        f.add("Other", "keep");
        ParamPodClass(EntityDescriptors, f).Load(path.c_str());
        EXPECT_EQ(f.fieldText("Other"), "keep");
        // The extra 1 is "Other": a load may neither add nor remove fields.
        EXPECT_EQ(f.fields().size(), korvel::test::entityFieldNames().size() + 1);
        for (int k = 1; k <= 8; ++k) {
            const std::string b = f.fieldText("BLine" + std::to_string(k));
            EXPECT_TRUE(b == "0" || b == "1") << b;
        }
    }
}

TEST(EntityFile, ClearEmptiesTextsAndUnchecksBoxes)
{
    FieldMap f = filledFields();
    // Clear works on the fields alone and needs no file; the result is the same state that a
    // failed load of a missing file leaves.
    ParamPodClass(EntityDescriptors, f).Clear();
    expectOnly(f, {});
}

} // namespace
