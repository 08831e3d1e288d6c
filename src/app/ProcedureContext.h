#pragma once
// What a service procedure of the main window works with, without the window:
// the main printer object, the window's named fields (header lines, NIP, VAT
// rate fields, the printer clock field...), the message boxes, and the caption
// that titles them. The window builds one and hands it to the procedure; tests
// build one over a field map, scripted dialogs and a printer on the fake line.

#include <string>

#include "link/Drukarka.h"
#include "link/PrinterExchange.h"
#include "link/ServiceObserver.h"
#include "platform/Dialogs.h"
#include "platform/Form.h"

struct ProcedureContext {
    DrukarkaClass& printer;
    korvel::Form& form;
    korvel::Dialogs& dialogs;
    std::string caption;

    // A message box titled with the caption.
    korvel::DialogAnswer say(const std::string& text,
                             korvel::DialogButtons buttons = korvel::DialogButtons::Ok,
                             korvel::DialogIcon icon = korvel::DialogIcon::None) const
    {
        return dialogs.message(caption, text, buttons, icon);
    }
    // An OK/Cancel question: true only for OK.
    bool ask(const std::string& text) const
    {
        return dialogs.message(caption, text, korvel::DialogButtons::OkCancel,
                               korvel::DialogIcon::Question) == korvel::DialogAnswer::Ok;
    }
    // Runs `send` (true when the printer took the command) with the port held
    // for the exchange, and records its result in `history`; a port that
    // cannot be opened skips the record and gives false.
    template <class Send> bool sendRecorded(korvel::history::ObservedOperation& history, Send send) const
    {
        PrinterExchange exchange(printer);
        if (!exchange) {
            history.Skip();
            return false;
        }
        return history.Sent(send());
    }
};
