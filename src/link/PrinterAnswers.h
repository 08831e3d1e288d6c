#pragma once
// The printer's answers as values: pure parsers of the clock, identification
// and status answers and the date parameters of the commands. They take any
// bytes, never read outside them, and use nothing but the byte buffer, so the
// answer fuzz target links them alone.

#include <cstdint>
#include <string>

#include "link/Ibuffer.h"

// What the status answer carries, in the order the printer sends it.
struct StatusRecordType {
    std::int64_t number[6] = {0, 0, 0, 0, 0, 0}; // N1 (after #X) to N6; N6 is -1 when marked
    std::int64_t year = 0;                       // four digits
    std::int64_t month = 0;
    std::int64_t day = 0;
    double rate[7] = {0, 0, 0, 0, 0, 0, 0}; // A to G; -1 inactive, -2 exempt
    std::int64_t number7 = 0;
    double total[7] = {0, 0, 0, 0, 0, 0, 0}; // A to G
    double amount = 0;
    std::string text; // the unique number, at most 11 characters
};

// What the identification answer tells.
struct IdentityType {
    bool recognised = false; // "#R" found past the first byte; only then the model is set
    int modelCode = 0;
    int modelVariant = 0;
    std::string text; // the result of Identify (form), at most 39 characters
};

namespace korvel {

std::string ParseClockAnswer(const iBuffer& answer);
IdentityType ParseIdentityAnswer(const iBuffer& answer, int form);
StatusRecordType ParseStatusAnswer(const iBuffer& answer);
// The result text of ReadStatus for a received answer: empty for an empty
// answer, the whole answer for a selector outside 0..10.
std::string StatusItem(const iBuffer& answer, int selector);
// "%02d;%02d;%02d" of the date text's year (two digits), month and day.
std::string FormatDateParams(const char* date);

// Numbers in command texts and results, never in the process locale (a
// Polish locale would write a decimal comma): "%.Nf" and "%Ld".
std::string FixedText(double value, int decimals);
std::string DecimalText(std::int64_t value);

} // namespace korvel
