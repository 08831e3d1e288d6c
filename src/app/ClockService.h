#pragma once
// The printer clock from the main window: read it into ECzasDrukarki, set it
// from a text chosen in the date dialog, or from the computer's clock.

#include <string>

#include "app/DateDialog.h"
#include "app/ProcedureContext.h"

// Whether SetClockText would send the text: its six numbers within the
// clock request's ranges.
bool ClockTextInRange(const std::string& text);

// The date dialog's callback (text in CP1250): fewer than 2 characters send
// nothing; a text whose values are out of the clock request's ranges sends
// nothing and is refused with a message; otherwise the clock request is
// sent. The dialog closes in every case.
bool AcceptClockText(const ProcedureContext& context, const std::string& text);
// True when the clock request went out; false when it did not, or when
// `text` was refused with a message (the command line's check).
bool SendClockText(const ProcedureContext& context, const std::string& text);

// Sends the computer's date and time; true when the request went out.
bool WriteSystemClock(const ProcedureContext& context);

// "&Programuj": opens the date dialog for a date and time (ignored while it is shown).
void ProgramClock(const ProcedureContext& context, DateDialog& dialog);
// "&Odczytaj": reads the printer clock into ECzasDrukarki.
void ReadPrinterClock(const ProcedureContext& context);
