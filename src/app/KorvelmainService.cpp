// The main window's service menu items and buttons, each handed to its
// procedure (header and rates, clock, reports, fiscalization) with the
// window's printer object, fields, message boxes and caption.

#include "app/ClockService.h"
#include "app/Editdatetime.h"
#include "app/Fiscalization.h"
#include "app/HeaderRates.h"
#include "app/Korvelmain.h"
#include "app/Reports.h"

namespace {

ProcedureContext contextOf(TKorvelForm& window, DrukarkaClass& printer, korvel::Dialogs& dialogs)
{
    return {printer, window, dialogs, TKorvelForm::kCaption};
}

} // namespace

void TKorvelForm::Paragonza1gr1Click()
{
    PrintTestReceipt(contextOf(*this, m_printer, m_dialogs));
}

void TKorvelForm::Programuj1Click()
{
    if (m_windows && m_windows->EditDateTimeForm)
        ProgramClock(contextOf(*this, m_printer, m_dialogs), *m_windows->EditDateTimeForm);
}

void TKorvelForm::Odczytaj1Click()
{
    ReadPrinterClock(contextOf(*this, m_printer, m_dialogs));
}

void TKorvelForm::DObowy1Click()
{
    DailyReportWithDateCheck(contextOf(*this, m_printer, m_dialogs));
}

void TKorvelForm::Okresowy1Click()
{
    if (m_windows && m_windows->EditDateTimeForm)
        StartPeriodicReport(contextOf(*this, m_printer, m_dialogs), *m_windows->EditDateTimeForm, PeriodFrom,
                            PeriodTo);
}

void TKorvelForm::WHeaderClick()
{
    WriteHeader(contextOf(*this, m_printer, m_dialogs));
}

void TKorvelForm::WVATClick()
{
    WriteVatRates(contextOf(*this, m_printer, m_dialogs));
}

void TKorvelForm::WDateClick()
{
    WriteSystemClock(contextOf(*this, m_printer, m_dialogs));
}

void TKorvelForm::FiskalizacjaClick()
{
    FiskalizacjaProcedure(*this);
}
