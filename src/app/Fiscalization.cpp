/*
 * Guides the technician through the fiscalization of a printer, in one of two step sequences
 * chosen by the printer generation. FiskalizacjaProcedure reads the NIP, the option boxes and the
 * printer date once, then hands them to olderProcedure or newerProcedure. Both share the opening
 * steps and carry an abort flag: once it is set, the remaining steps send nothing. The outcome
 * goes to the history entry opened at the start, while the NIP request has an entry of its own.
 */
#include "app/Fiscalization.h"

#include "app/ClockService.h"
#include "app/DateTexts.h"
#include "app/HeaderRates.h"
#include "app/ProcedureContext.h"
#include "app/Reports.h"
#include "link/CodePage.h"
#include "link/PrinterExchange.h"
#include "link/ServiceObserver.h"
#include "platform/Clock.h"

namespace {

void wait()
{
    korvel::clock().sleepMs(kFiscalStepWaitMs);
}

// A box counts as ticked when its field text starts with a number above zero, so "1" is ticked and
// "0" is not.
bool ticked(const korvel::Form& form, const char* name)
{
    return ParseInteger(form.fieldText(name)) > 0;
}

bool sendNip(const ProcedureContext& context, char digit, const std::string& nip)
{
    // The printer takes the NIP in the ANSI code page; the history text is converted back to
    // UTF-8.
    korvel::history::ObservedOperation history(context.printer, korvel::history::kKindNip,
                                               korvel::Utf8FromAnsi(nip));
    return context.sendRecorded(history, [&] { return context.printer.SetNip(digit, nip.c_str()); });
}

// Step shared by both procedures: the daily report with the printer date.
bool preliminaryReport(const ProcedureContext& context, const std::string& printerDate)
{
    // Without a printer date no report is sent, and the false returned here stops the calling
    // procedure before any setting is written.
    if (!HasPrinterDate(printerDate)) {
        context.say(kNoPrinterDateMessage);
        return false;
    }
    return SendDailyReport(context, printerDate);
}

// A copy of the option boxes taken before the first question, so clicks made while a question is
// open cannot change the steps it listed.
struct Options {
    bool header;
    bool clock;
    bool rates;
};

// A chosen step that runs while nothing has failed, with the pause after it;
// a step that fails stops the procedure.
void step(bool& abort, bool chosen, bool (*write)(const ProcedureContext&), const ProcedureContext& context)
{
    // A skipped step costs no pause and leaves the abort flag as it was.
    if (!chosen || abort)
        return;
    if (!write(context))
        abort = true;
    // The pause also follows a step that failed.
    wait();
}

// The steps both procedures start with after their question: the preliminary
// daily report, then the header and the clock when chosen; false when one failed.
bool openingSteps(const ProcedureContext& context, const Options& o, const std::string& printerDate)
{
    // The report comes before the header and the clock; if it fails, neither of them is written.
    if (!preliminaryReport(context, printerDate))
        return false;
    bool abort = false;
    step(abort, o.header, WriteHeader, context);
    step(abort, o.clock, WriteSystemClock, context);
    return !abort;
}

// Both return true when the procedure ran to its end.
bool olderProcedure(ConnectionState& window, const ProcedureContext& context, const Options& o,
                    const std::string& nip, const std::string& printerDate, bool abort)
{
    // The abort flag may already be set by a bad NIP. Then nothing is asked or sent, and control
    // falls through to the pause and ConnectPrinter at the end.
    if (!abort && !context.ask(OlderFiscalizationQuestion(o.header, o.clock)))
        abort = true;
    if (!abort && !openingSteps(context, o, printerDate))
        abort = true;
    if (!abort) {
        // The question stays open while the technician does the physical work on the printer. It
        // is not asked when the NIP request failed, and Cancel ends the procedure before the rates
        // are written.
        if (!sendNip(context, '1', nip) || !context.ask(kOlderFiscalizationDoneQuestion))
            abort = true;
    }
    // After the fiscalization request a clock write that did not go out does
    // not stop the procedure: the rates and the first report still follow.
    if (o.clock && !abort) {
        WriteSystemClock(context);
        wait();
    }
    // The rates are written whatever the rates box says, which is why OlderFiscalizationQuestion
    // lists them without a condition.
    step(abort, true, WriteVatRates, context);
    if (!abort) {
        // With the clock option the report carries the computer's date, as the clock step copies
        // the computer's time to the printer; otherwise it carries the date read from the window.
        // The outcome of this report does not change the return value.
        if (o.clock)
            SendDailyReport(context, ComputerDateText());
        else if (HasPrinterDate(printerDate))
            SendDailyReport(context, printerDate);
        else
            context.say(kNoPrinterDateMessage);
    }
    wait();
    ConnectPrinter(window);
    return !abort;
}

bool newerProcedure(ConnectionState& window, const ProcedureContext& context, const Options& o,
                    const std::string& nip, const std::string& printerDate, bool abort)
{
    if (!abort && !context.ask(NewerFiscalizationQuestion(o.header, o.clock, o.rates)))
        abort = true;
    if (!abort && !openingSteps(context, o, printerDate))
        abort = true;
    step(abort, o.rates, WriteVatRates, context);
    // The NIP goes out last, after the chosen settings. Unlike the older procedure, a stop here
    // returns without reading the printer again.
    if (abort || !sendNip(context, '2', nip))
        return false;
    context.say(kNewerFiscalizationDoneMessage);
    ConnectPrinter(window);
    return true;
}

} // namespace

