// The virtual printer's commands: frame parsing and dispatch, the queries,
// the goods database and receipts.

#include <algorithm>
#include <cstdio>

#include "Calendar.h"
#include "PrinterInternals.h"
#include "SimText.h"

namespace korvel::sim {

using namespace detail;

// Splits a payload into parameters, a two-character command, data and checksum, runs it and
// answers. In "1;2$hXY7F" the parameters are 1 and 2, the command $h, the data XY and the checksum
// 7F. Every way out goes through finish, so each frame leaves one entry in m_commands, failed ones
// included.
void VirtualPrinter::execute(const std::string& payload, std::int64_t atNs)
{
    static const char* const kCommands[] = {"#c", "#v", "#s", "#e", "#r", "#o", "#b",
                                            "&c", "$h", "$l", "$e", "$f", "$p", "$c"};
    static const char* const kQueries[] = {"#c", "#v", "#s", "#e"};
    Frame f;
    std::size_t i = 0;
    // Digits and semicolons before the command belong to the parameters; i ends on the command's
    // first character, or at the end of the payload, which leaves the command empty and so
    // unknown.
    while (i < payload.size() && (isDigit(payload[i]) || payload[i] == ';'))
        ++i;
    const std::string paramText = payload.substr(0, i);
    if (i + 2 <= payload.size())
        f.command = payload.substr(i, 2);
    const bool known = std::any_of(std::begin(kCommands), std::end(kCommands),
                                   [&](const char* c) { return f.command == c; });
    auto finish = [&](int error) {
        if (error != 0) {
            fail(error, atNs);
        } else {
            m_lastError = -1;
            m_lastCommandOk = true;
        }
        m_commands.push_back({known ? f.command : std::string(), error == 0, m_lastError});
    };
    if (!known)
        return finish(kUnknownCommand);

    // The checksum: two upper-case hexadecimal characters over everything before
    // them. Queries may come without one.
    std::string tail = payload.substr(i + 2);
    const bool query =
        std::any_of(std::begin(kQueries), std::end(kQueries), [&](const char* c) { return f.command == c; });
    const std::size_t n = payload.size();
    // The length test keeps the two digits from overlapping the command: for a bare "#c" n is 2
    // and i + 4 is 4, so the query branch below takes it. A query that carries anything after its
    // command needs a valid checksum like the rest.
    if (n >= i + 4 && isUpperHex(payload[n - 2]) && isUpperHex(payload[n - 1]) &&
        payload.substr(n - 2) == hex2(checksumOf(std::string_view(payload).substr(0, n - 2)))) {
        f.data = tail.substr(0, tail.size() - 2);
    } else if (query && tail.empty()) {
        f.data.clear();
    } else {
        return finish(kChecksum);
    }

    if (!paramText.empty()) {
        std::string_view rest(paramText);
        for (;;) {
            auto p = rest.find(';');
            std::string_view item = rest.substr(0, p);
            // An empty item, as in "1;;2" or a trailing "1;", is refused. With at most nine digits
            // and nothing but digits left in the item, stoll can neither fail nor overflow.
            if (item.empty() || item.size() > 9)
                return finish(kBadData);
            f.params.push_back(std::stoll(std::string(item)));
            if (p == std::string_view::npos)
                break;
            rest.remove_prefix(p + 1);
        }
    }

    std::string reply;
    // The reply is built before finish updates m_lastError, so #s reports how the command before
    // it ended, not itself. A reply is sent only on success.
    const int error = run(f, reply);
    finish(error);
    if (error == 0)
        answer(reply, atNs);
}

// Picks the handler by command. Only #c, #v and #s fill the reply; the others leave it empty. A
// handler may still return kUnknownCommand for a model that lacks the command, and the record then
// keeps the command's name, unlike that of an unrecognised frame.
int VirtualPrinter::run(const Frame& f, std::string& reply)
{
    const std::string& c = f.command;
    if (c == "#c")
        return cmdClock(f, reply);
    if (c == "#v") {
        if (f.params.size() > 1)
            return kParamCount;
        reply = identity(m_opt);
        return 0;
    }
    if (c == "#s")
        return cmdStatus(f, reply);
    if (c == "#e")
        return cmdCancel();
    if (c == "#r")
        return cmdDailyReport(f);
    if (c == "#o")
        return cmdPeriodicReport(f);
    if (c == "#b")
        return cmdGoodsQuery(f);
    if (c == "&c")
        return cmdGoodsPrint(f);
    if (c == "$h")
        return cmdReceiptStart(f);
    if (c == "$l")
        return cmdReceiptLine(f);
    if (c == "$e")
        return cmdReceiptEnd(f);
    if (c == "$f")
        return cmdHeaderOrNip(f);
    if (c == "$p")
        return cmdVatRates(f);
    if (c == "$c")
        return cmdSetClock(f);
    return kUnknownCommand;
}

// ---------------------------------------------------------------- status

std::uint8_t VirtualPrinter::enqStatus() const
{
    // The upper bits are fixed and the lower four carry the state: a printer in training mode,
    // with no transaction open and nothing failed, gives 0x60 + 0x04 + 0x01 = 0x65.
    return static_cast<std::uint8_t>(0x60 | (m_opt.fiscal ? 0x08 : 0) | (m_lastCommandOk ? 0x04 : 0) |
                                     (m_inTransaction ? 0x02 : 0) | (m_lastTransactionOk ? 0x01 : 0));
}

std::uint8_t VirtualPrinter::dleStatus() const
{
    // The 0x04 bit is set while online, the other two when something is wrong: a printer in order
    // gives 0x74, one out of paper 0x76.
    return static_cast<std::uint8_t>(0x70 | (m_opt.offline ? 0 : 0x04) | (m_opt.paperOut ? 0x02 : 0) |
                                     (m_opt.mechanismError ? 0x01 : 0));
}

std::int64_t VirtualPrinter::printerSeconds() const
{
    // The offset is added to a plain count of seconds, so timeOf can carry it across midnight,
    // months and years.
    return secondsOf(m_opt.wallClock()) + m_opt.clockOffsetSeconds;
}

LocalTime VirtualPrinter::printerTime() const
{
    return timeOf(printerSeconds());
}

int VirtualPrinter::cmdClock(const Frame& f, std::string& reply)
{
    if (f.params.size() > 1)
        return kParamCount;
    const LocalTime t = printerTime();
    char b[64];
    // Numbers go out without leading zeros and the year as two digits: 5 March 2024, 07:08:09
    // becomes 24;3;5;7;8;9.
    std::snprintf(b, sizeof b, "\x1BP1#C%d;%d;%d;%d;%d;%d\x1B\\", t.year % 100, t.month, t.day, t.hour,
                  t.minute, t.second);
    reply = b;
    return 0;
}

int VirtualPrinter::cmdStatus(const Frame& f, std::string& reply)
{
    if (f.params.size() > 1)
        return kParamCount;
    int y, m, d;
    // The date sent is that of the last daily report, or today's by the printer's clock while the
    // fiscal memory is empty.
    if (!m_memory.empty()) {
        y = m_memory.back().year;
        m = m_memory.back().month;
        d = m_memory.back().day;
    } else {
        const LocalTime t = printerTime();
        y = t.year;
        m = t.month;
        d = t.day;
    }
    std::string s = "\x1BP1#X";
    // m_lastError is -1 after a success, which goes out as 0.
    s += std::to_string(std::max(m_lastError, 0)) + ";" + (m_opt.fiscal ? "1" : "0") + ";" +
         (m_inTransaction ? "1" : "0") + ";" + std::to_string(m_receiptsSinceReport) + ";" +
         std::to_string(m_opt.rateChanges) + ";" + std::to_string(m_receipt.size()) + ";" +
         std::to_string(y % 100) + ";" + std::to_string(m) + ";" + std::to_string(d) + ";";
    // The rates as the status parser reads them: the new form marks exempt and
    // inactive rates with 100 and 101; the old form lists the rates up to the
    // first inactive one (exempt counting 0), and G reads as exempt.
    std::array<bool, 7> counted{};
    if (newVatForm()) {
        for (int i = 0; i < 7; ++i) {
            const double r = m_opt.rates[static_cast<std::size_t>(i)];
            s += (r == -2 ? std::string("100.00") : r == -1 ? std::string("101.00") : money(r)) + "/";
            counted[static_cast<std::size_t>(i)] = r >= 0;
        }
    } else {
        // With rates 23, 8, 5, 0, -1, -1, -2 the old form stops at E and sends four rates, where
        // the new form sends seven.
        for (int i = 0; i < 7; ++i) {
            const double r = m_opt.rates[static_cast<std::size_t>(i)];
            if (r == -1)
                break;
            s += money(std::max(r, 0.0)) + "/";
            counted[static_cast<std::size_t>(i)] = i < 6;
        }
    }
    s += std::to_string(m_memory.size()) + ";";
    double cash = 0;
    // Totals A to F are sent only for counted letters, while G always follows. The cash figure
    // adds up all seven, including any left out here.
    for (int i = 0; i < 6; ++i)
        if (counted[static_cast<std::size_t>(i)])
            s += money(m_totals[static_cast<std::size_t>(i)]) + "/";
    s += money(m_totals[6]) + "/";
    for (double t : m_totals)
        cash += t;
    s += money(cash) + "/";
    s += m_opt.uniqueNumber;
    s += "\x1B\\";
    reply = s;
    return 0;
}

// ---------------------------------------------------------------- goods

// A query session: the start command (mode 0) opens it, the end command
// (mode 2) closes it. The answers of a session go on one document, printed
// from its first query to its end; a query outside a session is a document
// of its own. Mode 3 is taken and changes nothing.
int VirtualPrinter::cmdGoodsQuery(const Frame& f)
{
    if (m_opt.model == Model::Qx7Lt || m_opt.model == Model::Rz410)
        return kUnknownCommand;
    if (f.params.size() != 1)
        return kParamCount;
    const std::int64_t mode = f.params[0];
    if (mode == 0 || mode == 2 || mode == 3) {
        if (!f.data.empty())
            return kBadData;
        if (mode == 0 && m_inTransaction)
            return kInTransaction;
        if (mode == 0)
            m_goodsSession = true;
        if (mode == 2) {
            finishGoodsDocument();
            m_goodsSession = false;
        }
        return 0;
    }
    if (mode != 1)
        return kBadData;
    if (m_inTransaction)
        return kInTransaction;
    std::string_view rest(f.data);
    std::string_view rawName;
    // The data is the name, a CR, the rate letter and a slash, such as "Mleko", CR, "C/"; after
    // the name exactly two characters must remain.
    if (!takeUntil(rest, '\r', rawName))
        return kBadName;
    const std::string name = mazoviaToUtf8(rawName);
    // The length is counted in characters after conversion, so a Polish letter of two UTF-8 bytes
    // counts once.
    if (name.empty() || utf8Length(name) > static_cast<int>(kNameMax))
        return kBadName;
    if (rest.size() != 2 || rest[1] != '/')
        return kBadVat;
    const char letter = rest[0];
    if (!((letter >= 'A' && letter <= 'G') || letter == 'Z'))
        return kBadVat;
    // beginDocument itself calls finishGoodsDocument, which returns at once because the count is
    // still 0. The count is raised only after the query's line is printed.
    if (m_goodsQueries == 0)
        beginDocument("ZAPYTANIE O TOWAR");
    const GoodsItem* found = nullptr;
    // The letter Z matches any rate. The search runs to the end, so of several matches the last is
    // printed.
    for (const auto& g : m_opt.goods)
        if (g.name == name && (letter == 'Z' || g.vat == letter))
            found = &g;
    if (found == nullptr)
        print(name + (letter == 'Z' ? "" : " PTU " + std::string(1, letter)) + " - brak w bazie");
    else
        print(padRight(name + " PTU " + std::string(1, found->vat),
                       found->blocked ? "ZABLOKOWANY" : "AKTYWNY"));
    ++m_goodsQueries;
    if (!m_goodsSession)
        finishGoodsDocument();
    return 0;
}

void VirtualPrinter::finishGoodsDocument()
{
    // With no query printed there is no page to close, which lets beginDocument call this for
    // every document. An open session stays open, so its next query starts a new page.
    if (m_goodsQueries == 0)
        return;
    const int n = m_goodsQueries;
    m_goodsQueries = 0;
    if (n > 1)
        print(padRight("Liczba zapytań", std::to_string(n)));
    endDocument();
}

int VirtualPrinter::cmdGoodsPrint(const Frame& f)
{
    if (m_opt.model != Model::Qx7Lt && m_opt.model != Model::Rz410)
        return kUnknownCommand;
    if (f.params.size() != 1)
        return kParamCount;
    if (f.params[0] != 1 && f.params[0] != 2)
        return kBadData;
    // Must come before beginDocument, which would move the start mark into the open receipt.
    if (m_inTransaction)
        return kInTransaction;
    const bool blockedOnly = f.params[0] == 2;
    beginDocument(blockedOnly ? "TOWARY ZABLOKOWANE" : "BAZA TOWAROWA");
    int count = 0;
    for (const auto& g : m_opt.goods) {
        if (blockedOnly && !g.blocked)
            continue;
        print(padRight(g.name, std::string("PTU ") + g.vat));
        ++count;
    }
    print(padRight("Liczba towarów", std::to_string(count)));
    endDocument();
    return 0;
}

// ---------------------------------------------------------------- receipt

int VirtualPrinter::cmdReceiptStart(const Frame& f)
{
    if (f.params.size() != 1)
        return kParamCount;
    if (m_inTransaction)
        return kSecondStart;
    // Only -1 counts as inactive; a single rate of 0 or an exempt one is enough to start a
    // receipt.
    if (std::all_of(m_opt.rates.begin(), m_opt.rates.end(), [](double r) { return r == -1; }))
        return kNoRates;
    m_inTransaction = true;
    m_receipt.clear();
    // The document stays open until cmdReceiptEnd or cmdCancel ends it; the receipt lines print
    // straight onto it.
    beginDocument(m_opt.fiscal ? "PARAGON FISKALNY" : "PARAGON");
    print(kRule);
    return 0;
}

// Reads name CR quantity CR letter/price/gross/ and, when the second parameter is above 0,
// discount/. All checks come before the first change to the goods, the receipt or the roll, so a
// refused line leaves only m_lastTransactionOk false and the transaction goes on.
int VirtualPrinter::cmdReceiptLine(const Frame& f)
{
    auto bad = [this](int e) {
        m_lastTransactionOk = false;
        return e;
    };
    if (f.params.size() != 1 && f.params.size() != 2)
        return bad(kParamCount);
    if (!m_inTransaction)
        return bad(kNoTransaction);
    std::string_view rest(f.data);
    std::string_view rawName, qtyText, priceText, grossText, discountText;
    if (!takeUntil(rest, '\r', rawName))
        return bad(kBadName);
    const std::string name = mazoviaToUtf8(rawName);
    if (name.empty() || utf8Length(name) > static_cast<int>(kNameMax))
        return bad(kBadName);
    double qty = 0, price = 0, gross = 0, discount = 0;
    if (!takeUntil(rest, '\r', qtyText) || !parseAmount(qtyText, qty) || qty <= 0)
        return bad(kBadQuantity);
    if (rest.size() < 2 || rest[1] != '/')
        return bad(kBadVat);
    const char letter = rest[0];
    rest.remove_prefix(2);
    if (letter < 'A' || letter > 'G' || m_opt.rates[static_cast<std::size_t>(letter - 'A')] == -1)
        return bad(kBadVat);
    if (!takeUntil(rest, '/', priceText) || !parseAmount(priceText, price))
        return bad(kBadPrice);
    if (!takeUntil(rest, '/', grossText) || !parseAmount(grossText, gross))
        return bad(kBadGross);
    // The sender's gross must agree with the rounded product: 2 x 3.50 needs 7.00.
    if (!sameAmount(round2(qty * price), gross))
        return bad(kBadGross);
    const bool withDiscount = f.params.size() == 2 && f.params[1] > 0;
    if (withDiscount && (!takeUntil(rest, '/', discountText) || !parseAmount(discountText, discount)))
        return bad(kBadGross);
    // A discount may equal the gross; the 0.001 margin absorbs floating-point error, yet 7.00 less
    // 7.01 is refused.
    if (gross - discount < -0.001)
        return bad(kBadGross);
    if (!rest.empty())
        return bad(kBadData);

    // A blocked item can't be sold. An unknown name joins the goods database with this line's
    // letter, so later goods queries find it, unless the database is full.
    auto it = std::find_if(m_opt.goods.begin(), m_opt.goods.end(),
                           [&](const GoodsItem& g) { return g.name == name; });
    if (it != m_opt.goods.end() && it->blocked)
        return bad(kBadVat);
    if (it == m_opt.goods.end()) {
        if (static_cast<int>(m_opt.goods.size()) >= kMaxGoods)
            return bad(kGoodsFull);
        m_opt.goods.push_back({name, letter, false});
    }
    // Kept net of the line's discount, which is the value cmdReceiptEnd adds up.
    m_receipt.emplace_back(letter, gross - discount);
    char b[96];
    std::snprintf(b, sizeof b, "%s x %s", std::string(qtyText).c_str(), money(price).c_str());
    print(name);
    print(padRight(std::string("   ") + b, money(gross) + " " + letter));
    if (withDiscount)
        print(padRight("   rabat", "-" + money(discount) + " " + letter));
    return 0;
}

// Reached by #e and by $e with first parameter 0. Without an open transaction it succeeds and
// changes nothing. Otherwise the lines already printed stay on the roll, the totals are left
// alone, and the title is replaced before endDocument copies it.
int VirtualPrinter::cmdCancel()
{
    if (!m_inTransaction)
        return 0;
    m_inTransaction = false;
    m_receipt.clear();
    m_lastTransactionOk = false;
    m_docTitle = "PARAGON ANULOWANY";
    print(centre("PARAGON ANULOWANY"));
    endDocument();
    return 0;
}

// Reads code CR, the footer lines with a CR each, paid/ and total/, then a discount without a
// closing slash if the fifth parameter isn't 0. Any refusal leaves the transaction open and the
// receipt lines in place, so another end or a cancel can follow.
int VirtualPrinter::cmdReceiptEnd(const Frame& f)
{
    if (!f.params.empty() && f.params[0] == 0)
        return cmdCancel();
    auto bad = [this](int e) {
        m_lastTransactionOk = false;
        return e;
    };
    if (f.params.size() != 4 && f.params.size() != 5)
        return bad(kParamCount);
    if (!m_inTransaction)
        return bad(kEndWithoutTransaction);
    if (f.params[0] != 1)
        return bad(kBadData);
    if (m_receipt.empty())
        return bad(kBadLineCount);
    std::string_view rest(f.data);
    std::string_view code;
    if (!takeUntil(rest, '\r', code) || code.size() > kCodeMax)
        return bad(kBadCode);
    std::vector<std::string> footer;
    // The third parameter is the number of footer lines. A count larger than the lines sent ends
    // at the first missing one with kBadCode.
    for (std::int64_t i = 0; i < f.params[2]; ++i) {
        std::string_view line;
        if (!takeUntil(rest, '\r', line) || line.empty() || line.size() > kNameMax)
            return bad(kBadCode);
        footer.push_back(mazoviaToUtf8(line));
    }
    std::string_view paidText, totalText;
    double paid = 0, total = 0, discount = 0;
    if (!takeUntil(rest, '/', paidText) || !parseAmount(paidText, paid))
        return bad(kPaymentSyntax);
    if (!takeUntil(rest, '/', totalText) || !parseAmount(totalText, total))
        return bad(kBadTotal);
    const bool withDiscount = f.params.size() == 5 && f.params[4] != 0;
    if (withDiscount && !parseAmount(rest, discount))
        return bad(kBadTotal);
    if (!withDiscount && !rest.empty())
        return bad(kBadData);
    double sum = 0;
    for (const auto& [letter, value] : m_receipt)
        sum += value;
    // Line values less the receipt's discount must match the total: 7.00 and 3.00 with a discount
    // of 1.00 need 9.00.
    if (!sameAmount(sum - discount, total) || total < 0)
        return bad(kBadTotal);
    // Overpaying is allowed and printed as change; 8.99 paid for 9.00 is refused.
    if (paid + 0.001 < total)
        return bad(kBadPayment);

    // Has to run before the receipt is cleared. The index stays within 0 to 6, because
    // cmdReceiptLine admits only letters A to G.
    for (const auto& [letter, value] : m_receipt)
        m_totals[static_cast<std::size_t>(letter - 'A')] += value;
    m_inTransaction = false;
    m_receipt.clear();
    m_lastTransactionOk = true;
    ++m_receiptsSinceReport;
    print(kRule);
    if (withDiscount)
        print(padRight("RABAT", "-" + money(discount)));
    print(padRight("SUMA PLN", money(total)));
    print(padRight("Gotówka", money(paid)));
    print(padRight("Reszta", money(paid - total)));
    for (const auto& l : footer)
        print(l);
    print("#" + mazoviaToUtf8(code));
    endDocument();
    return 0;
}

} // namespace korvel::sim
