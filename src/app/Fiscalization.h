#pragma once
// The guided fiscalization of the main window: NIP check, confirmation,
// preliminary daily report, header, clock and VAT rates as the option boxes
// FHeaderCheck, FDateCheck and FVatCheck say, the fiscalization request, the
// technician's physical steps, and the printer read again (ConnectPrinter).
// Older printers (generation '1') and newer ones ('2') have procedures of
// their own. The first failed, refused or cancelled step stops the procedure:
// nothing is sent after it (the older procedure still reads the printer).

#include <string>

#include "connection/Fiscalbiblio.h"

// Pause between the steps, for the printer to finish printing.
constexpr int kFiscalStepWaitMs = 300;

extern const char* const kUnknownDeviceMessage;

// The question of the older procedure's first step for the ticked boxes.
std::string OlderFiscalizationQuestion(bool header, bool clock);
// The question of the newer procedure's first step.
std::string NewerFiscalizationQuestion(bool header, bool clock, bool rates);
extern const char* const kOlderFiscalizationDoneQuestion;
extern const char* const kNewerFiscalizationDoneMessage;

// "Fiskalizacja". Does nothing while the printer object is in an exchange or
// a fiscalization already runs on it.
void FiskalizacjaProcedure(ConnectionState& window);
