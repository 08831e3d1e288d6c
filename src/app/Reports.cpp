/*
 * Runs the daily report, the periodic report and a test receipt on the printer, entering each
 * attempt in the service history as sent, refused or skipped. The daily report can first be
 * checked against the printer date in the window; the periodic one collects two dates through a
 * single dialog, whose accept handler is swapped between them. Each operation opens its history
 * record before checking anything, so refusals are recorded too.
 */
#include "app/Reports.h"

#include "app/DateTexts.h"
#include "link/PrinterExchange.h"
#include "link/ServiceObserver.h"

namespace {

constexpr std::size_t kPrinterDateMinLength = 11;

// Takes the caller's open record, so a checked report leaves one history entry, not two.
bool sendDailyReport(const ProcedureContext& context, const std::string& date,
                     korvel::history::ObservedOperation& history)
{
    return context.sendRecorded(history, [&] { return context.printer.DailyReport(1, date.c_str()); });
}

} // namespace

const char* const kNoPrinterDateMessage = "Brak odczytanej daty z drukarki.";

bool HasPrinterDate(const std::string& printerDate)
{
    return printerDate.size() >= kPrinterDateMinLength;
}

// Sends without comparing dates; the caller answers for the date given.
bool SendDailyReport(const ProcedureContext& context, const std::string& date)
{
    korvel::history::ObservedOperation history(context.printer, korvel::history::kKindDailyReport, date);
    return sendDailyReport(context, date, history);
}

bool DailyReportWithDateCheck(const ProcedureContext& context)
{
    const std::string today = ComputerDateDashed();
    korvel::history::ObservedOperation history(context.printer, korvel::history::kKindDailyReport, today);
    const std::string printerDate = context.form.fieldText("ECzasDrukarki");
    if (!HasPrinterDate(printerDate)) {
        history.Refused("brak daty drukarki");
        context.say(kNoPrinterDateMessage);
        return false;
    }
    // A substring search, so the field may hold more than the date, such as a time after it.
    if (printerDate.find(today) == std::string::npos) {
        history.Refused("data drukarki " + printerDate);
        context.say("Data systemowa różna od daty w drukarce.");
        return false;
    }
    return sendDailyReport(context, today, history);
}

// The handler copies the context, as the caller's may be a temporary, but refers to dialog, from
// and to, which must outlive the dialog's use.
void StartPeriodicReport(const ProcedureContext& context, DateDialog& dialog, std::string& from,
                         std::string& to)
{
    AskForDate(dialog, "Podaj pierwszą datę do raportu okresowego.   ", true,
               [context, &dialog, &from, &to](const std::string& text) {
                   return AcceptFirstDate(context, dialog, from, to, text);
               });
}

// A text under two characters ends the sequence with both dates unchanged. Otherwise from is
// stored at once, even if no second date follows, and false is returned with the dialog set up for
// the second question.
bool AcceptFirstDate(const ProcedureContext& context, DateDialog& dialog, std::string& from, std::string& to,
                     const std::string& text)
{
    if (text.size() < 2)
        return true;
    from = text;
    dialog.SetDateOnly(true);
    dialog.SetOnAccept([context, &from, &to](const std::string& second) {
        return AcceptSecondDate(context, from, to, second);
    });
    dialog.SetPrompt("Podaj drugą datę do raportu okresowego.   ");
    return false;
}

// Returns true even when the report is refused or fails; the outcome is left to the history and
// the messages.
bool AcceptSecondDate(const ProcedureContext& context, std::string& from, std::string& to,
                      const std::string& text)
{
    if (text.size() < 2)
        return true;
    to = text;
    SendPeriodicReport(context, from, to);
    return true;
}

// Equal dates pass and give a one-day report.
bool SendPeriodicReport(const ProcedureContext& context, const std::string& from, const std::string& to)
{
    korvel::history::ObservedOperation history(context.printer, korvel::history::kKindPeriodicReport,
                                               from + " - " + to);
    // Byte-wise, as the dialog writes its dates year first.
    if (to < from) {
        history.Refused("druga data wcześniejsza");
        context.say("Druga data jest wcześniejsza od pierwszej.");
        return false;
    }
    return context.sendRecorded(history,
                                [&] { return context.printer.PeriodicReport(from.c_str(), to.c_str(), 0); });
}

bool PrintTestReceipt(const ProcedureContext& context)
{
    korvel::history::ObservedOperation history(context.printer, korvel::history::kKindTestReceipt);
    // Held until return, so all three commands go out within one exchange.
    PrinterExchange exchange(context.printer);
    if (!exchange) {
        history.Skip();
        return false;
    }
    DrukarkaClass& printer = context.printer;
    ReceiptLineType line;
    line.first = 1;
    line.second = 0;
    line.name = "Towar testowy 1gr";
    line.quantity = 1;
    line.vatLetter = 'A';
    line.price = 0.01;
    ReceiptEndType end;
    end.first = 1;
    end.code = "666";
    end.footer[0] = "Stopka 1";
    end.footer[1] = "Stopka 2";
    end.footer[2] = "Stopka 3";
    // Both amounts must match the line above: 1 x 0.01 = 0.01.
    end.amount[0] = 0.01;
    end.amount[1] = 0.01;
    // The answers are not examined: all three go out in any case.
    const bool started = printer.ReceiptStart(0);
    const bool item = printer.ReceiptLine(line);
    const bool ended = printer.ReceiptEnd(end);
    // Separate variables keep && from skipping a command after a failure; one failed answer marks
    // the whole receipt as failed.
    return history.Sent(started && item && ended);
}
