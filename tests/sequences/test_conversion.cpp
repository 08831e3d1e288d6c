// The Polish letter table, code page detection and the CP1250 conversions.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "link/CodePage.h"
#include "link/Conversion.h"
#include "link/Ibuffer.h"

namespace {

using namespace korvel;

TEST(kPolishLetters, ColumnsAreConsistent)
{
    // The table has one row more than the count, and its zeros mark the end.
    EXPECT_EQ(kPolishLetters[kPolishLetterCount].column[1], 0); // terminating row
    EXPECT_EQ(kPolishLetters[kPolishLetterCount].column[6], 0);
    // Eighteen different values in a column mean that a byte leads back to one row only, which the
    // reverse lookup needs.
    for (int column = 1; column <= 6; ++column) {
        std::set<int> seen;
        for (int row = 0; row < kPolishLetterCount; ++row)
            seen.insert(kPolishLetters[row].column[column]);
        EXPECT_EQ(seen.size(), 18u) << "column " << column;
    }
    for (int row = 0; row < kPolishLetterCount; ++row) {
        const PolishLetterType& l = kPolishLetters[row];
        SCOPED_TRACE(row);
        // The control form is numbered from the row itself: 0x0E for the first letter up to 0x1F
        // for the last of the 18.
        EXPECT_EQ(l.column[5], 0x0E + row);
        // The CP1250 and Unicode columns agree with the full CP1250 table,
        // the Mazovia column with the byte buffer's conversion.
        EXPECT_EQ(korvel::AnsiToUnicode(static_cast<std::uint8_t>(l.column[1])), l.column[6]);
        // A buffer holding just this one byte, so ByteAt(0) is the converted letter.
        iBuffer b(static_cast<std::uint8_t>(l.column[1]));
        b.ToMazovia();
        EXPECT_EQ(b.ByteAt(0), l.column[2]);
        EXPECT_EQ(UnicodeToCp1250(static_cast<char16_t>(l.column[6])), l.column[1]);
        // The base letter keeps the case of the Polish one.
        EXPECT_EQ(row < 9, l.column[0] >= 'A' && l.column[0] <= 'Z');
    }
    // Fixed values from three columns: the checks above compare tables with each other and could
    // agree on a shared mistake.
    EXPECT_EQ(kPolishLetters[3].column[2], 0x9C);  // Ł in Mazovia
    EXPECT_EQ(kPolishLetters[15].column[4], 0xB6); // ś in ISO 8859-2
    EXPECT_EQ(kPolishLetters[7].column[3], 0x8D);  // Ź in CP852
}

TEST(kPolishLetters, MazoviaMapsChangeOnlyTheLetters)
{
    int changed = 0;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const int row = PolishLetterRow(kCodePageCp1250, byte);
        SCOPED_TRACE(b);
        // A byte that is no Polish letter passes unchanged. The way back is not tested for these,
        // because it need not return them: 0x86 stays 0x86 here, but read as Mazovia it is ą.
        if (row < 0) {
            EXPECT_EQ(MazoviaFromCp1250(byte), byte);
            continue;
        }
        ++changed;
        EXPECT_EQ(MazoviaFromCp1250(byte), kPolishLetters[row].column[kCodePageMazovia]);
        EXPECT_EQ(Cp1250FromMazovia(MazoviaFromCp1250(byte)), byte);
    }
    EXPECT_EQ(changed, kPolishLetterCount);
    // In place, as the frame and the byte buffer use it: Łódź and back.
    char text[] = "\xA3\xF3\x64\x9F";
    // The length is passed without the terminating zero. The letter d is written as \x64 because a
    // plain d would be read as part of the hex escape before it.
    korvel::ToMazovia(text, 4);
    EXPECT_STREQ(text, "\x9C\xA2\x64\xA6");
    korvel::FromMazovia(text, 4);
    EXPECT_STREQ(text, "\xA3\xF3\x64\x9F");
}

