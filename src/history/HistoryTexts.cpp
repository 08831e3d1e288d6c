// The history's texts for people: operation names, escaped printer texts,
// SQLite's results in Polish, and the CSV export.

#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <string>

#include "history/SqliteStatement.h"

namespace korvel::history {

namespace {

// One CSV cell (RFC 4180): control bytes escaped, a cell that a spreadsheet
// would run as a formula (it starts with '=', '+', '-' or '@') defused with
// a leading apostrophe, quoted when it holds a comma or a quote.
std::string csvField(const std::string& raw)
{
    // Escaping comes first, so a line break inside a value has already become the visible text
    // [x0D] or [x0A] and one operation stays on one line of the file.
    std::string s = EscapeControls(raw);
    // The apostrophe goes in before the quoting below, so it lands inside the quotes: =A1,B1
    // becomes "'=A1,B1". A plain negative number such as -5 gets it too.
    if (!s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@'))
        s.insert(0, 1, '\'');
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s) {
        // A quote inside a quoted cell is written twice: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// Gives mode, clock and then the rates, lettered from the array index: index 0 is A=, index 1 is
// B=. A missing readout gives an empty cell rather than a row of blanks.
std::string readoutSummary(const std::optional<Readout>& r)
{
    if (!r)
        return {};
    std::string s = r->mode + " " + r->clock;
    for (std::size_t i = 0; i < r->vat.size(); ++i)
        s += std::string(" ") + static_cast<char>('A' + i) + "=" + r->vat[i];
    return s;
}

} // namespace

// A kind that is not in the table comes back unchanged, so an operation with an unfamiliar kind
// still shows up under its raw key.
std::string OperationName(const std::string& kind)
{
    static const std::pair<const char*, const char*> names[] = {
        {"readout", "Odczyt"},
        {"header", "Nagłówek"},
        {"vat", "Stawki VAT"},
        {"clock", "Zegar"},
        {"daily-report", "Raport dobowy"},
        {"periodic-report", "Raport okresowy"},
        {"test-receipt", "Paragon testowy"},
        {"fiscalization", "Fiskalizacja"},
        {"nip", "NIP"},
        {"file", "Plik"},
        {"frame", "Ramka"},
    };
    for (const auto& [key, name] : names)
        if (kind == key)
            return name;
    return kind;
}

// Walks the bytes once and copies only printable ASCII and well-formed UTF-8 other than C1
// controls; the rest becomes [xHH]. Each pass consumes at least one byte, so broken input cannot
// stall the loop, and the result is valid UTF-8.
std::string EscapeControls(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Writes one byte as two hex digits: 0x1B splits into 1 and 11 and gives [x1B].
    const auto escape = [&](unsigned char b) {
        out += "[x";
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ']';
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F)
                escape(b);
            else
                out += static_cast<char>(b);
            ++i;
            continue;
        }
        // The length of a well-formed sequence starting here, 0 if none.
        std::size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
        // A sequence cut off by the end of the text is dropped here, before the loop below would
        // index past it.
        if (n == 0 || i + n > text.size())
            n = 0;
        // The lead byte carries 5, 4 or 3 payload bits, and each following byte adds 6. For E2 82
        // AC the value goes 0x2, 0x82, 0x20AC.
        std::uint32_t cp = n == 2 ? b & 0x1Fu : n == 3 ? b & 0x0Fu : b & 0x07u;
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            // A wrong follower spoils only the lead byte. The follower is looked at again on the
            // next pass, so C5 41 gives [xC5]A.
            if ((c & 0xC0) != 0x80) {
                n = 0;
                break;
            }
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // Two-byte overlong forms need no test, since the leads C0 and C1 were not accepted above.
        // The upper limit matters for F4, whose followers can go beyond 0x10FFFF.
        const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF));
        const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
        const bool c1 = n == 2 && cp >= 0x80 && cp <= 0x9F;
        if (n == 0 || overlong || surrogate || c1) {
            // The bytes of a C1 control are escaped both; a stray byte alone.
            const std::size_t bad = n == 2 && c1 ? 2 : 1;
            for (std::size_t k = 0; k < bad; ++k)
                escape(static_cast<unsigned char>(text[i + k]));
            i += bad;
            continue;
        }
        out.append(text, i, n);
        i += n;
    }
    return out;
}

// Extended codes keep the primary code in their low byte, so 517 (0x205) is looked up as 5,
// SQLITE_BUSY. The number shown stays the full 517, which keeps the detail for diagnosis.
std::string SqliteErrorText(int code)
{
    static const std::pair<int, const char*> texts[] = {
        {SQLITE_PERM, "brak uprawnień do pliku historii"},
        {SQLITE_ABORT, "zapis przerwany"},
        {SQLITE_BUSY, "historia jest zajęta przez inny program"},
        {SQLITE_LOCKED, "historia jest zajęta przez inny program"},
        {SQLITE_NOMEM, "za mało pamięci"},
        {SQLITE_READONLY, "plik historii jest tylko do odczytu"},
        {SQLITE_INTERRUPT, "odczyt przerwany, bo trwał zbyt długo"},
        {SQLITE_IOERR, "błąd odczytu lub zapisu na dysku"},
        {SQLITE_CORRUPT, "plik historii jest uszkodzony"},
        {SQLITE_FULL, "brak miejsca na dysku"},
        {SQLITE_CANTOPEN, "nie można otworzyć pliku historii"},
        {SQLITE_PROTOCOL, "błąd blokady pliku historii"},
        {SQLITE_SCHEMA, "układ historii zmienił się w trakcie"},
        {SQLITE_TOOBIG, "zapis lub odczyt zbyt duży"},
        {SQLITE_CONSTRAINT, "naruszona spójność danych historii"},
        {SQLITE_MISMATCH, "niezgodny typ danych"},
        {SQLITE_MISUSE, "błąd programu w użyciu bazy"},
        {SQLITE_NOLFS, "plik historii jest za duży dla systemu plików"},
        {SQLITE_AUTH, "brak uprawnień"},
        {SQLITE_RANGE, "błąd programu w użyciu bazy"},
        {SQLITE_NOTADB, "plik historii jest uszkodzony albo nie jest bazą danych"},
    };
    const char* text = "błąd bazy danych historii";
    for (const auto& [c, t] : texts)
        if ((code & 0xFF) == c)
            text = t;
    return std::string(text) + " (kod SQLite " + std::to_string(code) + ")";
}

// The order of fields must match the nine names in the header line. A device without operations
// gives the header alone.
std::string HistoryStore::ExportCsv(const std::string& uniqueNumber)
{
    std::string csv = "numer unikatowy,czas,operacja,port,prędkość,wynik,stan przed,stan po,szczegóły\r\n";
    for (const OperationRow& r : Operations(uniqueNumber)) {
        const std::string fields[] = {uniqueNumber,
                                      r.time,
                                      OperationName(r.kind),
                                      r.port,
                                      std::to_string(r.speed),
                                      r.result,
                                      readoutSummary(r.before),
                                      readoutSummary(r.after),
                                      r.detail};
        std::string line;
        for (const std::string& f : fields)
            line += (line.empty() ? "" : ",") + csvField(f);
        csv += line + "\r\n";
    }
    return csv;
}

} // namespace korvel::history
