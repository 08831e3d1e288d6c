// Interpretation of the one-byte ENQ and DLE answers.
#include <gtest/gtest.h>

#include "app/StatusText.h"

namespace {

// Checks how one-byte ENQ and DLE answers turn into four lines of text. Each row pairs an answer
// with its expected lines, and two parameterised suites share the row type, one calling
// InterpretEnq and the other InterpretDle. Both suites treat 1 to 0x7F as a status and expect the
// no-communication lines for zero, negative values and values from 0x80 up.
struct StatusCase {
    const char* name;
    // An int rather than a char, so that -1 can mean no answer and 0x80 stays apart from the
    // sign-extended -128.
    int answer;
    StatusLines lines;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StatusCase. Without it a failing row is printed as raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

const StatusLines kNoCommunication{"Brak komunikacji", "", "", ""};

class EnqCases : public ::testing::TestWithParam<StatusCase> {};

TEST_P(EnqCases, GiveTheStatedLines)
{
    EXPECT_EQ(InterpretEnq(GetParam().answer), GetParam().lines);
}

// 0x6C adds bits 0x08 and 0x04 to 0x60 and changes the first two lines; 0x62 adds 0x02 and changes
// the third; 0x01 alone changes the fourth. 0xEC is 0x6C with the top bit set and must not be read
// as a status. Row names become test names, so they must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Enq, EnqCases,
    ::testing::Values(
        StatusCase{"training_all_clear_0x60",
                   0x60,
                   {"Tryb szkoleniowy.", "Bład w interpretacji ostatniego rozkazu.",
                    "Drukarka nie jest w stanie transakcji.", "Błąd w interpretacji ostatniej transakcji."}},
        StatusCase{"fiscal_command_ok_0x6C",
                   0x6C,
                   {"Tryb fiskalny.", "Ostatni rozkaz ziterpretowany poprawnie.",
                    "Drukarka nie jest w stanie transakcji.", "Błąd w interpretacji ostatniej transakcji."}},
        StatusCase{"all_bits_set_0x6F",
                   0x6F,
                   {"Tryb fiskalny.", "Ostatni rozkaz ziterpretowany poprawnie.",
                    "Drukarka jest w stanie transakcji.", "Ostatnia transakcja zainterpretowana poprawnie."}},
        StatusCase{"lowest_status_0x01",
                   0x01,
                   {"Tryb szkoleniowy.", "Bład w interpretacji ostatniego rozkazu.",
                    "Drukarka nie jest w stanie transakcji.",
                    "Ostatnia transakcja zainterpretowana poprawnie."}},
        StatusCase{"transaction_only_0x62",
                   0x62,
                   {"Tryb szkoleniowy.", "Bład w interpretacji ostatniego rozkazu.",
                    "Drukarka jest w stanie transakcji.", "Błąd w interpretacji ostatniej transakcji."}},
        StatusCase{"highest_positive_0x7F",
                   0x7F,
                   {"Tryb fiskalny.", "Ostatni rozkaz ziterpretowany poprawnie.",
                    "Drukarka jest w stanie transakcji.", "Ostatnia transakcja zainterpretowana poprawnie."}},
        StatusCase{"no_answer", -1, kNoCommunication}, StatusCase{"zero", 0, kNoCommunication},
        StatusCase{"byte_0x80", 0x80, kNoCommunication}, StatusCase{"byte_0xEC", 0xEC, kNoCommunication},
        StatusCase{"byte_0xFF", 0xFF, kNoCommunication},
        StatusCase{"signed_minus_128", -128, kNoCommunication}),
    [](const auto& row) { return std::string(row.param.name); });

class DleCases : public ::testing::TestWithParam<StatusCase> {};

TEST_P(DleCases, GiveTheStatedLines)
{
    EXPECT_EQ(InterpretDle(GetParam().answer), GetParam().lines);
}

// Bit 0x01 is a fault, 0x02 missing paper and 0x04 on-line. 0x75 has both 0x01 and 0x04, and the
// fault text wins the first line while the paper line is still worked out separately.
INSTANTIATE_TEST_SUITE_P(
    Dle, DleCases,
    ::testing::Values(
        StatusCase{"fault_overrides_online_0x75",
                   0x75,
                   {"Błąd mechanizmu lub sterownika.", "Papier założony.", "", ""}},
        StatusCase{
            "online_no_paper_0x76", 0x76, {"Drukarka jest w stanie ON-LINE.", "Brak papieru.", "", ""}},
        StatusCase{
            "offline_paper_0x70", 0x70, {"Drukarka jest w stanie OFF-LINE.", "Papier założony.", "", ""}},
        StatusCase{"fault_offline_no_paper_0x73",
                   0x73,
                   {"Błąd mechanizmu lub sterownika.", "Brak papieru.", "", ""}},
        StatusCase{
            "bit8_ignored_0x7C", 0x7C, {"Drukarka jest w stanie ON-LINE.", "Papier założony.", "", ""}},
        StatusCase{"no_answer", -1, kNoCommunication}, StatusCase{"zero", 0, kNoCommunication},
        StatusCase{"byte_0x80", 0x80, kNoCommunication}, StatusCase{"byte_0xF5", 0xF5, kNoCommunication},
        StatusCase{"byte_0xFF", 0xFF, kNoCommunication}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
