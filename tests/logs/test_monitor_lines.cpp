// The monitor's lines: direction and bytes of each exchange log line, how it
// is shown, the cap, and the saved form.

#include <gtest/gtest.h>

#include "VirtualClock.h"
#include "logs/MonitorLines.h"

namespace {

using korvel::LineDirection;
using korvel::MonitorLines;

struct LineCase {
    const char* name;
    std::string line;
    LineDirection direction;
    // The raw bytes behind the escaped form, or empty when the line carries none.
    std::string bytes;
    std::string hexShown; // DisplayLine with hex, after the time
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class LogLine : public testing::TestWithParam<LineCase> {};

// Each line is checked four ways: its direction, its bytes, and its display with and without hex.
TEST_P(LogLine, DirectionBytesAndHexForm)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(korvel::DirectionOf(c.line), c.direction);
    EXPECT_EQ(korvel::BytesOf(c.line), c.bytes);
    korvel::MonitorLine l{korvel::LocalTime{2026, 1, 2, 9, 5, 7, 42}, c.line};
    // The expected hex form carries its own mark, so a wrong direction shows up here too.
    EXPECT_EQ(korvel::DisplayLine(l, true), "09:05:07.042 " + c.hexShown);
    // A line with no direction gets a space in place of the mark, so the text of all lines starts
    // in the same column.
    const char mark = c.direction == LineDirection::Question ? '>'
                      : c.direction == LineDirection::Answer ? '<'
                                                             : ' ';
    EXPECT_EQ(korvel::DisplayLine(l, false), std::string("09:05:07.042 ") + mark + " " + c.line);
}

// The bytes come in two notations: bracketed escapes within text, and a single 0x number for a
// status byte. In 0xFFFFFF86 only the low byte counts, so it gives 86. "Brak odpowiedzi" counts as
// an answer without bytes, so its hex form keeps the text.
INSTANTIATE_TEST_SUITE_P(
    Lines, LogLine,
    testing::Values(
        LineCase{"frame_question", "<com1><,> Zapytanie: [x1B]P0#s9F[x1B]\\", LineDirection::Question,
                 "\x1B"
                 "P0#s9F\x1B\\",
                 "> <com1><,> Zapytanie: 1B 50 30 23 73 39 46 1B 5C"},
        LineCase{"one_byte_question", "<com1><,> Zapytanie: [x05]", LineDirection::Question, "\x05",
                 "> <com1><,> Zapytanie: 05"},
        LineCase{"frame_answer", "<com1><,> Odpowiedź: [x1B]P1#X[xB3][x1B]\\", LineDirection::Answer,
                 "\x1B"
                 "P1#X\xB3\x1B\\",
                 "< <com1><,> Odpowiedź: 1B 50 31 23 58 B3 1B 5C"},
        LineCase{"status_byte_answer", "<com1><,> Odpowiedź: 0x64", LineDirection::Answer, "\x64",
                 "< <com1><,> Odpowiedź: 64"},
        LineCase{"status_byte_widened", "<com1><,> Odpowiedź: 0xFFFFFF86", LineDirection::Answer, "\x86",
                 "< <com1><,> Odpowiedź: 86"},
        LineCase{"no_answer", "<com1><,> Brak odpowiedzi.", LineDirection::Answer, "",
                 "< <com1><,> Brak odpowiedzi."},
        LineCase{"other_line", "Szukanie drukarki...", LineDirection::Other, "", "  Szukanie drukarki..."}),
    [](const testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

TEST(MonitorLines, StampsTimeFromTheClockAndKeepsAtMostTheCap)
{
    korvel::test::VirtualClock clock;
    // Two milliseconds before midnight: the 5 ms sleep carries the second line to 00:00:00.003, so
    // every field of the time has to roll over.
    clock.setLocalBase(korvel::LocalTime{2026, 3, 4, 23, 59, 59, 998});
    MonitorLines lines(3);
    lines.add("a");
    clock.sleepMs(5);
    lines.add("b");
    EXPECT_EQ(korvel::TimeText(lines.lines()[0].time), "23:59:59.998");
    // The time is fixed when a line is added, so the first line keeps its own while the clock
    // moves on.
    EXPECT_EQ(korvel::TimeText(lines.lines()[1].time), "00:00:00.003");
    lines.add("c");
    lines.add("d");
    // With room for three, the fourth line pushes out the oldest, leaving b, c and d.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines.lines().front().text, "b");
    EXPECT_EQ(lines.lines().back().text, "d");
}

TEST(MonitorLines, SaveWritesTheLinesAloneInCp1250WithCrLf)
{
    MonitorLines lines;
    EXPECT_EQ(lines.SaveBytes(), "");
    lines.add("<com1><,> Odpowiedź: 0x60");
    lines.add("");
    lines.add("druga");
    // An empty line still gets its CR LF, which gives two endings in a row. The last line is ended
    // as well, while a store with no lines gives no bytes at all.
    EXPECT_EQ(lines.SaveBytes(), "<com1><,> Odpowied\x9F: 0x60\r\n\r\ndruga\r\n");
    lines.clear();
    EXPECT_EQ(lines.SaveBytes(), "");
}

TEST(MonitorLines, HundredThousandLinesStayAtTheCap)
{
    MonitorLines lines;
    const std::string line = "<com1><,> Zapytanie: [x1B]P0#s9F[x1B]\\ ";
    constexpr int kLines = 100000;
    for (int i = 0; i < kLines; ++i)
        lines.add(line + std::to_string(i));
    // Stops the test when the count is wrong, since the numbering below starts from 100000 less
    // the cap.
    ASSERT_EQ(lines.size(), korvel::kMonitorLineCap);
    // The newest lines, in the order they came.
    int next = kLines - static_cast<int>(korvel::kMonitorLineCap);
    // Adds one for each line out of place, so the loop reports a single total instead of thousands
    // of failures.
    int wrong = 0;
    for (const auto& kept : lines.lines())
        wrong += kept.text == line + std::to_string(next++) ? 0 : 1;
    EXPECT_EQ(wrong, 0);
    // Numbering starts at 0, so the last of 100000 lines is 99999.
    EXPECT_EQ(lines.lines().back().text, "<com1><,> Zapytanie: [x1B]P0#s9F[x1B]\\ 99999");
}

} // namespace
