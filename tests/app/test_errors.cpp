// The printer error table and what the dictionary shows for a typed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/PrinterErrors.h"

namespace {

using Lines = std::vector<std::string>;

TEST(PrinterErrorText, KnownNumbersHaveTheirTexts)
{
    EXPECT_EQ(PrinterErrorText(0), "Nie rozpoznany rozkaz");
    EXPECT_EQ(PrinterErrorText(2), "Błąd bajta kontrolnego.");
    EXPECT_EQ(PrinterErrorText(12), "Błędny nagłówek (np. Za długi \nlub zawierający niedozwolone znaki.");
    EXPECT_EQ(PrinterErrorText(51), "Błąd wartości <kwota>");
    // The adjacent literals form one string; the line breaks of the text are the \n characters
    // alone, not the places where the source is wrapped.
    EXPECT_EQ(PrinterErrorText(83), "Nieokreślone stawki PTU.\nBłąd może wystąpić z zasady tylko w\ntrybie "
                                    "niefiskalnym gdy stawki są ustawione w trybie FSK\nlub w przypadku złej "
                                    "fiskalizacji urządzenia.");
    EXPECT_EQ(PrinterErrorText(98), "Blokada sprzedaży z powodu założenia zwory serwisowej\nKonieczność "
                                    "interwencji serwisu.");
}

TEST(PrinterErrorText, SlashNInTextOf31IsNotALineBreak)
{
    // This text holds a slash followed by n as ordinary characters. The first check rules out a
    // real line break, the second makes sure the two characters are still there.
    const std::string text = PrinterErrorText(31);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.find(")/n("), std::string::npos);
}

TEST(PrinterErrorText, GapsAndOutOfRangeNumbersAreEmpty)
{
    unsigned int known = 0;
    for (unsigned int n = 0; n <= 120; ++n) {
        // Of the 100 numbers 0 to 99, the gaps take 1 + 31 + 3 + 1 = 36, which leaves the 64
        // counted below. Adding a text to the table means changing both this condition and that
        // count.
        const bool gap = n == 15 || (n >= 52 && n <= 82) || (n >= 87 && n <= 89) || n == 97 || n > 99;
        EXPECT_EQ(PrinterErrorText(n).empty(), gap) << n;
        if (!gap)
            ++known;
    }
    EXPECT_EQ(known, 64u);
    // The largest 32-bit value, which is also what -1 becomes as unsigned, must give an empty text
    // like any number above 99.
    EXPECT_EQ(PrinterErrorText(0xFFFFFFFFu), "");
}

// The dictionary's texts of the numbers the rows type, as the error table
// gives them (one entry per line break).
const Lines kText0{"Nie rozpoznany rozkaz"};
const Lines kText1{"Nie zainicjalizowany zegar RTC.", "Ustawić zegar z menu serwisowego lub",
                   "przesłać z aplikacji"};
const Lines kText7{"Data wcześniejsza od daty ostatniego", "zapisu w pamięci fiskalnej"};
const Lines kText12{"Błędny nagłówek (np. Za długi ", "lub zawierający niedozwolone znaki."};
const Lines kText24{"Przepełnienie bufora drukarki.", "Możliwość uszkodzenia RS232 w drukarce (układ MAX232)",
                    "lub komputerze użytkownika."};
// No lines at all, which differs from a list holding one empty line.
const Lines kNothing{};

// The cases are copied by the test framework but the expected lines are only pointed to, so they
// must be objects that live as long as the program, like the constants above.
struct TypedCase {
    const char* name;
    const char* typed;
    const Lines* expected; // the lines that must show
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TypedCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const TypedCase& c, std::ostream* os)
{
    *os << c.name;
}

class TypedText : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedText, ShowsTheTextOfTheLeadingNumber)
{
    const TypedCase& c = GetParam();
    EXPECT_EQ(ErrorDescriptionLines(c.typed), *c.expected);
}

// Reading skips leading spaces, takes a sign and stops at the first character that is no digit;
// without digits the number is 0, which has a text of its own. A negative number shows nothing
// instead of losing its sign. 4294967308 is 4294967296 + 12, so its low 32 bits select text 12.
// Each name becomes part of a test name and must be unique, made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Dictionary, TypedText,
    ::testing::Values(TypedCase{"one_digit", "1", &kText1}, TypedCase{"two_digits", "12", &kText12},
                      TypedCase{"letter_after_digits", "12a", &kText12},
                      TypedCase{"backspace_after_digits", "12\b", &kText12},
                      TypedCase{"leading_spaces_and_zeros", "  007", &kText7},
                      TypedCase{"plus_sign", "+24", &kText24}, TypedCase{"no_digits_is_zero", "x", &kText0},
                      TypedCase{"empty_is_zero", "", &kText0}, TypedCase{"lone_minus_is_zero", "-", &kText0},
                      TypedCase{"gap_15", "15", &kNothing}, TypedCase{"gap_97", "97", &kNothing},
                      TypedCase{"above_table", "100", &kNothing}, TypedCase{"negative", "-1", &kNothing},
                      TypedCase{"negative_12", "-12", &kNothing},
                      TypedCase{"non_ascii_letter", "1\xc5\x82", &kText1},
                      TypedCase{"low_32_bits_count", "4294967308", &kText12}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ErrorDescriptionLines, MultiLineTextsSplitAtTheirBreaks)
{
    EXPECT_EQ(ErrorDescriptionLines("24"), (Lines{"Przepełnienie bufora drukarki.",
                                                  "Możliwość uszkodzenia RS232 w drukarce (układ MAX232)",
                                                  "lub komputerze użytkownika."}));
    // The numbering "2)" and "3)" belongs to the text itself; splitting removes only the line
    // breaks.
    EXPECT_EQ(ErrorDescriptionLines("99"),
              (Lines{"Sekwencja niedozwolona w trybie „Tylko do odczytu” lub",
                     "2) wysłano POWTÓRNIE sekwencję rozpoczęcia transakcji lub",
                     "3) nieprawidłowa składnia sekwencji lub", "4) rozkaz nierozpoznany"}));
    // The space before the break in the text of 12 stays on its line.
    EXPECT_EQ(ErrorDescriptionLines("12"),
              (Lines{"Błędny nagłówek (np. Za długi ", "lub zawierający niedozwolone znaki."}));
    EXPECT_EQ(ErrorDescriptionLines("20").size(), 6u);
}

} // namespace
