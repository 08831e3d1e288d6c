#pragma once
// The header, VAT rate and NIP checks of the main window's entity fields and
// the requests they turn into. The fields are found by name in a Form
// (Line1..Line8 with BLine1..8 and CLine1..8, E_VatA..E_VatG, ENIP); texts
// go to the printer in CP1250. Nothing is sent for an invalid header or
// invalid rates: the message box says what is wrong.

#include <cstdint>
#include <string>
#include <vector>

#include "app/ProcedureContext.h"
#include "platform/Form.h"

constexpr int kHeaderSlots = 8;
// A slot holds at most this many bytes of text (and its terminating zero).
constexpr std::size_t kHeaderSlotText = 49;

struct HeaderRecordType {
    std::string text[kHeaderSlots];                              // CP1250; slot 0 is Line1
    std::int32_t flags[kHeaderSlots] = {0, 0, 0, 0, 0, 0, 0, 0}; // 1 large print, 2 centred
    int lineCount = 0;                                           // lines sent, counted from Line1
    // 1 valid; -1 no line holds text; -N line N is missing its controls or
    // holds more than a slot takes.
    int status = 1;

    // The lines SetHeader takes.
    std::vector<HeaderLineType> Lines() const;
};

HeaderRecordType BuildHeaderRecord(const korvel::Form& window);
// The message naming line `line` of an invalid header (UTF-8).
std::string HeaderMessage(int line);
// Validates and sends the header; true when it was valid and its frame went out.
bool WriteHeader(const ProcedureContext& context);

// 1 when the seven rates are valid, -N when the N-th letter's rate (1 = A) is
// not. A missing field leaves its rate as it was. Rates: percent, -1 inactive
// ("NAK"), -2 exempt ("ZW").
int ParseVatRates(const korvel::Form& window, const std::string& prefix, double rates[7]);
// The message of invalid rates at letter `letter` (UTF-8).
std::string VatRatesMessage(char letter);
extern const char* const kVatConfirmQuestion;
// Validates and sends the rates, then asks for the confirmation on the
// printer; true when they were valid, their frame went out and the user
// chose OK. When the frame did not go out nothing is asked.
bool WriteVatRates(const ProcedureContext& context);

// Digits with at most one ',' or '.', and at least one digit.
bool IsDecimalNumber(const std::string& text);
// 1 valid; -1 a character other than a digit or '-' among the first 13;
// -2 no NIP form matched.
int CheckNip(const std::string& text);
extern const char* const kNipMessage;
// Leading spaces, one optional sign, digits up to the first other character.
std::int64_t ParseInteger(const std::string& text);
