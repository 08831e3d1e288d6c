/*
 * Collects printed lines on one growing roll and cuts it into finished documents. beginDocument
 * remembers where the roll stands and prints the header; the commands then add their lines;
 * endDocument prints the footer and copies everything since that mark. The roll itself is never
 * shortened here, so it also keeps what was printed for a document still open.
 */
#include "VirtualPrinter.h"

#include <algorithm>
#include <cstdio>

#include "Calendar.h"
#include "PrinterInternals.h"
#include "SimText.h"
#include "platform/AtomicFile.h"

namespace korvel::sim {

using namespace detail;

VirtualPrinter::VirtualPrinter(PrinterOptions options) : m_opt(std::move(options)), m_lineSpeed(m_opt.speed)
{
    // printerSeconds calls this without a test, and calling an empty std::function throws.
    if (!m_opt.wallClock)
        m_opt.wallClock = [] { return korvel::clock().localNow(); };
    // Pads with spaces or cuts, so the number has exactly 11 characters wherever it is sent or
    // printed.
    m_opt.uniqueNumber.resize(11, ' ');
}

// ---------------------------------------------------------------- printing

void VirtualPrinter::print(std::string line)
{
    m_roll.push_back(std::move(line));
}

void VirtualPrinter::printHeader()
{
    for (const auto& h : m_opt.header)
        print(h.centred ? centre(h.text) : h.text);
    const LocalTime t = printerTime();
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d", t.hour, t.minute);
    print(padRight(dateText(t.year, t.month, t.day), b));
    if (!m_opt.fiscal)
        print(centre("*** TRYB SZKOLENIOWY ***"));
}

void VirtualPrinter::beginDocument(const std::string& title)
{
    // Another document ends the page of a goods query session.
    finishGoodsDocument();
    // Marked only after the goods page is closed, because its endDocument adds lines and moves the
    // mark.
    m_docStart = m_roll.size();
    m_docTitle = title;
    printHeader();
    print(centre(title));
}

void VirtualPrinter::endDocument()
{
    if (!m_opt.fiscal)
        print(centre("NIEFISKALNY"));
    if (!m_opt.nip.empty())
        print(centre("NIP " + m_opt.nip));
    print(centre("NR " + m_opt.uniqueNumber));
    print(kRule);
    PrintedDocument d;
    d.title = m_docTitle;
    d.lines.assign(m_roll.begin() + static_cast<std::ptrdiff_t>(std::min(m_docStart, m_roll.size())),
                   m_roll.end());
    m_documents.push_back(std::move(d));
    m_docStart = m_roll.size();
    // Called last, so the listener already finds the new document in documents().
    if (m_onDocument)
        m_onDocument();
}

std::string VirtualPrinter::paperRollText() const
{
    std::string s;
    for (const auto& l : m_roll)
        s += l + "\n";
    return s;
}

std::vector<std::string> VirtualPrinter::documentTitles() const
{
    std::vector<std::string> titles;
    for (const auto& d : m_documents)
        titles.push_back(d.title);
    return titles;
}

bool VirtualPrinter::writePaperRoll(const std::string& path) const
{
    const std::string s = paperRollText();
    return korvel::writeFileAtomically(path, s.data(), s.size());
}

} // namespace korvel::sim
