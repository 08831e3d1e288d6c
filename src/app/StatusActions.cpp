#include "app/StatusActions.h"

#include <QString>

#include "app/Error.h"
#include "app/Info.h"
#include "app/StatusText.h"
#include "link/Drukarka.h"

namespace {

// Marks the printer object busy from the handler's OpenPort to its ClosePort,
// so that a click processed during the exchange's waits starts nothing.
class ExchangeScope {
public:
    explicit ExchangeScope(DrukarkaClass& printer) : m_printer(printer) { m_printer.SetInExchange(true); }
    ~ExchangeScope() { m_printer.SetInExchange(false); }
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;

private:
    DrukarkaClass& m_printer;
};

template <typename Query> int queryOneByte(DrukarkaClass& printer, Query query)
{
    ExchangeScope scope(printer);
    // A port that does not open still runs the query: it then gets no answer
    // and the window says so, as for a silent printer.
    printer.OpenPort();
    const int answer = (printer.*query)();
    printer.ClosePort();
    return answer;
}

void showLines(TInfoForm& info, const StatusLines& lines)
{
    for (int n = 1; n <= 4; ++n) {
        info.SetLine(n, QString::fromStdString(lines[static_cast<std::size_t>(n - 1)]));
    }
    if (info.isVisible()) {
        info.RestartCountdown();
    } else {
        info.show();
    }
}

} // namespace

void ShowEnqStatus(DrukarkaClass& printer, TInfoForm& info)
{
    if (printer.InExchange())
        return;
    const int answer = queryOneByte(printer, &DrukarkaClass::QueryENQ);
    info.ClearInfoLines();
    info.setWindowTitle(QString::fromUtf8(kEnqCaption));
    showLines(info, InterpretEnq(answer));
}

void ShowDleStatus(DrukarkaClass& printer, TInfoForm& info)
{
    if (printer.InExchange())
        return;
    const int answer = queryOneByte(printer, &DrukarkaClass::QueryDLE);
    info.setWindowTitle(QString::fromUtf8(kDleCaption));
    info.ClearInfoLines();
    showLines(info, InterpretDle(answer));
}

void RingBell(DrukarkaClass& printer)
{
    if (printer.InExchange())
        return;
    ExchangeScope scope(printer);
    printer.OpenPort();
    printer.SendBEL();
    printer.ClosePort();
}

void RequestFullStatus(DrukarkaClass& printer)
{
    if (printer.InExchange())
        return;
    ExchangeScope scope(printer);
    printer.OpenPort();
    // Selector -1 asks for no item: the answer only goes to the exchange log.
    printer.ReadStatus(0, -1);
    printer.ClosePort();
}

void ShowErrorDictionary(TErrorForm& form)
{
    if (form.isVisible()) {
        form.raise();
        form.activateWindow();
        return;
    }
    form.show();
}
