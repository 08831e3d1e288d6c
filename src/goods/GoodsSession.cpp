#include "goods/GoodsSession.h"

#include "link/CodePage.h"
#include "link/PrinterExchange.h"

namespace korvel {

namespace {
constexpr int kModelQx7Lt = 6;
constexpr int kModelRz410 = 7;

constexpr int kGoodsStart = 0;
constexpr int kGoodsQuery = 1;
constexpr int kGoodsEnd = 2;
} // namespace

GoodsMode GoodsModeFor(int modelCode)
{
    return modelCode == kModelQx7Lt || modelCode == kModelRz410 ? GoodsMode::Print : GoodsMode::Query;
}

GoodsMode GoodsSession::Mode() const
{
    return GoodsModeFor(m_printer != nullptr ? m_printer->ModelCode() : 0);
}

GoodsMode GoodsSession::Begin()
{
    m_letter = 'A';
    const GoodsMode mode = Mode();
    // The port stays open while the window is shown, so the exchange only
    // guards the opening and the start command against a running exchange.
    if (m_printer == nullptr)
        return mode;
    PrinterExchange exchange(*m_printer, PrinterExchange::Port::Leave);
    if (!exchange)
        return mode;
    // A port that did not open is explained once the exchange has let the
    // printer go.
    exchange.openPort();
    if (mode == GoodsMode::Query)
        m_printer->GoodsQuery(kGoodsStart, "", 0);
    return mode;
}

void GoodsSession::SelectVat(const std::string& textUtf8)
{
    const std::string text = AnsiFromUtf8(textUtf8);
    if (!text.empty())
        m_letter = text.front();
}

bool GoodsSession::Query(const std::string& nameUtf8)
{
    if (m_printer == nullptr)
        return false;
    PrinterExchange exchange(*m_printer, PrinterExchange::Port::Leave);
    if (!exchange)
        return false;
    const std::string name = AnsiFromUtf8(nameUtf8);
    return m_printer->GoodsQuery(kGoodsQuery, name.c_str(), m_letter);
}

bool GoodsSession::print(int n)
{
    if (m_printer == nullptr)
        return false;
    PrinterExchange exchange(*m_printer, PrinterExchange::Port::Leave);
    if (!exchange)
        return false;
    return m_printer->GoodsPrint(n);
}

bool GoodsSession::End()
{
    if (m_printer == nullptr)
        return true;
    PrinterExchange exchange(*m_printer, PrinterExchange::Port::Leave);
    if (!exchange)
        return false;
    if (Mode() == GoodsMode::Query)
        m_printer->GoodsQuery(kGoodsEnd, "", 0);
    m_printer->ClosePort();
    return true;
}

} // namespace korvel
