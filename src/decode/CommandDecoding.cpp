// What a frame's payload says: the command, its parameters and data named as
// the command tables name them, the checksum, the code page of its texts, and
// for the printer's answers the values the tool's own parsers read from them.

#include <charconv>
#include <cmath>
#include <cstdio>

#include "decode/FrameDecoder.h"
#include "link/CodePage.h"
#include "link/Ibuffer.h"
#include "link/PrinterAnswers.h"

namespace korvel::decode {

namespace {

constexpr char kCr = '\r';
constexpr char kHeaderEnd = '\xFF';
constexpr char kDoubleWidthOn = '\x0E';
constexpr char kDoubleWidthOff = '\x14';
constexpr int kStatusSelectors = 11;

using Params = std::vector<std::string>;

// One row of the request table. decodeRequest takes the first row whose letters stand at the
// command's place, so a row whose letters begin another row's letters would have to come after it.
// Without the checksum flag a missing sum counts as normal, but two or more characters after such
// a command are still tested as a sum.
struct CommandInfo {
    const char* letters;
    const char* title;
    bool checksum; // sent with a checksum
};

// The program's requests, by their command letters.
constexpr CommandInfo kRequests[] = {
    {"#c", "Odczyt zegara", false},
    {"#v", "Identyfikacja drukarki", false},
    {"#s", "Odczyt statusu", false},
    {"#e", "Przerwanie transakcji", true},
    {"#r", "Raport dobowy", true},
    {"#o", "Raport okresowy", true},
    {"#b", "Zapytanie o bazę towarową", true},
    {"&c", "Wydruk bazy towarowej", true},
    {"$h", "Początek paragonu", true},
    {"$l", "Linia paragonu", true},
    {"$e", "Zakończenie paragonu", true},
    {"$f", "Programowanie nagłówka", true},
    {"$p", "Programowanie stawek PTU", true},
    {"$c", "Ustawienie zegara", true},
    {"^", "Zapytanie drukarki LUMINA", true},
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string hex2(unsigned v)
{
    char t[4];
    std::snprintf(t, sizeof t, "%02X", v & 0xFFu);
    return t;
}

unsigned checksumOf(std::string_view bytes)
{
    // XOR of all bytes, started at 0xFF. For "1#e" it runs FF, CE, ED, 88, and hex2 makes "88" of
    // it. The cast stops a byte above 0x7F from being widened with its sign.
    unsigned c = 0xFF;
    for (const char b : bytes)
        c ^= static_cast<unsigned char>(b);
    return c & 0xFFu;
}

Params splitParams(std::string_view text)
{
    // Empty text means no parameters, not one empty one. Otherwise there is one more part than
    // semicolons: "1;2" gives two, and "1;" gives "1" and an empty one.
    Params p;
    if (text.empty())
        return p;
    std::size_t start = 0;
    for (;;) {
        const std::size_t semi = text.find(';', start);
        p.emplace_back(
            text.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
        if (semi == std::string_view::npos)
            break;
        start = semi + 1;
    }
    return p;
}

std::vector<std::string_view> split(std::string_view text, char sep)
{
    // Unlike splitParams this gives one empty part for empty text, so callers may use parts[0] and
    // parts.back() without asking. The parts are views into text and last only as long as its
    // bytes. A closing separator leaves an empty last part, which callers drop where it means
    // nothing.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool number(std::string_view text, double& value)
{
    if (text.empty())
        return false;
    // The whole text has to be a number: "3.50" passes, while "3,50" stops at the comma and fails.
    // from_chars ignores the locale and takes no leading plus or space.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool integer(std::string_view text, long long& value)
{
    if (text.empty())
        return false;
    // Trailing characters and values too big for long long both give false; a minus sign is
    // accepted.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

void add(Record& r, std::string name, std::string value)
{
    r.fields.push_back({std::move(name), std::move(value)});
}

// The parameters under their names; a count that differs is said.
void namedParams(Record& r, const Params& p, std::initializer_list<const char*> names)
{
    // i runs on from the named loop into the next one, so extra values are numbered by their
    // place: five values for three names give Parametr 4, Parametr 5 and the note. With too few
    // values the spare names are left out and only the note tells.
    std::size_t i = 0;
    for (const char* name : names) {
        if (i >= p.size())
            break;
        add(r, name, p[i++]);
    }
    for (; i < p.size(); ++i)
        add(r, "Parametr " + std::to_string(i + 1), p[i]);
    if (p.size() != names.size())
        add(r, "Uwaga",
            "liczba parametrów " + std::to_string(p.size()) + ", oczekiwana " + std::to_string(names.size()));
}

// The code page of the text bytes of a command: the printer expects Mazovia.
std::string codePageOf(std::string_view text)
{
    // Each flag falls at the first high byte that is not a Polish letter in its page. Mazovia is
    // asked first, so text whose bytes are letters in both pages counts as Mazovia.
    bool high = false;
    bool allMazovia = true;
    bool allAnsi = true;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80 || c == kHeaderEnd)
            continue;
        high = true;
        if (PolishLetterRow(kCodePageMazovia, b) < 0)
            allMazovia = false;
        if (PolishLetterRow(kCodePageCp1250, b) < 0)
            allAnsi = false;
    }
    if (!high)
        return "ASCII (bez polskich liter)";
    if (allMazovia)
        return "Mazovia";
    if (allAnsi)
        return "CP1250 (nie Mazovia: drukarka wydrukuje inne znaki)";
    return "nieznana (bajty spoza liter Mazovii)";
}

std::string quoted(std::string_view text)
{
    return "\"" + WireText(text) + "\"";
}

std::string rateText(std::string_view value)
{
    return std::string(value) + " %";
}

void decodeReceiptLine(Record& r, const Params& p, std::string_view data)
{
    // The second number is named only when it was sent, so a line with one number brings no note
    // about the count.
    namedParams(r, p,
                p.size() > 1 ? std::initializer_list<const char*>{"Numer", "Drugi numer"}
                             : std::initializer_list<const char*>{"Numer"});
    // Name, quantity and amounts are parted by CR. "Chleb", "2" and "A/3.50/7.00/" give rate A,
    // price 3.50 and gross 7.00; the closing slash leaves an empty fourth amount that the loop
    // drops.
    const auto parts = split(data, kCr);
    if (parts.size() < 3) {
        add(r, "Dane", quoted(data));
        add(r, "Uwaga", "brak pól linii (nazwa CR ilość CR stawka/cena/brutto/)");
        return;
    }
    add(r, "Nazwa", quoted(parts[0]));
    add(r, "Strona kodowa", codePageOf(parts[0]));
    add(r, "Ilość", std::string(parts[1]));
    const auto amounts = split(parts[2], '/');
    static const char* const kNames[] = {"Stawka PTU", "Cena", "Brutto", "Dodatkowa kwota"};
    for (std::size_t i = 0; i < amounts.size() && i < 4; ++i) {
        // Only an empty last part is dropped. An empty one further in is still listed, so the
        // names stay in step.
        if (i == amounts.size() - 1 && amounts[i].empty())
            break;
        add(r, kNames[i], std::string(amounts[i]));
    }
    double quantity = 0, price = 0, gross = 0;
    // The size test comes first, as the parses after it index into amounts. If one value does not
    // parse, no comparison is shown.
    if (amounts.size() >= 3 && number(parts[1], quantity) && number(amounts[1], price) &&
        number(amounts[2], gross)) {
        // Rounded to hundredths before comparing: 0.333 × 2.99 is 0.99567 and becomes 1.00, so a
        // gross of 0.99 is reported as different. The tolerance of half a hundredth absorbs the
        // inexactness of doubles.
        const double expected = std::round(quantity * price * 100.0) / 100.0;
        add(r, "Ilość × cena",
            std::fabs(expected - gross) < 0.005 ? "zgodna z brutto"
                                                : "niezgodna z brutto: " + FixedText(expected, 2));
    }
}

void decodeReceiptEnd(Record& r, const Params& p, std::string_view data)
{
    if (p.size() > 4)
        namedParams(r, p, {"Numer", "Parametr 2", "Liczba linii stopki", "Parametr 4", "Trzeci numer"});
    else
        namedParams(r, p, {"Numer", "Parametr 2", "Liczba linii stopki", "Parametr 4"});
    if (data.empty())
        return;
    const auto parts = split(data, kCr);
    add(r, "Kod", quoted(parts[0]));
    // The first part is the code and the last the amounts, so what lies between is the footer.
    // Parts K, A, B and "5/10/" give code K, footers A and B, and amounts 5 and 10. With two parts
    // there is no footer, with one no amounts either.
    for (std::size_t i = 1; i + 1 < parts.size(); ++i)
        add(r, "Stopka " + std::to_string(i), quoted(parts[i]));
    if (parts.size() > 1) {
        const auto amounts = split(parts.back(), '/');
        for (std::size_t i = 0; i < amounts.size(); ++i) {
            if (i == amounts.size() - 1 && amounts[i].empty())
                break;
            add(r, "Kwota " + std::to_string(i + 1), std::string(amounts[i]));
        }
    }
    add(r, "Strona kodowa", codePageOf(data));
}

void decodeHeaderOrNip(Record& r, const Params& p, std::string_view data)
{
    // The end byte is cut off before splitting, or it would show up in the last line; whether it
    // was there is said at the end.
    const bool ended = !data.empty() && data.back() == kHeaderEnd;
    const std::string_view body = ended ? data.substr(0, data.size() - 1) : data;
    // One command serves two purposes, told apart by the data; for a NIP the title from the table
    // is replaced.
    if (body.substr(0, 4) == "NIP ") {
        r.title = "Programowanie NIP";
        namedParams(r, p, {"Pierwszy znak"});
        add(r, "NIP", quoted(body.substr(4)));
    } else {
        namedParams(r, p, {"Parametr"});
        auto lines = split(body, kCr);
        // A CR after the last line leaves an empty part that is no line. Only one is removed, so
        // blank lines before it are still shown and counted.
        if (!lines.empty() && lines.back().empty())
            lines.pop_back();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string_view line = lines[i];
            std::string how;
            if (!line.empty() && line.front() == kDoubleWidthOn) {
                line.remove_prefix(1);
                if (!line.empty() && line.back() == kDoubleWidthOff)
                    line.remove_suffix(1);
                how = " (podwójna szerokość)";
            }
            add(r, "Linia " + std::to_string(i + 1), quoted(line) + how);
        }
        add(r, "Strona kodowa", codePageOf(body));
    }
    add(r, "Znak końca 0xFF", ended ? "jest" : "brak");
}

void decodeVatRates(Record& r, const Params& p, std::string_view data)
{
    static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G"};
    // The number of parameters tells the forms apart: flags come as extra parameters, so more than
    // one means the old form.
    const bool oldForm = p.size() > 1;
    if (oldForm)
        namedParams(
            r, p, {"Parametr", "Flaga A", "Flaga B", "Flaga C", "Flaga D", "Flaga E", "Flaga F", "Flaga G"});
    else
        namedParams(r, p, {"Parametr"});
    add(r, "Forma", oldForm ? "stara (flagi przed $p)" : "nowa (100 zwolniona, 101 nieaktywna)");
    auto values = split(data, '/');
    if (!values.empty() && values.back().empty())
        values.pop_back();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string name =
            i < 7 ? std::string("Stawka ") + kLetters[i] : "Wartość " + std::to_string(i + 1);
        std::string meaning = rateText(values[i]);
        // p[0] is not a flag, so rate i has its flag at i + 1; the flag for B is p[2]. A rate
        // whose flag was not sent stays a percentage.
        if (oldForm && i < 7 && i + 1 < p.size()) {
            if (p[i + 1] == "1")
                meaning = "nieaktywna";
            else if (p[i + 1] == "2")
                meaning = "zwolniona (zw)";
        } else if (!oldForm) {
            // Compared as text: only exactly "100" and "101" are codes here, and "100.00" stays a
            // percentage.
            if (values[i] == "100")
                meaning = "zwolniona (zw)";
            else if (values[i] == "101")
                meaning = "nieaktywna";
        }
        add(r, name, meaning);
    }
    if (values.size() != 7)
        add(r, "Uwaga", "liczba stawek " + std::to_string(values.size()) + ", oczekiwana 7");
}

void decodeSetClock(Record& r, const Params& p)
{
    namedParams(r, p, {"Rok", "Miesiąc", "Dzień", "Godzina", "Minuta", "Sekunda"});
    static const long long kLow[] = {0, 1, 1, 0, 0, 0};
    static const long long kHigh[] = {99, 12, 31, 23, 60, 60};
    for (std::size_t i = 0; i < p.size() && i < 6; ++i) {
        long long v = 0;
        if (!integer(p[i], v) || v < kLow[i] || v > kHigh[i])
            add(r, "Uwaga", "wartość " + p[i] + " poza zakresem");
    }
}

void decodeRequest(std::string_view payload, Record& r)
{
    // The payload is read as parameters, command letters, data and a two-character sum. The run of
    // digits and semicolons ends where the letters begin, since no command in the table starts
    // with either.
    std::size_t i = 0;
    while (i < payload.size() && (isDigit(payload[i]) || payload[i] == ';'))
        ++i;
    // A NIP request whose first byte is not a digit.
    if (i == 0 && payload.size() > 1 && payload.substr(1, 6) == "$fNIP ")
        i = 1;
    const CommandInfo* info = nullptr;
    for (const CommandInfo& c : kRequests) {
        const std::string_view letters(c.letters);
        if (payload.substr(i, letters.size()) == letters) {
            info = &c;
            break;
        }
    }
    if (info == nullptr) {
        r.title = "Nieznany rozkaz";
        add(r, "Treść", quoted(payload));
        add(r, "Suma kontrolna",
            payload.size() >= 2 ? "ostatnie znaki " + WireText(payload.substr(payload.size() - 2)) +
                                      ", obliczona " + hex2(checksumOf(payload.substr(0, payload.size() - 2)))
                                : "brak");
        return;
    }
    r.command = info->letters;
    r.title = info->title;
    const std::string_view paramText = payload.substr(0, i);
    // In the NIP case the one parameter is a byte that need not be a digit, so it goes through
    // WireText instead of being split.
    const Params p = i == 1 && !isDigit(payload[0]) ? Params{WireText(paramText)} : splitParams(paramText);
    std::string_view tail = payload.substr(i + r.command.size());
    std::string sum;
    // Order matters: a command sent without a sum and with nothing after it is complete. Otherwise
    // fewer than two characters cannot hold a sum.
    if (!info->checksum && tail.empty()) {
        sum = "brak (rozkaz wysyłany bez sumy)";
    } else if (tail.size() < 2) {
        sum = "brak, oczekiwana " + hex2(checksumOf(payload));
    } else {
        // At least two characters follow the letters here, so the sum cannot reach back into them.
        // "1#e88" carries 88, and 88 is also what "1#e" works out to. The comparison is exact, so
        // lower-case hex digits count as wrong.
        const std::string_view given = payload.substr(payload.size() - 2);
        const std::string expected = hex2(checksumOf(payload.substr(0, payload.size() - 2)));
        sum = "podana " + WireText(given) + ", obliczona " + expected +
              (given == expected ? ": zgodna" : ": błędna");
        tail.remove_suffix(2);
    }
    const std::string_view data = tail;
    const std::string& c = r.command;
    if (c == "#c" || c == "#v" || c == "#e")
        namedParams(r, p,
                    c == "#v" ? std::initializer_list<const char*>{}
                              : std::initializer_list<const char*>{"Parametr"});
    else if (c == "#s")
        namedParams(r, p, {"Rozkaz"});
    else if (c == "#r")
        namedParams(r, p, {"Numer", "Rok", "Miesiąc", "Dzień"});
    else if (c == "#o")
        namedParams(r, p,
                    {"Od: rok", "Od: miesiąc", "Od: dzień", "Do: rok", "Do: miesiąc", "Do: dzień", "Rodzaj"});
    else if (c == "#b") {
        namedParams(r, p, {"Tryb"});
        if (!data.empty()) {
            const auto parts = split(data, kCr);
            add(r, "Nazwa", quoted(parts[0]));
            if (parts.size() > 1) {
                std::string_view vat = parts[1];
                if (!vat.empty() && vat.back() == '/')
                    vat.remove_suffix(1);
                add(r, "Stawka PTU", WireText(vat));
            }
            add(r, "Strona kodowa", codePageOf(parts[0]));
        }
    } else if (c == "&c" || c == "$h")
        namedParams(r, p, {"Numer"});
    else if (c == "$l")
        decodeReceiptLine(r, p, data);
    else if (c == "$e")
        decodeReceiptEnd(r, p, data);
    else if (c == "$f")
        decodeHeaderOrNip(r, p, data);
    else if (c == "$p")
        decodeVatRates(r, p, data);
    else if (c == "$c")
        decodeSetClock(r, p);
    else if (c == "^")
        namedParams(r, p, {"Parametr"});
    // These commands have shown their data above. For the others no data is expected, so what is
    // left is shown raw rather than lost.
    const bool dataKnown = c == "#b" || c == "$l" || c == "$e" || c == "$f" || c == "$p";
    if (!dataKnown && !data.empty())
        add(r, "Dane", quoted(data));
    add(r, "Suma kontrolna", sum);
}

void decodeClockAnswer(std::string_view payload, std::string_view after, Record& r)
{
    r.title = "Zegar drukarki";
    const Params p = splitParams(after);
    namedParams(r, p, {"Rok", "Miesiąc", "Dzień", "Godzina", "Minuta", "Sekunda"});
    add(r, "Odczyt narzędzia", ParseClockAnswer(iBuffer(payload)));
}

void decodeIdentity(const iBuffer& answer, Record& r)
{
    r.title = "Identyfikacja drukarki";
    const IdentityType whole = ParseIdentityAnswer(answer, 0);
    if (!whole.recognised) {
        add(r, "Uwaga", "brak #R po pierwszym bajcie: narzędzie nie rozpozna modelu");
        return;
    }
    add(r, "Model", ParseIdentityAnswer(answer, 1).text);
    add(r, "Wersja oprogramowania", ParseIdentityAnswer(answer, 2).text);
    add(r, "Kod modelu", std::to_string(whole.modelCode));
    add(r, "Wariant", std::to_string(whole.modelVariant));
}

void decodeStatus(const iBuffer& answer, Record& r)
{
    r.title = "Status drukarki";
    static const char* const kNames[kStatusSelectors] = {"N1 (selektor 0)",
                                                         "N2, tryb (selektor 1)",
                                                         "N3 (selektor 2)",
                                                         "N4 (selektor 3)",
                                                         "N6 (selektor 4)",
                                                         "Data (selektor 5)",
                                                         "Stawki PTU (selektor 6)",
                                                         "N7 (selektor 7)",
                                                         "Totalizery (selektor 8)",
                                                         "Kwota (selektor 9)",
                                                         "Numer unikatowy (selektor 10)"};
    // Parsed whole only for N5, which has no selector in the table; it is put in after selector 3
    // to stand between N4 and N6.
    const StatusRecordType record = ParseStatusAnswer(answer);
    for (int s = 0; s < kStatusSelectors; ++s) {
        std::string value = StatusItem(answer, s);
        if (s == 1)
            value += value == "1" ? " (fiskalny)" : value == "0" ? " (szkoleniowy)" : "";
        add(r, kNames[s], value);
        if (s == 3)
            add(r, "N5", DecimalText(record.number[4]));
    }
}

void decodeError(std::string_view after, const Dictionaries& dict, Record& r)
{
    r.title = "Błąd drukarki";
    std::size_t n = 0;
    while (n < after.size() && isDigit(after[n]))
        ++n;
    long long number = 0;
    // Fails without digits and also when the number overflows long long; either way the whole text
    // is kept under Treść.
    if (!integer(after.substr(0, n), number)) {
        add(r, "Numer błędu", "brak");
        add(r, "Treść", quoted(after));
        return;
    }
    add(r, "Numer błędu", std::to_string(number));
    if (dict.errorText != nullptr) {
        // The dictionary takes the low 32 bits as unsigned, as the error window does.
        const std::string text = dict.errorText(static_cast<unsigned int>(number & 0xFFFFFFFF));
        add(r, "Opis", text.empty() ? "brak w słowniku błędów" : text);
    }
    if (n < after.size())
        add(r, "Dalsza treść", quoted(after.substr(n)));
}

void decodeLuminaAnswer(std::string_view after, Record& r)
{
    r.title = "Identyfikacja drukarki LUMINA";
    const auto parts = split(after, ';');
    // Fields are numbered from 1 with the model as the first, so the next is Pole 2.
    for (std::size_t i = 0; i < parts.size(); ++i)
        add(r, i == 0 ? std::string("Model") : "Pole " + std::to_string(i + 1), WireText(parts[i]));
}

void decodeAnswer(std::string_view payload, const Dictionaries& dict, Record& r)
{
    std::size_t i = 0;
    while (i < payload.size() && (isDigit(payload[i]) || payload[i] == ';'))
        ++i;
    const std::string_view prefix = payload.substr(0, i);
    const std::string whole = "\x1BP" + std::string(payload) + "\x1B\\";
    const iBuffer answer{std::string_view(whole)};
    auto letters = [&](std::string_view l) { return payload.substr(i, l.size()) == l; };
    if (letters("#C")) {
        r.command = "#C";
        decodeClockAnswer(payload, payload.substr(i + 2), r);
    } else if (letters("#R")) {
        r.command = "#R";
        decodeIdentity(answer, r);
    } else if (letters("#X")) {
        r.command = "#X";
        decodeStatus(answer, r);
    } else if (letters("#E")) {
        r.command = "#E";
        decodeError(payload.substr(i + 2), dict, r);
    } else if (letters("^")) {
        r.command = "^";
        decodeLuminaAnswer(payload.substr(i + 1), r);
    } else {
        r.title = "Ramka odpowiedzi";
        add(r, "Treść", quoted(payload));
        return;
    }
    // Put in front after the decoder has added its fields, so that the digits before the letters
    // are read first.
    if (!prefix.empty())
        r.fields.insert(r.fields.begin(), Field{"Przedrostek", std::string(prefix)});
}

} // namespace

std::string WireText(std::string_view bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    // Collected as CP1250 and turned into UTF-8 once at the end. Mazovia letters are recoded to
    // CP1250 and the rest is ASCII, so the conversion meets no other high bytes; CR comes out as
    // [x0D].
    std::string ansi;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b <= 0x7E) {
            ansi += c;
        } else if (b >= 0x80 && PolishLetterRow(kCodePageMazovia, b) >= 0) {
            ansi += static_cast<char>(Cp1250FromMazovia(b));
        } else {
            ansi += "[x";
            ansi += hex[b >> 4];
            ansi += hex[b & 15];
            ansi += ']';
        }
    }
    return Utf8FromAnsi(ansi);
}

void DecodeFramePayload(Direction direction, std::string_view payload, const Dictionaries& dictionaries,
                        Record& record)
{
    // Only answers need the dictionaries. Both decoders add to the fields already in the record
    // and clear nothing.
    if (direction == Direction::ToPrinter)
        decodeRequest(payload, record);
    else
        decodeAnswer(payload, dictionaries, record);
}

} // namespace korvel::decode
