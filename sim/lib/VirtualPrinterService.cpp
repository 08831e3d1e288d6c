// The virtual printer's service commands: daily and periodic reports, the
// header, fiscalization, the VAT rates and the clock.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Calendar.h"
#include "PrinterInternals.h"
#include "SimText.h"

namespace korvel::sim {

using namespace detail;

// ---------------------------------------------------------------- reports

int VirtualPrinter::cmdDailyReport(const Frame& f)
{
    if (f.params.size() != 1 && f.params.size() != 4)
        return kParamCount;
    if (m_inTransaction)
        return kInTransaction;
    const LocalTime now = printerTime();
    // With four parameters and a leading 1, the other three are a date that must match the
    // printer's clock. A date older than the last fiscal record gets its own error, so that test
    // comes before the comparison with today.
    if (f.params.size() == 4 && f.params[0] == 1) {
        const int y = yearOf2(f.params[1]);
        if (!validDate(y, f.params[2], f.params[3]))
            return kBadData;
        const int key = dateKey(y, static_cast<int>(f.params[2]), static_cast<int>(f.params[3]));
        if (!m_memory.empty() &&
            key < dateKey(m_memory.back().year, m_memory.back().month, m_memory.back().day))
            return kDateBeforeMemory;
        if (key != dateKey(now.year, now.month, now.day))
            return kBadData;
    }
    // Fiscal memory takes one daily report per date. In training mode nothing is recorded, so the
    // report can be repeated on the same day.
    if (m_opt.fiscal) {
        for (const auto& r : m_memory)
            if (r.year == now.year && r.month == now.month && r.day == now.day)
                return kSameDate;
    }
    beginDocument(m_opt.fiscal ? "RAPORT DOBOWY FISKALNY" : "RAPORT DOBOWY");
    double sum = 0;
    for (int i = 0; i < 7; ++i) {
        const double r = m_opt.rates[static_cast<std::size_t>(i)];
        const std::string letter(1, static_cast<char>('A' + i));
        // Rates carry two codes besides percentages: -1 for inactive and -2 for exempt. They are
        // set exactly, never computed, so comparing doubles with == works here.
        const std::string rate = r == -1 ? "nieaktywna" : r == -2 ? "zwolniona" : money(r) + "%";
        print(padRight("Sprzedaż " + letter + " " + rate, money(m_totals[static_cast<std::size_t>(i)])));
        sum += m_totals[static_cast<std::size_t>(i)];
    }
    print(padRight("ŁĄCZNIE", money(sum)));
    print(padRight("Liczba paragonów", std::to_string(m_receiptsSinceReport)));
    if (m_opt.fiscal) {
        FiscalRecord rec;
        // Records are numbered from 1 by their place in memory: with 4 records stored, the new one
        // is number 5.
        rec.number = static_cast<int>(m_memory.size()) + 1;
        rec.year = now.year;
        rec.month = now.month;
        rec.day = now.day;
        rec.totals = m_totals;
        rec.receipts = m_receiptsSinceReport;
        m_memory.push_back(rec);
        print(padRight("Raport dobowy nr", std::to_string(rec.number)));
    }
    // The counters are cleared after the document lines and the record have used them. Clearing
    // m_clockJumpsSinceReport lets cmdSetClock() make one more large move in fiscal mode.
    m_totals = {};
    m_receiptsSinceReport = 0;
    m_clockJumpsSinceReport = 0;
    endDocument();
    return 0;
}

int VirtualPrinter::cmdPeriodicReport(const Frame& f)
{
    if (f.params.size() != 7)
        return kParamCount;
    if (m_inTransaction)
        return kInTransaction;
    // The parameters are two dates as year, month and day, followed by a mode: 0 prints a line for
    // each report, 1 prints just the summary.
    const int y1 = yearOf2(f.params[0]);
    const int y2 = yearOf2(f.params[3]);
    if (!validDate(y1, f.params[1], f.params[2]) || !validDate(y2, f.params[4], f.params[5]))
        return kBadData;
    const int from = dateKey(y1, static_cast<int>(f.params[1]), static_cast<int>(f.params[2]));
    const int to = dateKey(y2, static_cast<int>(f.params[4]), static_cast<int>(f.params[5]));
    if (from > to || (f.params[6] != 0 && f.params[6] != 1))
        return kBadData;
    beginDocument(m_opt.fiscal ? "RAPORT OKRESOWY" : "RAPORT OKRESOWY NIEFISKALNY");
    print("Od " + dateText(y1, static_cast<int>(f.params[1]), static_cast<int>(f.params[2])) + " do " +
          dateText(y2, static_cast<int>(f.params[4]), static_cast<int>(f.params[5])));
    double sum = 0;
    int count = 0;
    for (const auto& r : m_memory) {
        const int k = dateKey(r.year, r.month, r.day);
        // Both end dates belong to the period, so equal dates select a single day.
        if (k < from || k > to)
            continue;
        double s = 0;
        for (double t : r.totals)
            s += t;
        if (f.params[6] == 0)
            print(padRight("Raport nr " + std::to_string(r.number) + " " + dateText(r.year, r.month, r.day),
                           money(s)));
        sum += s;
        ++count;
    }
    // An empty period is not an error: the document is still printed, with a count and sum of
    // zero.
    if (count == 0)
        print("Brak zapisów w pamięci fiskalnej");
    print(padRight("Liczba raportów", std::to_string(count)));
    print(padRight("ŁĄCZNIE", money(sum)));
    endDocument();
    return 0;
}

// ---------------------------------------------------------------- header, NIP

int VirtualPrinter::cmdHeaderOrNip(const Frame& f)
{
    if (f.params.size() != 1)
        return kParamCount;
    if (f.params[0] == 0)
        return cmdHeader(f);
    // This prefix test also guarantees that f.data has at least four bytes, which cmdFiscalize()
    // relies on when it reads the last byte.
    if ((f.params[0] == 1 || f.params[0] == 2) && f.data.compare(0, 4, "NIP ") == 0)
        return cmdFiscalize(f);
    return kBadData;
}

// Parses the whole header into a local list and stores it after the last check, so a refused
// header leaves the old one in force.
int VirtualPrinter::cmdHeader(const Frame& f)
{
    if (m_inTransaction)
        return kInTransaction;
    if (f.data.empty() || static_cast<std::uint8_t>(f.data.back()) != 0xFF)
        return kBadHeader;
    // The closing 0xFF is cut off and the rest is split at CR. A CR at the very end adds no line:
    // "A\r" gives one line, while "A\r\rB" gives three, the middle one empty.
    std::string_view rest = std::string_view(f.data).substr(0, f.data.size() - 1);
    std::vector<HeaderLine> lines;
    while (!rest.empty()) {
        auto p = rest.find('\r');
        std::string_view raw = rest.substr(0, p);
        rest.remove_prefix(p == std::string_view::npos ? rest.size() : p + 1);
        HeaderLine h;
        if (!raw.empty() && raw.front() == 0x0E) {
            // The length test keeps a lone 0x0E from being taken as a complete pair, which would
            // make raw.size() - 2 wrap around.
            if (raw.size() < 2 || raw.back() != 0x14)
                return kBadHeader;
            raw = raw.substr(1, raw.size() - 2);
            h.doubleWidth = true;
        }
        // Width is checked once the two markers are gone and before conversion to UTF-8, where one
        // character may take several bytes.
        if (raw.size() > (h.doubleWidth ? 20u : 40u))
            return kBadHeader;
        for (char ch : raw)
            if (static_cast<std::uint8_t>(ch) < 0x20 || ch == 0x7F)
                return kBadHeader;
        std::size_t lead = raw.find_first_not_of(' ');
        if (lead == std::string_view::npos)
            lead = raw.size();
        // Leading spaces are the sign for centring and are removed: "  ABC" becomes a centred
        // "ABC". A line of nothing but spaces is not centred and ends up empty.
        h.centred = lead > 0 && lead < raw.size();
        h.text = mazoviaToUtf8(raw.substr(h.centred ? lead : std::min(lead, raw.size())));
        lines.push_back(h);
    }
    if (lines.empty() || lines.size() > 8)
        return kBadHeader;
    // Empty lines are allowed between others, but a header without any text is refused.
    if (std::all_of(lines.begin(), lines.end(), [](const HeaderLine& h) { return h.text.empty(); }))
        return kBadHeader;
    m_opt.header = lines;
    // The printer shows the new header at the top of the document and lists
    // each line with its print attributes.
    beginDocument("ZMIANA NAGŁÓWKA");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const HeaderLine& h = lines[i];
        std::string look = h.doubleWidth && h.centred ? "duża, środek"
                           : h.doubleWidth            ? "duża"
                           : h.centred                ? "środek"
                                                      : "zwykła";
        print(padRight("Linia " + std::to_string(i + 1), look));
        print(h.centred ? centre(h.text) : h.text);
    }
    print(padRight("Liczba linii", std::to_string(lines.size())));
    endDocument();
    return 0;
}

