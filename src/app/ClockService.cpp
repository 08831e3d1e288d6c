/*
 * Sets and reads the printer's clock. Typed texts must pass ClockTextInRange before they reach
 * SetClockText; the computer's own time goes out without that check. The dialog, computer-clock
 * and reading paths each hold a PrinterExchange while they talk to the printer, and do nothing on
 * the line when it cannot be had. SendClockText and WriteSystemClock also report their outcome to
 * a history operation, which the dialog's path through AcceptClockText does not.
 */
#include "app/ClockService.h"

#include "app/DateTexts.h"
#include "link/CodePage.h"
#include "link/Ibuffer.h"
#include "link/PrinterExchange.h"
#include "link/ServiceObserver.h"
#include "platform/Clock.h"

namespace {

// Time the printer takes to answer the clock request before the port closes.
constexpr int kClockAnswerWaitMs = 100;
constexpr int kAnswerRoom = 256;

} // namespace

bool ClockTextInRange(const std::string& text)
{
    iBuffer copy(std::string_view(text.data(), text.size()));
    const std::int64_t year = copy.TakeInt();
    const std::int64_t month = copy.TakeInt();
    const std::int64_t day = copy.TakeInt();
    const std::int64_t hour = copy.TakeInt();
    const std::int64_t minute = copy.TakeInt();
    const std::int64_t second = copy.TakeInt();
    // The year within its century must fall in 0 to 99: 1999 gives 99 and 2024 gives 24, while
    // 1899 gives -1 and 2100 gives 100, so both are refused.
    const std::int64_t year2 = year < 2000 ? year - 1900 : year - 2000;
    return year2 >= 0 && year2 < 100 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 &&
           hour <= 23 && minute >= 0 && minute <= 60 && second >= 0 && second <= 60;
}

bool SendClockText(const ProcedureContext& context, const std::string& text)
{
    // Opened before the range check so that a refusal is reported to it as well. It gets the text
    // in UTF-8, the printer the original bytes.
    korvel::history::ObservedOperation history(context.printer, korvel::history::kKindClock,
                                               korvel::Utf8FromAnsi(text));
    if (!ClockTextInRange(text)) {
        history.Refused("data i czas poza zakresem");
        context.say(InvalidDateTimeMessage(korvel::Utf8FromAnsi(text)));
        return false;
    }
    return context.sendRecorded(history, [&] { return context.printer.SetClockText(text.c_str()); });
}

bool AcceptClockText(const ProcedureContext& context, const std::string& text)
{
    if (text.size() < 2)
        return true;
    // The dialog closes in every case. A text the clock request would not
    // send is said to be refused, so that the closing is not taken for a
    // clock that was set.
    if (!ClockTextInRange(text)) {
        context.say(InvalidDateTimeMessage(korvel::Utf8FromAnsi(text)));
        return true;
    }
    PrinterExchange exchange(context.printer);
    if (exchange)
        context.printer.SetClockText(text.c_str());
    return true;
}

bool WriteSystemClock(const ProcedureContext& context)
{
    korvel::history::ObservedOperation history(context.printer, korvel::history::kKindClock,
                                               "czas komputera");
    // Declared after history, so it is destroyed first, and it stays held through the wait and the
    // reading of the answer below.
    PrinterExchange exchange(context.printer);
    if (!exchange) {
        history.Skip();
        return false;
    }
    iBuffer now;
    now.AppendTimestamp();
    const bool sent = context.printer.SetClockText(now.Data());
    korvel::clock().sleepMs(kClockAnswerWaitMs);
    // The printer's answer is taken off the line and not examined.
    iBuffer answer;
    answer.Reserve(kAnswerRoom);
    context.printer.Port().ReadAvailable(answer, 0);
    return history.Sent(sent);
}

void ProgramClock(const ProcedureContext& context, DateDialog& dialog)
{
    // The dialog is non-modal and runs the callback after this function has returned, so the
    // lambda keeps its own copy of context.
    AskForDate(dialog, "Wpisz datę i czas drukarki.", false,
               [context](const std::string& text) { return AcceptClockText(context, text); });
}

void ReadPrinterClock(const ProcedureContext& context)
{
    // Without an exchange the field keeps the text it had.
    PrinterExchange exchange(context.printer);
    if (!exchange)
        return;
    const std::string text = context.printer.ReadClock();
    context.form.setFieldText("ECzasDrukarki", text);
}
