#pragma once
// The Dialogs seam on Qt: message boxes without parent window and the file
// dialogs. A message box waits in a local event loop, so it blocks only the
// handler that asked; the other windows stay usable behind it.

#include "platform/Dialogs.h"

namespace korvel {

class QtDialogs final : public Dialogs {
public:
    DialogAnswer message(const std::string& title, const std::string& text,
                         DialogButtons buttons = DialogButtons::Ok,
                         DialogIcon icon = DialogIcon::None) override;
    std::string openFile(const std::string& title, const std::string& folder,
                         const std::string& filter) override;
    std::string saveFile(const std::string& title, const std::string& folder,
                         const std::string& suggestedName, const std::string& filter) override;
};

// The program's dialogs (a QtDialogs unless replaced, e.g. by a test double).
Dialogs& appDialogs();
void setAppDialogs(Dialogs* dialogs);

} // namespace korvel