// Switches the printer to fiscal mode. Every check comes before the first assignment, so a refusal
// changes nothing, and the first line makes a second fiscalization impossible.
int VirtualPrinter::cmdFiscalize(const Frame& f)
{
    if (m_opt.fiscal)
        return kAlreadyFiscal;
    if (m_inTransaction)
        return kInTransaction;
    if (static_cast<std::uint8_t>(f.data.back()) != 0xFF)
        return kBadNip;
    // Drops the "NIP " prefix and the closing 0xFF: 18 bytes of data leave 13 characters. The test
    // above must come first, because data of just "NIP " would make size() - 5 wrap around.
    const std::string nip = f.data.substr(4, f.data.size() - 5);
    // In a form, 9 stands for any digit and other characters must match literally. Just the layout
    // is tested, not the check digit.
    auto matches = [&nip](const char* form) {
        if (nip.size() != std::strlen(form))
            return false;
        for (std::size_t i = 0; i < nip.size(); ++i)
            if (form[i] == '9' ? !isDigit(nip[i]) : nip[i] != form[i])
                return false;
        return true;
    };
    if (!matches("999-99-99-999") && !matches("999-999-99-99") && !matches("9999999999"))
        return kBadNip;
    // The procedure digit names the printer generation that the tool found.
    if (f.params[0] != (newGeneration() ? 2 : 1))
        return kBadData;
    if (m_opt.header.empty())
        return kBadHeader;
    // Sales made in training must first be cleared by a daily report.
    if (std::any_of(m_totals.begin(), m_totals.end(), [](double t) { return t != 0; }))
        return kNonZeroTotals;
    m_opt.fiscal = true;
    m_opt.nip = nip;
    // The count starts again because cmdVatRates() limits the number of changes in fiscal mode.
    m_opt.rateChanges = 0;
    // Older printers lose their training rates and ask for new ones after the restart.
    if (!newGeneration())
        m_opt.rates = {-1, -1, -1, -1, -1, -1, -1};
    beginDocument("FISKALIZACJA");
    print(centre("Urządzenie pracuje w trybie fiskalnym"));
    endDocument();
    return 0;
}