TEST(ConversionClass, FirstLetterFixesTheCodePage)
{
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::u16string expected;
        int codePage;
    };
    // Some bytes are letters in several code pages, so the order of the attempts decides: 0xA5 is
    // Ą in CP1250 and Ń in Mazovia, and comes first as Ą. After 0x86, which CP1250 has no Polish
    // letter for, the same byte gives Ń.
    const Row rows[] = {
        {"cp1250_then_mazovia_byte_unchanged", {0xA3, 0x86}, u"\u0141\u0086", kCodePageCp1250},
        {"mazovia_then_a5_is_N", {0x86, 0xA5}, u"\u0105\u0143", kCodePageMazovia},
        {"a5_is_taken_as_cp1250", {0xA5}, u"\u0104", kCodePageCp1250},
        {"cp852_first", {0xE3, 0xBE}, u"\u0143\u017C", kCodePageCp852},
        {"iso_first", {0xB1, 0xBC}, u"\u0105\u017A", kCodePageIso88592},
        {"control_form_first", {0x0E, 0x1F}, u"\u0104\u017C", kCodePageControl},
        {"ascii_and_line_ends_detect_nothing", {'a', 0x0D, 0x0A, 'z'}, u"a\r\nz", kCodePageUndetected},
        {"brace_and_del_pass", {0x7B, 0x7F, 0x00}, u"{\x7F", kCodePageUndetected},
        {"ascii_before_letter", {'x', 0x9C}, u"x\u015B", kCodePageCp1250},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new object for each row, because a code page once found is kept.
        ConversionClass conversion;
        EXPECT_EQ(conversion.CodePage(), kCodePageUndetected);
        std::u16string got;
        for (const std::uint8_t b : row.bytes)
            got.push_back(conversion.ToUnicode(b));
        // The expected text is built from a literal, which stops at a zero, so the converted zero
        // byte is added here.
        if (row.bytes.back() == 0x00)
            EXPECT_EQ(got, row.expected + u'\0');
        else
            EXPECT_EQ(got, row.expected);
        EXPECT_EQ(conversion.CodePage(), row.codePage);
    }
}

TEST(ConversionClass, DetectionResults)
{
    ConversionClass conversion;
    // ASCII bytes give an answer for themselves but do not fix the code page; the next letter
    // still can.
    EXPECT_EQ(conversion.DetectCodePage('A'), kCodePageAscii);
    EXPECT_EQ(conversion.DetectCodePage(0x7B), kCodePageAscii);
    EXPECT_EQ(conversion.DetectCodePage(0x97), kCodePageCp852); // Ś, only in CP852
    EXPECT_EQ(conversion.DetectCodePage(0xB9), kCodePageCp852); // known: kept
    EXPECT_EQ(conversion.ToUnicode(0xB9), 0xB9);                // not a CP852 letter
}

TEST(AnsiConversion, Utf8AndCp1250)
{
    EXPECT_EQ(korvel::AnsiFromUtf8("Zażółć gęślą jaźń"), "Za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9 ja\x9F\xF1");
    EXPECT_EQ(korvel::Utf8FromAnsi("\xA5\x8C\x8F\xAF\x80"), "ĄŚŹŻ€");
    EXPECT_EQ(korvel::AnsiFromUtf8("€™ ß"), "\x80\x99 \xDF");
    // An unmappable character gives one question mark however many bytes it takes in UTF-8, as the
    // four-byte emoji shows.
    EXPECT_EQ(korvel::AnsiFromUtf8("中 ü 😀"), "? \xFC ?"); // unmappable
    // The literal is split because the b would otherwise be read as another digit of \xC5. The
    // broken lead byte costs one mark and the b after it is kept.
    EXPECT_EQ(korvel::AnsiFromUtf8("a\xC5"
                                   "b\xFF\x80"),
              "a?b??");                                            // malformed UTF-8
    EXPECT_EQ(korvel::AnsiFromUtf8("\xC0\xAF\xED\xA0\x80"), "??"); // overlong, surrogate: one each
    // All 256 values, including those to which CP1250 assigns no character, such as 0x81; a file
    // must not change by passing through the editor.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(korvel::AnsiFromUtf8(korvel::Utf8FromAnsi(all)), all); // every byte survives
    EXPECT_EQ(korvel::UnicodeToAnsi(0x20AC), 0x80);
    EXPECT_EQ(korvel::UnicodeToAnsi(0x2123), '?');
    EXPECT_EQ(korvel::UnicodeToAnsi(0x0081), 0x81);
}

} // namespace
