#include "app/StatusActions.h"

#include <QString>
#include <optional>

#include "app/Error.h"
#include "app/Info.h"
#include "app/StatusText.h"
#include "link/Drukarka.h"
#include "link/PrinterExchange.h"

namespace {

// The answer byte of a one-byte query, or nullopt when another exchange was
// running (the handler then does nothing). A port that does not open still
// runs the query: it then gets no answer and the window says so, as for a
// silent printer.
template <typename Query> std::optional<int> queryOneByte(DrukarkaClass& printer, Query query)
{
    PrinterExchange exchange(printer);
    if (!exchange)
        return std::nullopt;
    return (printer.*query)();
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
    const std::optional<int> answer = queryOneByte(printer, &DrukarkaClass::QueryENQ);
    if (!answer)
        return;
    info.ClearInfoLines();
    info.setWindowTitle(QString::fromUtf8(kEnqCaption));
    showLines(info, InterpretEnq(*answer));
}

void ShowDleStatus(DrukarkaClass& printer, TInfoForm& info)
{
    const std::optional<int> answer = queryOneByte(printer, &DrukarkaClass::QueryDLE);
    if (!answer)
        return;
    info.setWindowTitle(QString::fromUtf8(kDleCaption));
    info.ClearInfoLines();
    showLines(info, InterpretDle(*answer));
}

void RingBell(DrukarkaClass& printer)
{
    PrinterExchange exchange(printer);
    if (exchange)
        printer.SendBEL();
}

void RequestFullStatus(DrukarkaClass& printer)
{
    PrinterExchange exchange(printer);
    // Selector -1 asks for no item: the answer only goes to the exchange log.
    if (exchange)
        printer.ReadStatus(0, -1);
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
