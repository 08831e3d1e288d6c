#pragma once
// What the parts of the virtual printer share: wire bytes, limits, the error
// numbers it reports, a received frame taken apart, and the text helpers of
// its answers and paper roll. Not for users of VirtualPrinter.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VirtualPrinter.h"

namespace korvel::sim {

// A received frame taken apart: parameters, command letters, data.
struct VirtualPrinter::Frame {
    std::vector<std::int64_t> params;
    std::string command;
    std::string data; // Mazovia bytes between the command letters and the checksum
};

namespace detail {

constexpr std::uint8_t kEnq = 0x05;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kSub = 0x1A;
constexpr std::uint8_t kEsc = 0x1B;

// A never-quiet line sends one byte this often.
constexpr std::int64_t kChatterPeriodUs = 20000;
// Bytes a line holds for a reader that does not read (the tool's driver buffer).
constexpr std::size_t kMaxQueued = 4096;
// Longest frame payload the receiver takes; a longer one overflows (error 24).
constexpr std::size_t kMaxPayload = 1024;
constexpr int kMaxGoods = 200;
constexpr int kMaxFiscalRateChanges = 30;
constexpr std::size_t kNameMax = 40;
constexpr std::size_t kCodeMax = 8;
constexpr int kLineWidth = 40;

// Error numbers the printer reports.
// Commands return 0 when done; "unknown command" is error number 0 on the
// wire, so inside it has a number of its own.
enum Err {
    kUnknownCommand = 1000,
    kChecksum = 2,
    kParamCount = 3,
    kBadData = 4,
    kDateBeforeMemory = 7,
    kNonZeroTotals = 8,
    kClockJump = 10,
    kBadRates = 11,
    kBadHeader = 12,
    kAlreadyFiscal = 13,
    kBadNip = 14,
    kBadName = 16,
    kBadQuantity = 17,
    kBadVat = 18,
    kBadPrice = 19,
    kBadGross = 20,
    kNoTransaction = 21,
    kBadLineCount = 23,
    kOverflow = 24,
    kBadCode = 25,
    kBadPayment = 26,
    kBadTotal = 27,
    kEndWithoutTransaction = 29,
    kPaymentSyntax = 30,
    kSameDate = 36,
    kNoRates = 83,
    kTooManyRateChanges = 84,
    kGoodsFull = 85,
    kInTransaction = 95,
    kSecondStart = 99,
};

bool isDigit(char c);
bool isUpperHex(char c);
// 0xFF combined by exclusive or with every byte.
std::uint8_t checksumOf(std::string_view s);
// Two upper-case hexadecimal digits.
std::string hex2(std::uint8_t v);
// An amount as "%.2f".
std::string money(double v);
double round2(double v);
bool sameAmount(double a, double b);
// A plain decimal number: digits with at most one '.' followed by digits.
bool parseAmount(std::string_view s, double& v);
// Takes text up to (not including) `sep` from the front of `rest`; false when
// `sep` does not occur.
bool takeUntil(std::string_view& rest, char sep, std::string_view& out);
// `left` and `right` on one roll line, `right` flush with the last column.
std::string padRight(std::string left, const std::string& right);
// `s` centred on a roll line.
std::string centre(const std::string& s);
inline const std::string kRule(kLineWidth, '-');

// The firmware version of a model, as in its identity.
const char* modelVersion(Model m);

} // namespace detail
} // namespace korvel::sim
