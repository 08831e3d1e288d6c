#pragma once
// The daily report (after its date check), the periodic report between two
// dates chosen in the date dialog, and the one-grosz test receipt.

#include <string>

#include "app/DateDialog.h"
#include "app/ProcedureContext.h"

extern const char* const kNoPrinterDateMessage;

// The printer date as ECzasDrukarki shows it; it holds a date when it has at
// least 11 characters.
bool HasPrinterDate(const std::string& printerDate);
// Sends DailyReport(1, date) in an exchange of its own; true when it went out.
bool SendDailyReport(const ProcedureContext& context, const std::string& date);

// "Raport Dobowy": the report is sent only when the printer date holds the
// computer's date; otherwise a message says why. True when it went out.
bool DailyReportWithDateCheck(const ProcedureContext& context);

// "&Okresowy": asks for the first date (ignored while the dialog is shown).
// `from` and `to` are the main window's PeriodFrom and PeriodTo and must
// outlive the dialog's callbacks.
void StartPeriodicReport(const ProcedureContext& context, DateDialog& dialog, std::string& from,
                         std::string& to);
// The dialog's callbacks of the two steps (texts in CP1250).
bool AcceptFirstDate(const ProcedureContext& context, DateDialog& dialog, std::string& from, std::string& to,
                     const std::string& text);
bool AcceptSecondDate(const ProcedureContext& context, std::string& from, std::string& to,
                      const std::string& text);
// Sends the periodic report unless `to` sorts before `from` (then a message);
// true when it went out.
bool SendPeriodicReport(const ProcedureContext& context, const std::string& from, const std::string& to);

// "&Paragon za 1gr": begin, one item of 0.01 at rate A, end with three
// footer lines. True when all three requests went out.
bool PrintTestReceipt(const ProcedureContext& context);