// ---------------------------------------------------------------- VAT, clock

int VirtualPrinter::cmdVatRates(const Frame& f)
{
    const bool newForm = newVatForm();
    // The new form sends the procedure number alone; the old form adds one flag for each of the
    // seven rates.
    if (f.params.size() != (newForm ? 1u : 8u))
        return kParamCount;
    if (f.params[0] != 7)
        return kBadRates;
    if (m_inTransaction)
        return kInTransaction;
    std::array<double, 7> rates{};
    std::string_view rest(f.data);
    for (int i = 0; i < 7; ++i) {
        std::string_view v;
        double x = 0;
        if (!takeUntil(rest, '/', v) || !parseAmount(v, x))
            return kBadRates;
        double r = x;
        if (newForm) {
            // The new form has no flags and puts the codes in the amount itself: 100 means exempt,
            // 101 inactive, and a value below 100 is the percentage.
            if (sameAmount(x, 100))
                r = -2;
            else if (sameAmount(x, 101))
                r = -1;
            else if (x >= 100)
                return kBadRates;
        } else {
            if (x >= 100)
                return kBadRates;
            // Parameter 0 is the procedure number, so the flag for rate A is parameter 1. The flag
            // overrides the amount, but the amount must still be readable and below 100.
            const std::int64_t flag = f.params[static_cast<std::size_t>(i) + 1];
            if (flag == 1)
                r = -1;
            else if (flag == 2)
                r = -2;
            else if (flag != 0)
                return kBadRates;
        }
        rates[static_cast<std::size_t>(i)] = r;
    }
    if (!rest.empty())
        return kBadRates;
    // At most one rate may be exempt.
    if (std::count(rates.begin(), rates.end(), -2.0) > 1)
        return kBadRates;
    // Placed before the fiscal limits, so sending the current rates again succeeds even when no
    // changes are left or sales are pending, and does not use up a change.
    if (rates == m_opt.rates)
        return 0; // nothing to change: the printer does nothing
    if (m_opt.fiscal) {
        if (m_opt.rateChanges >= kMaxFiscalRateChanges)
            return kTooManyRateChanges;
        if (std::any_of(m_totals.begin(), m_totals.end(), [](double t) { return t != 0; }))
            return kNonZeroTotals;
    }
    m_opt.rates = rates;
    // Counted in training mode too, though the limit above applies in fiscal mode alone.
    ++m_opt.rateChanges;
    beginDocument("ZMIANA STAWEK PTU");
    for (int i = 0; i < 7; ++i) {
        const double r = rates[static_cast<std::size_t>(i)];
        print(padRight(std::string("PTU ") + static_cast<char>('A' + i), r == -1   ? "nieaktywna"
                                                                         : r == -2 ? "zwolniona"
                                                                                   : money(r) + "%"));
    }
    print(padRight("Zmiana nr", std::to_string(m_opt.rateChanges)));
    endDocument();
    return 0;
}

