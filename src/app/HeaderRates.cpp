/*
 * Turns the window's header, VAT rate and NIP fields into checked values and sends the header and
 * the rates to the printer. BuildHeaderRecord and ParseVatRates only read the form and report a
 * problem as a negative number that names the line or letter. WriteHeader and WriteVatRates call
 * them, show the matching message on failure and otherwise send the result, recording either
 * outcome in the history. CheckNip and ParseInteger work on plain text.
 */
#include "app/HeaderRates.h"

#include <algorithm>
#include <cctype>

#include "link/CodePage.h"
#include "link/Ibuffer.h"
#include "link/PrinterExchange.h"
#include "link/ServiceObserver.h"

namespace {

// The position in this string is also the index into the rates array and, plus one and negated,
// the error code of ParseVatRates.
constexpr const char* kVatLetters = "ABCDEFG";
// Negative markers cannot clash with a typed rate, because IsDecimalNumber refuses a minus sign.
constexpr double kInactiveRate = -1.0;
constexpr double kExemptRate = -2.0;

bool ticked(const korvel::Form& window, const std::string& name)
{
    return ParseInteger(window.fieldText(name)) > 0;
}

std::string upper(std::string text)
{
    // Taking the character as unsigned keeps bytes above 0x7F within the range std::toupper
    // accepts.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

const char* const kVatConfirmQuestion =
    "Potwierdź na drukarce. Jeśli drukarka nic nie robi,\nto stawki już zostały zaprogramowane wcześniej\n"
    "w identycznej wysokości. Wtedy naciśnij OK";

const char* const kNipMessage = "Sprawdź numer NIP.\nFormat jest nieprawidłowy.\n"
                                "Prawidłowe formaty:\nXXX-XX-XX-XXX\nXXX-XXX-XX-XX\nXXXXXXXXXX\n"
                                "gdzie X jest dowolną cyfrą.";

std::vector<HeaderLineType> HeaderRecordType::Lines() const
{
    std::vector<HeaderLineType> lines;
    for (int k = 0; k < lineCount && k < kHeaderSlots; ++k)
        lines.push_back({text[k], flags[k]});
    return lines;
}

HeaderRecordType BuildHeaderRecord(const korvel::Form& window)
{
    HeaderRecordType record;
    bool started = false;
    for (int n = kHeaderSlots; n >= 1; --n) {
        const std::string number = std::to_string(n);
        const std::string line = "Line" + number;
        const std::string centre = "CLine" + number;
        const std::string large = "BLine" + number;
        // This check comes before the blank-line test, so a missing control is reported even for
        // an unused bottom line.
        if (!window.hasField(line) || !window.hasField(centre) || !window.hasField(large)) {
            record.status = -n;
            return record;
        }
        std::string text = korvel::AnsiFromUtf8(window.fieldText(line));
        // It takes at least two bytes to mark the last used line, so a lone space at the bottom is
        // dropped like an empty line.
        if (!started && text.size() > 1)
            started = true;
        if (text.empty())
            text = " ";
        if (!started)
            continue;
        // A line that does not fit its slot is refused, never cut.
        if (text.size() > kHeaderSlotText) {
            record.status = -n;
            return record;
        }
        record.text[n - 1] = text;
        record.flags[n - 1] = (ticked(window, centre) ? 2 : 0) + (ticked(window, large) ? 1 : 0);
        ++record.lineCount;
    }
    if (!started)
        record.status = -1;
    return record;
}

std::string HeaderMessage(int line)
{
    return "Sprawdź nagłówek w linii numer: " + std::to_string(line) + "\n" +
           "Zawiera niedopuszczalne znaki,\nalbo jest pusty\n" + "Nie można nagłówka zapisać.";
}

bool WriteHeader(const ProcedureContext& context)
{
    korvel::history::ObservedOperation history(context.printer, korvel::history::kKindHeader);
    const HeaderRecordType record = BuildHeaderRecord(context.form);
    if (record.status < 0) {
        history.Refused("nagłówek, linia " + std::to_string(-record.status));
        context.say(HeaderMessage(-record.status));
        return false;
    }
    return context.sendRecorded(history, [&] { return context.printer.SetHeader(record.Lines()); });
}

int ParseVatRates(const korvel::Form& window, const std::string& prefix, double rates[7])
{
    for (int i = 0; i < 7; ++i) {
        const std::string name = prefix + kVatLetters[i];
        if (!window.hasField(name))
            continue;
        const std::string text = korvel::AnsiFromUtf8(window.fieldText(name));
        // An empty field is an error, while a field the form lacks is skipped above and keeps the
        // caller's value.
        if (text.empty())
            return -(i + 1);
        // The markers are found anywhere in the text and in any letter case, so "zw." counts as
        // exempt.
        const std::string up = upper(text);
        if (up.find("NAK") != std::string::npos) {
            rates[i] = kInactiveRate;
        } else if (up.find("ZW") != std::string::npos) {
            rates[i] = kExemptRate;
        } else if (IsDecimalNumber(text)) {
            iBuffer number(text.c_str());
            rates[i] = number.TakeFloat();
        } else {
            return -(i + 1);
        }
    }
    // At most one rate may be exempt, and the second one is reported: with B and D exempt the
    // result is -4, for D.
    bool exempt = false;
    for (int i = 0; i < 7; ++i) {
        if (rates[i] != kExemptRate)
            continue;
        if (exempt)
            return -(i + 1);
        exempt = true;
    }
    return 1;
}

std::string VatRatesMessage(char letter)
{
    return std::string("Podano nieprawidłowe stawki VAT\nMoże wystapić tylko jedna stawka zwolniona.\n"
                       "Błąd wystąpił w stawce ") +
           letter + ".";
}

bool WriteVatRates(const ProcedureContext& context)
{
    korvel::history::ObservedOperation history(context.printer, korvel::history::kKindVat);
    // A letter whose field is missing goes out as 0, since ParseVatRates leaves its entry
    // untouched.
    double rates[7] = {0, 0, 0, 0, 0, 0, 0};
    const int r = ParseVatRates(context.form, "E_Vat", rates);
    if (r < 0) {
        history.Refused(std::string("stawka ") + static_cast<char>('A' + (-r - 1)));
        context.say(VatRatesMessage(static_cast<char>('A' + (-r - 1))));
        return false;
    }
    bool sent = false;
    {
        // The block ends the exchange before the question below waits for the user.
        PrinterExchange exchange(context.printer);
        if (!exchange) {
            history.Skip();
            return false;
        }
        sent = context.printer.SetVatRates(rates);
    }
    // A frame that did not go out has nothing to confirm on the printer.
    if (!history.Sent(sent))
        return false;
    const bool confirmed = context.ask(kVatConfirmQuestion);
    if (!confirmed)
        history.Result("wysłano, nie potwierdzono");
    return confirmed;
}

bool IsDecimalNumber(const std::string& text)
{
    int points = 0;
    int digits = 0;
    for (char c : text) {
        if (isDigit(c))
            ++digits;
        else if (c == ',' || c == '.')
            ++points;
        else
            return false;
    }
    // "5," and ",5" pass, while a lone "," and "1.2.3" do not.
    return digits > 0 && points <= 1;
}

int CheckNip(const std::string& text)
{
    // 'd' stands for a digit.
    std::string templates[3] = {"ddd-dd-dd-ddd", "ddd-ddd-dd-dd", "dddddddddd   "};
    // The limit keeps p inside the templates; the third is padded with spaces to the same 13
    // characters.
    const std::size_t count = std::min<std::size_t>(text.size(), 13);
    for (std::size_t p = 0; p < count; ++p) {
        const char c = text[p];
        const char mark = isDigit(c) ? 'd' : c == '-' ? '-' : 0;
        if (mark == 0)
            return -1;
        // Each matching position is blanked, and a template left entirely blank is a match.
        // "123-456-78-90" blanks the second one, while an empty text blanks none and gives -2.
        for (std::string& t : templates)
            if (t[p] == mark)
                t[p] = ' ';
    }
    for (const std::string& t : templates)
        if (t.find_first_not_of(' ') == std::string::npos)
            return 1;
    return -2;
}

std::int64_t ParseInteger(const std::string& text)
{
    return korvel::LeadingInt(text);
}
