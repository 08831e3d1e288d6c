#include "app/PortSelection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PortNumberInChoice, ReadsTheNumberAfterCom)
{
    struct Case {
        const char* text;
        int number;
    } cases[] = {
        {"com12 Port komunikacyjny", 12},
        {"com3 Port symulowany.", 3},
        {"Porty", 0},
        {"COM7", 0},               // only lower case counts
        {"com", 0},                // no digits
        {"com  05x", 5},           // spaces and leading zeros
        {"com-2", -2},             // a sign is read
        {"KORVEL (com4) com9", 4}, // the first "com" counts
        {"com4294967299", 3},      // low 32 bits of the 64-bit reading
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortNumberInChoice(c.text), c.number) << c.text;
}

TEST(ParseSpeed, AcceptsWholeNumbersOnly)
{
    struct Case {
        const char* text;
        bool ok;
        int speed;
    } cases[] = {
        {"38400", true, 38400}, {" 19200 ", true, 19200}, {"+9600", true, 9600}, {"-1", true, -1},
        {"Prędkość", false, 0}, {"", false, 0},           {"   ", false, 0},     {"19200x", false, 0},
        {"96 00", false, 0},    {"++9600", false, 0},     {"+", false, 0},       {"99999999999", false, 0},
        {"9600.5", false, 0},
    };
    for (const Case& c : cases) {
        int speed = 7;
        EXPECT_EQ(ParseSpeed(c.text, speed), c.ok) << c.text;
        EXPECT_EQ(speed, c.ok ? c.speed : 7) << c.text;
    }
}

TEST(PortSearchTexts, SimulatedItemsAndWineNotice)
{
    EXPECT_EQ(SimulatedPortItem(1), "com1 Port symulowany.");
    EXPECT_EQ(SimulatedPortItem(9), "com9 Port symulowany.");
    const std::string notice = WineNotice("ABCD");
    EXPECT_NE(notice.find("\rmodprobe usbserial vendor=0xABCD product=0x000X\r"), std::string::npos);
    // 15 lines, each ended by CR, the 14th empty.
    int lines = 0;
    for (char ch : notice)
        lines += ch == '\r';
    EXPECT_EQ(lines, 15);
    const std::string end = "\r\rProgram symuluje wybór com1...com9.\r";
    ASSERT_GT(notice.size(), end.size());
    EXPECT_EQ(notice.substr(notice.size() - end.size()), end);
}

} // namespace
