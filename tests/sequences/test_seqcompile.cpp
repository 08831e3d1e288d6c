// The sequence compiler: source text against the exact bytes and the
// numbered messages it produces.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "VirtualClock.h"
#include "sequences/Seqcompileclass.h"

namespace {

using Lines = std::vector<std::string>;

// Gives a failed comparison a readable form: control bytes and 0xFF show as "1B FF " instead of
// raw terminal output. The cast to unsigned char matters where char is signed: without it 0xFF
// would widen to FFFFFFFF and be cut to "FFF" by the buffer size.
std::string hex(const std::string& bytes)
{
    std::string out;
    // Two digits, the space and the terminating zero fill the four bytes exactly.
    char part[4];
    for (const char c : bytes) {
        std::snprintf(part, sizeof part, "%02X ", static_cast<unsigned char>(c));
        out += part;
    }
    return out;
}

const std::string kOk = "Koniec przetwarzania. Brak błędów.";
const std::string kUnknown = "Nierozpoznany znak lub sekwencja.";
const std::string kNoEnd = "Brak znacznika końca.";
const std::string kEmpty = "Input file is empty.";

std::string msg(int line, const std::string& text)
{
    return std::to_string(line) + ": " + text;
}
// The summary that closes a run with faults. The number n counts the fault messages before it and
// leaves out the summary itself, so a run with one fault has count(line, 1) but an ErrorCount() of
// 2.
std::string count(int line, int n)
{
    return msg(line, "Wykryto: " + std::to_string(n) + " błędów.");
}

// One row of a table: the source lines, the exact output bytes and the whole message list in
// order, summary last. Output is expected even for a failed run, since what was compiled before
// and after a fault stays in it.
struct Case {
    const char* name;
    Lines source;
    std::string bytes;
    Lines messages;
    bool ok;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter. Without it a
// failing row would be shown as a dump of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The clock member is built before the test body runs, so the compiler made there already works in
// virtual time. The date row depends on it: its expected text is 9/2009/5/17/14/3.
class CompileTable : public testing::TestWithParam<Case> {
protected:
    // 2009-05-17 14:03:09: one-digit year2, no leading zeros anywhere.
    korvel::test::VirtualClock clock;
};

TEST_P(CompileTable, BytesAndMessages)
{
    const Case& c = GetParam();
    SeqCompileClass compiler;
    Lines messages;
    const bool ok = compiler.Compile(c.source, &messages);
    // Both sides go through hex(), so a zero byte or a line feed in the output shows up in the
    // failure text.
    EXPECT_EQ(hex(compiler.Output.ToString()), hex(c.bytes));
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(ok, c.ok);
    // The success message is counted like a fault, so a clean run has an ErrorCount() of 1.
    // Success has to be read from the result of Compile, not from a zero count.
    EXPECT_EQ(compiler.ErrorCount(), static_cast<int>(messages.size()));
}

// Success on a one-line source: the message carries line number 1.
Case okCase(const char* name, const char* line, std::string bytes)
{
    return {name, {line}, std::move(bytes), {msg(1, kOk)}, true};
}

// The marker is found inside a longer word (xseq=) but not when letters follow it (seqx=). SEQ
// does not start a sequence while sEq does, so the case of the first letter matters. An empty
// result is a fault numbered with the last source line: two lines of free text give "2: Input file
// is empty." A closed sequence without bytes, such as seq='', ends the same way.
INSTANTIATE_TEST_SUITE_P(
    Markers, CompileTable,
    testing::Values(
        Case{"no_marker_is_empty", {"free text", "'AB' \\<end>"}, "", {msg(2, kEmpty), count(2, 1)}, false},
        Case{"marker_then_literal", {"seq =", "'AB'\\<end>"}, "AB", {msg(2, kOk)}, true},
        okCase("marker_without_space", "seq='A'\\<end>", "A"),
        okCase("marker_spaces_before_equals", "seq   =  'A'\\<end>", "A"),
        Case{"upper_case_SEQ_starts_nothing", {"SEQ = 'A'\\<end>"}, "", {msg(1, kEmpty), count(1, 1)}, false},
        okCase("sEq_starts", "sEq = 'A'\\<end>", "A"), okCase("marker_inside_word", "xseq='A'\\<end>", "A"),
        Case{"longer_word_is_no_marker", {"seqx='A'\\<end>"}, "", {msg(1, kEmpty), count(1, 1)}, false},
        // The character after a "seq" without "=" is looked at again.
        okCase("seq_then_seq", "seq seq='A'\\<end>", "A"), okCase("seqs_then_seq", "seq,seq='A'\\<end>", "A"),
        Case{"seq_then_comment_block",
             {"seq\\<comment> seq='A'\\<end> \\<end_comment>"},
             "",
             {msg(1, kEmpty), count(1, 1)},
             false},
        Case{"backslash_outside_eats_next", {"\\seq='A'\\<end>"}, "", {msg(1, kEmpty), count(1, 1)}, false},
        okCase("outside_comment_hides_marker", "\\<c> seq='A'\\<end> \\<E> seq='B'\\<end>", "B"),
        Case{"outside_comment_unterminated_is_silent",
             {"\\<comment> seq='A'\\<end>"},
             "",
             {msg(1, kEmpty), count(1, 1)},
             false},
        okCase("two_sequences_concatenate", "seq='A'\\<end> text 'x' seq=B\\<end>", "AB"),
        Case{"empty_sequence_is_empty",
             {"seq=\\<end>", "seq=''\\<end>"},
             "",
             {msg(2, kEmpty), count(2, 1)},
             false}));

// Outside quotes, spaces, tabs and Polish letters are dropped. Inside quotes spaces and
// backslashes are kept and letters become Mazovia bytes, so 'Łódź' gives 9C A2 64 A6. A literal
// that runs over a line end gains a 0x0D there. The expected "\x1B" "AB" is split because C++
// would otherwise read A and B as further hex digits of the escape.
INSTANTIATE_TEST_SUITE_P(
    Characters, CompileTable,
    testing::Values(
        okCase("spaces_do_not_separate", "seq=A B\\<spc>C\\<end>", "AB C"),
        okCase("tab_and_cp1250_letter_dropped", "seq=A\tBąC\\<end>", "ABC"),
        okCase("del_is_plain", "seq=A\x7F\\<end>", "A\x7F"),
        okCase("pending_then_literal", "seq=AB'CD'\\<end>", "ABCD"),
        okCase("literal_to_mazovia", "seq='Łódź'\\<end>", "\x9C\xA2\x64\xA6"),
        okCase("literal_keeps_spaces_and_backslashes", "seq=' a\\E '\\<end>", " a\\E "),
        Case{"literal_spans_lines", {"seq='A", "B'\\<end>"}, "A\rB", {msg(2, kOk)}, true},
        okCase("plain_after_escape_same_token", "seq=\\EAB\\<end>",
               "\x1B"
               "AB"),
        Case{"line_comment_swallows_end_marker",
             {"seq=A\\; \\<end>"},
             "A",
             {msg(1, kNoEnd), count(1, 1)},
             false},
        Case{"line_comment_to_line_end", {"seq=A\\; B 'C'", "D\\<end>"}, "AD", {msg(2, kOk)}, true}));

// A \x takes two characters even if the second is no hex digit: \x4GA gives 04 and then A, and in
// "\x 41" the space uses up one place, leaving 04 and a plain 1. Decimal codes keep the low byte:
// 300 - 256 = 44, which is 2C, and 18446744073709551681 is 2^64 + 65, which gives A. Parsing stops
// at the first non-digit, so 0x41 reads as 0. Expected strings with a zero byte need an explicit
// length, or they would end at it.
INSTANTIATE_TEST_SUITE_P(
    Escapes, CompileTable,
    testing::Values(
        okCase("ff_forms", "seq=\\f\\F\\<ff>\\<FF>\\<end>", "\xFF\xFF\xFF\xFF"),
        okCase("control_letters", "seq=\\n\\N\\r\\R\\\\\\<end>", "\n\n\r\r\\"),
        okCase("esc_forms", "seq=\\<ESC>\\<esc>\\<eSc>\\E\\e\\<end>", "\x1B\x1B\x1B\x1B\x1B"),
        okCase("cr_lf_spc_keywords", "seq=\\<Cr>\\<LF>\\<sPc>\\<end>", "\r\n "),
        okCase("hex_two_digits", "seq=\\x1B\\X7f\\xff\\<end>", "\x1B\x7F\xFF"),
        Case{"hex_one_digit_before_line_end", {"seq=\\x7", "\\<end>"}, "\x07", {msg(2, kOk)}, true},
        okCase("hex_second_char_consumed", "seq=\\x4GA\\<end>",
               "\x04"
               "A"),
        okCase("hex_leading_space_skipped", "seq=\\x 41\\<end>",
               "\x04"
               "1"),
        okCase("hex_non_hex_is_zero", "seq=\\xZZA\\<end>", std::string("\0A", 2)),
        Case{"hex_line_end_then_non_hex_is_zero",
             {"seq=\\x", "G\\<end>"},
             std::string("\0", 1),
             {msg(2, kOk)},
             true},
        okCase("decimal", "seq=\\<123>\\<300>\\<007>\\<65abc>\\<end>",
               "\x7B\x2C\x07"
               "A"),
        okCase("decimal_0x_is_zero", "seq=\\<0x41>\\<end>", std::string("\0", 1)),
        okCase("decimal_wraps_64_bits", "seq=\\<18446744073709551681>\\<end>", "A"),
        okCase("date_and_time", "seq=\\<Y>/\\<lY>/\\<M>/\\<D>/\\<H>/\\<Min>\\<end>", "9/2009/5/17/14/3")));

// The checksum starts at FF and is XORed with the bytes of the region, then inserted as two
// upper-case hex characters. For AB: 41 ^ 42 = 03 and FF ^ 03 = FC; an empty region leaves FF. A
// literal counts with its Mazovia byte: ł is 92, and FF ^ 92 = 6D. Inserted characters stay out of
// the next region, so the second sum in ABEBBD is FF ^ 42 = BD.
INSTANTIATE_TEST_SUITE_P(
    Checksums, CompileTable,
    testing::Values(
        okCase("region", "seq=\\<check_start>AB\\<check_insert>\\<end>", "ABFC"),
        okCase("region_after_plain_prefix", "seq=\\EP\\<check_start>0#s\\<check_insert>\\E\\\\\\<end>",
               "\x1B"
               "P0#s9F\x1B\\"),
        okCase("region_over_mazovia_literal", "seq=\\<check_start>'ł'\\<check_insert>\\<end>",
               "\x92"
               "6D"),
        okCase("inserted_chars_outside_regions",
               "seq=\\<check_start>A\\<check_insert>\\<check_start>B\\<check_insert>\\<end>", "ABEBBD"),
        okCase("empty_region", "seq=\\<check_start>\\<check_insert>\\<end>", "FF"),
        okCase("region_spans_sequences", "seq=\\<check_start>A\\<end> seq=B\\<check_insert>\\<end>", "ABFC"),
        Case{"double_start_keeps_first_region",
             {"seq=\\<check_start>A\\<check_start>B\\<check_insert>\\<end>"},
             "ABFC",
             {msg(0, "Podwójne rozpoczęcie badania sumy kontrolnej"), count(1, 1)},
             false},
        Case{"insert_without_start",
             {"seq=A", "\\<check_insert>\\<end>"},
             "A",
             {msg(1, "Zamknięcie sekwencji sumy bez jej rozpoczęcia."), count(2, 1)},
             false}));

// Inside a block even \<end> and quotes are skipped, and an end keyword without an open block is
// ignored. A block still open at the end of the source costs two faults, one for the block and one
// for the sequence it kept open.
INSTANTIATE_TEST_SUITE_P(
    Comments, CompileTable,
    testing::Values(okCase("block_skipped", "seq=A\\<comment>'X' \\E\\<end_comment>B\\<end>", "AB"),
                    okCase("short_block_keywords", "seq=A\\<C>'X'\\<E>B\\<end>", "AB"),
                    okCase("end_inside_block_is_skipped", "seq=A\\<c>\\<end>\\<e>B\\<end>", "AB"),
                    okCase("stray_comment_end", "seq=A\\<end_comment>B\\<end>", "AB"),
                    Case{"block_without_end",
                         {"seq=A\\<comment>'X'", "B"},
                         "A",
                         {msg(2, "Niespodziewany koniec przed końcem bloku komentarza."), msg(2, kNoEnd),
                          count(2, 2)},
                         false}));

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

Lines repeatedMessage(int n, const std::string& m)
{
    return Lines(static_cast<std::size_t>(n), m);
}

// The first list is taken by value, so appending to it leaves the caller's list alone.
Lines concat(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CompileTable,
    testing::Values(
        Case{"first_line_fault_is_line_0", {"seq=\\q\\<end>"}, "", {msg(0, kUnknown), count(1, 1)}, false},
        Case{
            "fault_consumes_line_end", {"seq=A\\", "B\\<end>"}, "AB", {msg(1, kUnknown), count(2, 1)}, false},
        Case{"unknown_keyword",
             {"seq=\\<escx>\\< 12>\\<x1>A\\<end>"},
             "A",
             {msg(0, kUnknown), msg(0, kUnknown), msg(0, kUnknown), count(1, 3)},
             false},
        Case{"unterminated_keyword",
             {"seq=A\\<esc"},
             "A",
             {msg(1, kUnknown), msg(1, kNoEnd), count(1, 2)},
             false},
        Case{"open_sequence_with_literal", {"seq=", "'AB"}, "AB\r", {msg(2, kNoEnd), count(2, 1)}, false},
        Case{"open_sequence_is_not_empty", {"seq="}, "", {msg(1, kNoEnd), count(1, 1)}, false},
        Case{"fifty_faults_stop_the_scan",
             {"seq=" + repeat("\\q", 60), "\\<end>"},
             "",
             concat(repeatedMessage(50, msg(0, kUnknown)), {msg(0, kNoEnd), count(0, 51)}),
             false},
        Case{"forty_nine_faults_then_closed",
             {"seq=" + repeat("\\q", 49) + "A\\<end>"},
             "A",
             concat(repeatedMessage(49, msg(0, kUnknown)), {count(1, 49)}),
             false}));

TEST(SeqCompile, DateTextsOfAnotherDay)
{
    korvel::test::VirtualClock clock;
    clock.setLocalBase({2031, 12, 1, 9, 59, 59, 999});
    SeqCompileClass compiler;
    ASSERT_TRUE(compiler.Compile({"seq=\\<Min>\\<H>", "\\<Min>\\<Y>\\<end>"}, nullptr));
    // The first line gives 59 and 9, the second 59 and 31 (the year in two digits). Nothing is
    // inserted for the line end, because it lies outside quotes.
    EXPECT_EQ(compiler.Output.ToString(), "599"
                                          "5931");
    EXPECT_EQ(compiler.ErrorCount(), 1); // the success message counts
}

// One compiler runs twice, and the first run ends with both a checksum region and a comment block
// open. A block carried over would hide the second source's marker, and old faults would raise its
// count above 1.
TEST(SeqCompile, StateIsResetBetweenCompilations)
{
    korvel::test::VirtualClock clock;
    SeqCompileClass compiler;
    Lines first;
    EXPECT_FALSE(compiler.Compile({"seq=\\<check_start>\\<comment>'A'"}, &first));
    Lines second;
    EXPECT_FALSE(compiler.Compile({"seq=B\\<check_insert>\\<end>"}, &second));
    EXPECT_EQ(compiler.Output.ToString(), "B"); // no region carried over: the insert is refused
    EXPECT_EQ(second, Lines({msg(0, "Zamknięcie sekwencji sumy bez jej rozpoczęcia."), count(1, 1)}));
}

TEST(SeqCompile, LinesEndAtAZeroByte)
{
    korvel::test::VirtualClock clock;
    SeqCompileClass compiler;
    // The length 9 keeps the zero byte and the B' behind it in the string. The compiler drops that
    // tail, so the literal is still open at the line end, gains a 0x0D and is closed by the quote
    // on the second line.
    EXPECT_TRUE(compiler.Compile({std::string("seq='A\0B'", 9), "'\\<end>"}, nullptr));
    EXPECT_EQ(compiler.Output.ToString(), "A\r");
}

// Drives the word reader without a full compilation: PrepareInput has to come first, then ReadWord
// reads up to the given character and MatchKeyword compares the word just read. A second ReadWord
// continues behind the first '>' and replaces the word.
TEST(SeqCompile, KeywordsMatchWholeAndIgnoreCase)
{
    korvel::test::VirtualClock clock;
    SeqCompileClass compiler;
    compiler.PrepareInput({"check_START>ch>"});
    compiler.ReadWord('>');
    EXPECT_TRUE(compiler.MatchKeyword("check_start"));
    // A keyword that is a mere prefix of the word does not match; the check after the second read
    // covers the reverse, a word that is a prefix of the keyword.
    EXPECT_FALSE(compiler.MatchKeyword("check"));
    compiler.ReadWord('>');
    EXPECT_FALSE(compiler.MatchKeyword("check_start"));
    EXPECT_TRUE(compiler.MatchKeyword("CH"));
}

TEST(SeqCompile, NullMessageListStillCounts)
{
    korvel::test::VirtualClock clock;
    SeqCompileClass compiler;
    EXPECT_FALSE(compiler.Compile({"seq=\\q"}, nullptr));
    EXPECT_EQ(compiler.ErrorCount(), 3); // fault, missing end, count line
}

TEST(SeqCompile, DescriptionHasItsThirtySixLines)
{
    Lines lines{"kept"};
    SeqCompileClass::GetDescription(lines);
    // The description is appended: one line was there before and 36 follow, so index i holds the
    // i-th line of the description.
    ASSERT_EQ(lines.size(), 37u);
    EXPECT_EQ(lines[0], "kept");
    EXPECT_EQ(lines[1], "Wszystkie znaki o kodach mniejszych bądź równych spacji są ignorowane.");
    EXPECT_EQ(lines[3], "spacje. Kompilator bierze pod uwagę tylko to, co znajduje sie pomiędzy seg =,");
    EXPECT_EQ(lines[14], "");
    EXPECT_EQ(lines[16], "\\<ESC> \\E  - wstawienie kod ESC");
    EXPECT_EQ(lines[29], "\\\\  - znak \\");
    EXPECT_EQ(lines[31], "         Tylko to jest konwertowane na Mazovię");
    EXPECT_EQ(lines[36], "\\<end> - koniec sekwencji.");
}

} // namespace