const char* const kUnknownDeviceMessage = "Nieznany typ urządzenia.\nOperacja nie może być wykonana.";

const char* const kOlderFiscalizationDoneQuestion = "Naciśnij przycisk OK po wykonaniu\n"
                                                    "fiskalizacji i zwarciu zworki serwisowej\n"
                                                    "ponownego uruchomienia i skasowaniu\n"
                                                    "zgłoszonego błędu Brak stawek PTU\n"
                                                    "lub naciśnij Anuluj, jesli zaniechasz\n"
                                                    "procesu fiskalizacji.";

const char* const kNewerFiscalizationDoneMessage = "Naciśnij przycisk OK po wykonaniu\n"
                                                   "fiskalizacji i zwarciu zworki serwisowej\n"
                                                   "ponownego uruchomienia drukarki.";

std::string OlderFiscalizationQuestion(bool header, bool clock)
{
    // The list follows the order of the steps in olderProcedure, so a step moved or added there
    // needs the same change here. The clock appears twice because it is written before and after
    // the NIP.
    std::string text = "Zostanie przeprowadzona fiskalizacja drukarki.\nAlgorytm dla starszych drukarek.\n"
                       "Zostaną przeprowadzona następujące czynności:\n\n";
    text += "wykonanie wstępnego Raportu Dobowego,\n";
    if (header)
        text += "programowanie nagłówka,\n";
    if (clock)
        text += "przepisanie czasu komputera do drukarki,\n";
    text += "zapisanie numeru NIP w drukarce,\n";
    if (clock)
        text += "powtórne zaprogramowanie zegara,\n";
    text += "programowanie stawek VAT,\n";
    text += "wykonanie pierwszego Rapotu Dobowego.\n\n";
    text += "Sprawdź wszystko teraz i ewentualnie przerwij operację.";
    return text;
}

std::string NewerFiscalizationQuestion(bool header, bool clock, bool rates)
{
    // Mirrors the step order of newerProcedure. With only the clock ticked it lists three steps:
    // report, clock and NIP.
    std::string text = "Zostanie przeprowadzona fiskalizacja drukarki.\n"
                       "Zostaną przeprowadzona następujące czynności:\n\n";
    text += "wstępne wykonanie Raportu Dobowego\n";
    if (header)
        text += "programowanie nagłówka\n";
    if (clock)
        text += "przepisanie czasu komputera do drukarki\n";
    if (rates)
        text += "programowanie stawek VAT\n";
    text += "zapisanie numeru NIP w drukarce.\n\n";
    text += "Sprawdź wszystko teraz i ewentualnie przerwij operację.";
    return text;
}

void FiskalizacjaProcedure(ConnectionState& window)
{
    DrukarkaClass& printer = window.Printer();
    if (PrinterExchange::running(printer))
        return;
    // Its questions let the window take clicks; a second fiscalization must
    // not start meanwhile.
    const korvel::ReentryGuard procedure(printer.ProcedureFlag());
    if (!procedure)
        return;
    korvel::Form& form = window.Fields();
    const ProcedureContext context{printer, form, window.Dialogs(), window.Caption()};
    korvel::history::ObservedOperation history(printer, korvel::history::kKindFiscalization,
                                               std::string("generacja ") + window.PrinterGeneration());

    bool abort = false;
    const std::string nip = korvel::AnsiFromUtf8(form.fieldText("ENIP"));
    // A bad NIP does not return at once: the flag travels into the chosen procedure, so the older
    // one can still read the printer. With an unknown generation as well, both messages appear.
    if (CheckNip(nip) < 0) {
        history.Refused("NIP");
        context.say(kNipMessage);
        abort = true;
    }
    const char generation = window.PrinterGeneration();
    // The main window starts with generation '0', which ends here before anything is sent.
    if (generation != '1' && generation != '2') {
        history.Refused("nieznany typ urządzenia");
        context.say(kUnknownDeviceMessage);
        return;
    }
    const Options options{ticked(form, "FHeaderCheck"), ticked(form, "FDateCheck"),
                          ticked(form, "FVatCheck")};
    const std::string printerDate = korvel::AnsiFromUtf8(form.fieldText("ECzasDrukarki"));
    const bool done = generation == '1' ? olderProcedure(window, context, options, nip, printerDate, abort)
                                        : newerProcedure(window, context, options, nip, printerDate, abort);
    // The procedures receive abort by value, so here it is set only by a bad NIP, whose refusal is
    // already recorded. A failed step and a Cancel are both recorded as cancelled.
    if (done)
        history.Result(korvel::history::kResultOk);
    else if (!abort)
        history.Result(korvel::history::kResultCancelled);
}
