#pragma once
// Port and speed choice of the main window, without the window: what a
// ComboCom text names, what a Baud text says, and the texts of the notices
// the port search shows.

#include <string>

// The integer after the first "com" (lower case) of a CP1250 text: spaces
// skipped, an optional sign, digits up to the first other character; 0 when
// "com" is absent or no digit follows. A 64-bit reading of which the low 32
// bits count.
int PortNumberInChoice(const std::string& text);

// A speed text: a whole decimal number, optionally with '+' and surrounding
// spaces. False (speed unchanged) for anything else.
bool ParseSpeed(const std::string& text, int& speed);

// Item of a simulated port n: "com<n> Port symulowany.".
std::string SimulatedPortItem(int n);
constexpr int kSimulatedPortCount = 9;

// The notice shown under Wine (lines ended by CR), with the family's USB
// vendor identifier as four upper-case hexadecimal digits.
std::string WineNotice(const char* vendorIdHex);
constexpr const char* kWineNoticeTitle = "Informacja.";
constexpr const char* kNoPortTitle = "Brak portów szeregowych.";
constexpr const char* kNoPortNotice = "Program nie wykrył żadnego portu szeregowego w systemie\r"
                                      "Windows. Możesz również nie mieć uprawnień do przeglądania\r"
                                      "rejestru systemowego. Program symuluje wybór com1...com9.\r";
constexpr const char* kSearchReentry = "Wywołanie ponowne procedury przeszukującej porty szeregowe.";
