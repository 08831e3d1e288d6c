// Date and time texts of the date dialog: reading typed texts, pivots,
// validity, the written forms and the spin buttons' wrap.
#include <gtest/gtest.h>

#include "VirtualClock.h"
#include "app/DateTexts.h"

namespace {

// Prints each field unpadded, so a month or day of 0 stays visible and a mismatch names the wrong
// part.
std::string parts(const DateTimeParts& p)
{
    return std::to_string(p.year) + "/" + std::to_string(p.month) + "/" + std::to_string(p.day) + " " +
           std::to_string(p.hour) + ":" + std::to_string(p.minute) + ":" + std::to_string(p.second);
}

} // namespace

TEST(DateText, ReadingTypedTexts)
{
    // A two-digit year turns at 49: 48 reads as 2048, 49 as 1949, while 100 is kept as typed.
    // Typed seconds are dropped (":45" gives 0). Empty text gives year 0, hence 2000, with month
    // and day 0, which IsValidDateTime refuses.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-05-17 14:30", "2024/5/17 14:30:0"},
        {"17.05.2024 14:30", "2024/5/17 14:30:0"},
        {"2024-05-17 14:32:45", "2024/5/17 14:32:0"},
        {"2024-05-17", "2024/5/17 0:0:0"},
        {"24-05-17", "2024/5/17 0:0:0"},
        {"48-01-02", "2048/1/2 0:0:0"},
        {"49-01-02", "1949/1/2 0:0:0"},
        {"99-12-31", "1999/12/31 0:0:0"},
        {"0-1-1", "2000/1/1 0:0:0"},
        {"100-1-1", "100/1/1 0:0:0"},
        {"", "2000/0/0 0:0:0"},
        {"  2024-5-17  9:05", "2024/5/17 9:5:0"},
        // exactly one separator after each number: " - " reads a lone sign as 0
        {"2024 - 5", "2024/0/5 0:0:0"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parts(ParseDateTimeText(text)), expected) << '"' << text << '"';
}

TEST(DateText, Validity)
{
    struct Case {
        DateTimeParts p;
        bool valid;
    };
    // February 29 follows the full leap rule: 1900 fails because a century must divide by 400,
    // 2000 passes. The last year is 4294967296 + 2024, so cut to 32 bits it would look like a
    // valid 2024.
    const Case cases[] = {
        {{2024, 5, 17, 14, 30, 0}, true},        {{2024, 13, 1, 0, 0, 0}, false},
        {{2024, 4, 31, 0, 0, 0}, false},         {{2024, 2, 29, 0, 0, 0}, true},
        {{2023, 2, 29, 0, 0, 0}, false},         {{1900, 2, 29, 0, 0, 0}, false},
        {{2000, 2, 29, 0, 0, 0}, true},          {{2024, 5, 17, 25, 0, 0}, false},
        {{2024, 5, 17, 23, 60, 0}, false},       {{2024, 0, 1, 0, 0, 0}, false},
        {{2024, 1, 0, 0, 0, 0}, false},          {{2024, 5, 17, -1, 0, 0}, false},
        {{4294969320LL, 5, 17, 0, 0, 0}, false}, // a year that would wrap in 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidDateTime(c.p), c.valid) << parts(c.p);
}

TEST(DateText, WrittenForms)
{
    // The flag leaves out the time. Without it the time is still left out when hour, minute and
    // second are all 0; a single second brings it back.
    EXPECT_EQ(FormatDateTimeText({2024, 5, 17, 14, 32, 0}, false), "2024-05-17 14:32:00");
    EXPECT_EQ(FormatDateTimeText({2024, 5, 17, 14, 32, 0}, true), "2024-05-17");
    EXPECT_EQ(FormatDateTimeText({2024, 5, 17, 0, 0, 0}, false), "2024-05-17");
    EXPECT_EQ(FormatDateTimeText({2024, 5, 17, 0, 0, 1}, false), "2024-05-17 00:00:01");
    EXPECT_EQ(FormatDateTimeText({999, 1, 2, 3, 4, 5}, false), "0999-01-02 03:04:05");
    // What the dialog writes reads back the same.
    EXPECT_EQ(parts(ParseDateTimeText(FormatDateTimeText({2024, 5, 17, 14, 32, 0}, false))),
              "2024/5/17 14:32:0");
}

TEST(DateText, SpinButtonsWrapWithinTheDay)
{
    // Nothing carries over: 23 + 1 becomes hour 0 on the same day, and 59 + 1 becomes minute 0 in
    // the same hour.
    const DateTimeParts late{2024, 5, 17, 23, 59, 0};
    EXPECT_EQ(parts(HourUp(late)), "2024/5/17 0:59:0");
    EXPECT_EQ(parts(MinuteUp(late)), "2024/5/17 23:0:0");
    const DateTimeParts early{2024, 5, 17, 0, 0, 0};
    EXPECT_EQ(parts(HourDown(early)), "2024/5/17 23:0:0");
    EXPECT_EQ(parts(MinuteDown(early)), "2024/5/17 0:59:0");
    EXPECT_EQ(parts(HourUp({2024, 5, 17, 9, 5, 0})), "2024/5/17 10:5:0");
    // A typed hour out of range stays out of range, so composing refuses it.
    EXPECT_FALSE(IsValidDateTime(HourUp({2024, 5, 17, 30, 0, 0})));
}

TEST(DateText, ComputerDate)
{
    korvel::test::VirtualClock clock;
    // One second before midnight, with a one-digit month and day to show the zero padding.
    clock.setLocalBase({2024, 5, 7, 23, 59, 59, 0});
    EXPECT_EQ(ComputerDateText(), "2024.05.07");
    EXPECT_EQ(ComputerDateDashed(), "2024-05-07");
    // The second that passes crosses midnight, so the next call must read the clock anew to give
    // the 8th.
    clock.sleepMs(1000);
    EXPECT_EQ(ComputerDateDashed(), "2024-05-08");
}
