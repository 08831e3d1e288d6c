/*
 * Checks the port selection's free functions against fixed texts. Two tests walk a table of cases
 * in a loop and print the input text on failure, so a new case is one more row. The third compares
 * generated texts byte for byte, so any change of wording, spacing or line ending fails it.
 */
#include "app/PortSelection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PortNumberInChoice, ReadsTheNumberAfterCom)
{
    // A result of 0 covers both a text without "com" and a "com" with no digits behind it.
    // 4294967299 is 4294967296 + 3, so its low 32 bits give 3.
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
    // In the rejected rows the speed column is not compared. 99999999999 is refused because it
    // lies above 2147483647, the largest 32-bit int, while -1 passes as a whole number.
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
        // 7 is a speed no row expects, so a failed parse that writes to its output, even a 0, is
        // noticed: "19200x" must return false and leave 7.
        int speed = 7;
        EXPECT_EQ(ParseSpeed(c.text, speed), c.ok) << c.text;
        EXPECT_EQ(speed, c.ok ? c.speed : 7) << c.text;
    }
}

TEST(PortSearchTexts, SimulatedItemsAndWineNotice)
{
    // The item starts with the form the first table reads back: "com3 Port symulowany." yields 3
    // there.
    EXPECT_EQ(SimulatedPortItem(1), "com1 Port symulowany.");
    EXPECT_EQ(SimulatedPortItem(9), "com9 Port symulowany.");
    // The notice's 15 lines as the port selection gives them, each ended by
    // CR, with the vendor identifier the caller names in the fourth.
    const std::string expected = "Program wykrył, że pracuje pod emulatorem WINE.\r"
                                 "Przypomina się o prawidłowej konfiguracji Linux i WINE.\r"
                                 "Instalacja portu USB. (Zwykły port nie wymaga instalacji.)\r"
                                 "modprobe usbserial vendor=0xABCD product=0x000X\r"
                                 "product=0x0002 - dla drukarek Strada\r"
                                 "product=0x0004 - dla drukarek QX7.\r"
                                 "Emulatorowi Wine należy podać informację o przekierowanych\r"
                                 "portach szeregowych. W tym celu należy wykonać poniższe \r"
                                 "przykładowe dyrektywy ustawiające dowiązania symboliczne do\r"
                                 "nazw portów com1 com2 com3.\r"
                                 "ln -s /dev/ttyS0 ~/.wine/dosdevices/com1\t - Wbudowany port\r"
                                 "ln -s /dev/ttyUSB0 ~/.wine/dosdevices/com2 -Strada i QX7\r"
                                 "ln -s /dev/ttyACM0 ~/.wine/dosdevices/com3 -Niektóre dystrybucje\r"
                                 "\r"
                                 "Program symuluje wybór com1...com9.\r";
    EXPECT_EQ(WineNotice("ABCD"), expected);
}

} // namespace