int VirtualPrinter::cmdSetClock(const Frame& f)
{
    if (f.params.size() != 6)
        return kParamCount;
    if (m_inTransaction)
        return kInTransaction;
    const auto& p = f.params;
    if (p[0] > 99)
        return kBadData;
    const int y = yearOf2(p[0]);
    if (!validDate(y, p[1], p[2]) || p[3] > 23 || p[4] > 59 || p[5] > 59)
        return kBadData;
    LocalTime t;
    t.year = y;
    t.month = static_cast<int>(p[1]);
    t.day = static_cast<int>(p[2]);
    t.hour = static_cast<int>(p[3]);
    t.minute = static_cast<int>(p[4]);
    t.second = static_cast<int>(p[5]);
    const std::int64_t target = secondsOf(t);
    if (m_opt.fiscal) {
        // The clock may be set to the day of the last record but not to an earlier one. This comes
        // before the jump counter, so a refused date does not use up the allowed jump.
        if (!m_memory.empty() &&
            dateKey(t.year, t.month, t.day) <
                dateKey(m_memory.back().year, m_memory.back().month, m_memory.back().day))
            return kDateBeforeMemory;
        // In fiscal mode the clock may move more than an hour only once between daily reports.
        if (std::llabs(target - printerSeconds()) > 3600) {
            if (m_clockJumpsSinceReport > 0)
                return kClockJump;
            ++m_clockJumpsSinceReport;
        }
    }
    // Must be read before the offset changes, or both printed lines would show the new time.
    const LocalTime before = printerTime();
    // The offset is stored instead of the time, so the printer's clock keeps running with the
    // computer's. With the computer at 12:00:00 and a target of 12:05:00 it becomes 300.
    m_opt.clockOffsetSeconds = target - secondsOf(m_opt.wallClock());
    beginDocument("ZMIANA ZEGARA");
    print(padRight("Przed", timeText(before)));
    print(padRight("Po", timeText(printerTime())));
    endDocument();
    return 0;
}

} // namespace korvel::sim
