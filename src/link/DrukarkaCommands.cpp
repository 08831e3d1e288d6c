/*
 * Turns reports, goods, receipts, header, rates and clock settings into command texts of numbers,
 * letters and separators. Arguments that a method refuses are turned down before anything is
 * written. The rest goes through SendFrame, so true means that the bytes were written whole, not
 * that the printer accepted them. SetVatRates also depends on m_modelVariant, so the model must be
 * known first, and SetClockText feeds SetClock.
 */
#include "link/Drukarka.h"

#include <algorithm>
#include <string>

// The printer commands without answer: each builds its command text and
// sends it as a frame with checksum; the result is the write result.

using korvel::DecimalText;
using korvel::FixedText;

namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kNipEnd = 0xFF;
constexpr std::uint8_t kDoubleWidthOn = 0x0E;
constexpr std::uint8_t kDoubleWidthOff = 0x14;

constexpr std::size_t kHeaderLinesMax = 8;
constexpr int kHeaderCommandMax = 220;

constexpr std::int32_t kHeaderDoubleWidth = 1;
constexpr std::int32_t kHeaderCentred = 2;

// The years SetClock sends: two digits over 1900 or over 2000.
constexpr std::int64_t kClockYearFirst = 1900;
constexpr std::int64_t kClockYearEnd = 2100;

// The rate markers: the integer part decides, so (-2, -1] is inactive and
// (-3, -2] exempt; 0 for a rate that is sent as a value.
int rateMarker(double rate)
{
    if (rate <= -1.0 && rate > -2.0)
        return -1;
    if (rate <= -2.0 && rate > -3.0)
        return -2;
    return 0;
}

} // namespace

bool DrukarkaClass::DailyReport(int n, const char* date)
{
    iBuffer text((DecimalText(n) + ";" + DateParams(date) + "#r").c_str());
    return SendFrame(text);
}

bool DrukarkaClass::PeriodicReport(const char* from, const char* to, int kind)
{
    // Copied into a string because the second DateParams call overwrites the text the first one
    // returned.
    const std::string first = DateParams(from);
    const std::string second = DateParams(to);
    iBuffer text((first + ";" + second + ";" + DecimalText(kind) + "#o").c_str());
    return SendFrame(text);
}

bool DrukarkaClass::GoodsQuery(int mode, const char* name, char vatLetter)
{
    iBuffer text;
    // Mode 1 carries a name and a VAT letter, modes 0, 2 and 3 only their number, as in 2#b;
    // another mode sends nothing.
    if (mode == 1) {
        text.Append("1#b");
        text.Append(name);
        text.AppendByte(kCr);
        text.AppendByte(static_cast<std::uint8_t>(vatLetter));
        text.Append("/");
    } else if (mode == 0 || mode == 2 || mode == 3) {
        text.Append((DecimalText(mode) + "#b").c_str());
    } else {
        return false;
    }
    return SendFrame(text);
}

bool DrukarkaClass::GoodsPrint(int n)
{
    iBuffer text((DecimalText(n) + "&c").c_str());
    return SendFrame(text);
}

bool DrukarkaClass::ReceiptStart(int n)
{
    iBuffer text((DecimalText(n) + "$h").c_str());
    return SendFrame(text);
}

bool DrukarkaClass::SetNip(int first, const char* nip)
{
    iBuffer text;
    // 0 to 9 become their digit, so 3 is sent as '3'; another value goes out as the byte itself,
    // so 'A' stays 'A'.
    text.AppendByte(static_cast<std::uint8_t>(first >= 0 && first <= 9 ? '0' + first : first));
    text.Append("$fNIP ");
    text.Append(nip);
    text.AppendByte(kNipEnd);
    return SendFrame(text);
}

bool DrukarkaClass::SetHeader(const std::vector<HeaderLineType>& header)
{
    iBuffer text("0$f");
    // Lines past the eighth are dropped.
    const std::size_t lines = std::min<std::size_t>(header.size(), kHeaderLinesMax);
    for (std::size_t i = 0; i < lines; ++i) {
        const HeaderLineType& line = header[i];
        const bool wide = (line.attribute & kHeaderDoubleWidth) != 0;
        const long long length = static_cast<long long>(line.text.size());
        // Centres over 40 columns, or 20 in double width, because the spaces follow kDoubleWidthOn
        // and are wide too. Ten characters get (40 - 10) / 2 = 15 spaces, or 5 when wide. A text
        // that is too long makes lead negative, hence the signed type, and gets none.
        long long lead = 0;
        if (line.attribute & kHeaderCentred)
            lead = ((wide ? 20 : 40) - length) / 2;
        const std::string spaces(lead > 0 ? static_cast<std::size_t>(lead) : 0, ' ');
        if (wide)
            text.AppendByte(kDoubleWidthOn);
        text.AppendBytes(spaces.data(), static_cast<int>(spaces.size()));
        text.AppendBytes(line.text.data(), static_cast<int>(line.text.size()));
        if (wide)
            text.AppendByte(kDoubleWidthOff);
        text.AppendByte(kCr);
    }
    // The 220 bytes include 0$f. The end mark is added after the cut, so a shortened header still
    // ends with it.
    if (text.Length() > kHeaderCommandMax)
        text.Delete(kHeaderCommandMax, text.Length() - kHeaderCommandMax);
    text.AppendByte(kNipEnd);
    return SendFrame(text);
}

