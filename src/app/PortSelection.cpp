/*
 * Turns the text of a port or speed choice into a number and builds the texts shown by the port
 * search. The functions share no state and can be called in any order; the port reader accepts the
 * items that the simulated-port builder makes, so "com3 Port symulowany." reads back as 3.
 */
#include "app/PortSelection.h"

#include <charconv>
#include <cstdint>

#include "link/Ibuffer.h"

int PortNumberInChoice(const std::string& text)
{
    const std::size_t at = text.find("com");
    if (at == std::string::npos)
        return 0;
    // "com" ending the text is fine: substr at the very end gives an empty view, read as 0. The
    // mask wraps large numbers, so "com4294967297" gives 1.
    return static_cast<int>(
        static_cast<std::uint32_t>(korvel::LeadingInt(std::string_view(text).substr(at + 3)) & 0xFFFFFFFF));
}

bool ParseSpeed(const std::string& text, int& speed)
{
    std::size_t from = text.find_first_not_of(' ');
    if (from == std::string::npos)
        return false;
    const std::size_t to = text.find_last_not_of(' ') + 1;
    if (text[from] == '+')
        ++from;
    // A lone "+" leaves nothing after the sign; stopping here keeps *first below inside the text.
    if (from >= to)
        return false;
    int value = 0;
    const char* first = text.data() + from;
    const char* last = text.data() + to;
    // from_chars takes a '-' but not a '+'; a second sign is refused here.
    if (*first == '+')
        return false;
    const auto [end, error] = std::from_chars(first, last, value);
    // Both tests are needed: overflow sets error, while "9600x" parses without one but stops
    // before last. The result goes to speed only after both pass.
    if (error != std::errc() || end != last)
        return false;
    speed = value;
    return true;
}

std::string SimulatedPortItem(int n)
{
    return "com" + std::to_string(n) + " Port symulowany.";
}

// The vendor text is appended as it stands right after "0x", so it must be a non-null,
// zero-terminated string without a prefix of its own.
std::string WineNotice(const char* vendorIdHex)
{
    std::string notice = "Program wykrył, że pracuje pod emulatorem WINE.\r"
                         "Przypomina się o prawidłowej konfiguracji Linux i WINE.\r"
                         "Instalacja portu USB. (Zwykły port nie wymaga instalacji.)\r"
                         "modprobe usbserial vendor=0x";
    notice += vendorIdHex;
    notice += " product=0x000X\r"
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
    return notice;
}