bool DrukarkaClass::ReceiptLine(const ReceiptLineType& line)
{
    const double gross = iBuffer::RoundTo(line.quantity * line.price, 2);
    iBuffer text(DecimalText(line.first).c_str());
    // The second number and the extra value at the end go together: both are sent only when second
    // is above 0, so the two conditions must stay alike.
    if (line.second > 0)
        text.Append((";" + DecimalText(line.second)).c_str());
    text.Append("$l");
    text.AppendBytes(line.name.data(), static_cast<int>(line.name.size()));
    text.AppendByte(kCr);
    text.Append(FixedText(line.quantity, 0).c_str());
    text.AppendByte(kCr);
    text.AppendByte(static_cast<std::uint8_t>(line.vatLetter));
    text.Append(("/" + FixedText(line.price, 2) + "/" + FixedText(gross, 2) + "/").c_str());
    if (line.second > 0)
        text.Append((FixedText(line.extra, 0) + "/").c_str());
    return SendFrame(text);
}

bool DrukarkaClass::ReceiptEnd(const ReceiptEndType& end)
{
    // The count announces the footer lines that follow, so both loops skip empty ones: A, empty,
    // B, empty gives 2 and two lines.
    int count = 0;
    for (const std::string& footer : end.footer)
        if (!footer.empty())
            ++count;
    iBuffer text((DecimalText(end.first) + ";0;" + DecimalText(count) + ";0").c_str());
    // A non-zero third adds a parameter here and the third amount at the end; the two tests must
    // agree.
    if (end.third != 0)
        text.Append((";" + DecimalText(end.third)).c_str());
    text.Append("$e");
    text.AppendBytes(end.code.data(), static_cast<int>(end.code.size()));
    text.AppendByte(kCr);
    for (const std::string& footer : end.footer) {
        if (footer.empty())
            continue;
        text.AppendBytes(footer.data(), static_cast<int>(footer.size()));
        text.AppendByte(kCr);
    }
    text.Append((FixedText(end.amount[0], 2) + "/" + FixedText(end.amount[1], 2) + "/").c_str());
    if (end.third != 0)
        text.Append(FixedText(end.amount[2], 2).c_str());
    return SendFrame(text);
}

bool DrukarkaClass::SetVatRates(const double rates[7])
{
    std::string text = "7";
    // These variants take the marker inside the value list: -1 becomes 101/ and -2 becomes 100/.
    // The others get a flag per rate before $p, ;1 or ;2 for a marker and ;0 for a plain rate,
    // with a zero in the value's place. The caller's array must hold seven values.
    if (m_modelVariant == 3 || m_modelVariant == 4) {
        text += "$p";
        for (int i = 0; i < 7; ++i) {
            const int marker = rateMarker(rates[i]);
            text += marker == -1 ? "101/" : marker == -2 ? "100/" : FixedText(rates[i], 2) + "/";
        }
    } else {
        for (int i = 0; i < 7; ++i) {
            const int marker = rateMarker(rates[i]);
            text += marker == -1 ? ";1" : marker == -2 ? ";2" : ";0";
        }
        text += "$p";
        for (int i = 0; i < 7; ++i)
            text += FixedText(rateMarker(rates[i]) != 0 ? 0.0 : rates[i], 2) + "/";
    }
    iBuffer payload(text.c_str());
    return SendFrame(payload);
}

bool DrukarkaClass::SetClock(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                             std::int64_t minute, std::int64_t second)
{
    // The year's range is checked on the whole value before it is reduced, so
    // no typed year can overflow into range.
    if (year < kClockYearFirst || year >= kClockYearEnd)
        return false;
    // 1999 gives 99 and 2024 gives 24.
    const std::int64_t year2 = year < 2000 ? year - 1900 : year - 2000;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 60 || second < 0 || second > 60)
        return false;
    iBuffer text((DecimalText(year2) + ";" + DecimalText(month) + ";" + DecimalText(day) + ";" +
                  DecimalText(hour) + ";" + DecimalText(minute) + ";" + DecimalText(second) + "$c")
                     .c_str());
    return SendFrame(text);
}

bool DrukarkaClass::SetClockText(const char* text)
{
    iBuffer copy(text);
    // Separate statements keep the order: each TakeInt consumes from copy, and C++ does not fix
    // the order in which call arguments are evaluated. Ranges are left to SetClock.
    const std::int64_t year = copy.TakeInt();
    const std::int64_t month = copy.TakeInt();
    const std::int64_t day = copy.TakeInt();
    const std::int64_t hour = copy.TakeInt();
    const std::int64_t minute = copy.TakeInt();
    const std::int64_t second = copy.TakeInt();
    return SetClock(year, month, day, hour, minute, second);
}
