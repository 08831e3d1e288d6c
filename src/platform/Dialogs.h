#pragma once
// Message boxes and file dialogs. The gui shows QMessageBox without parent and
// QFileDialog; tests script the answers and record the prompts. Texts are UTF-8.

#include <string>

namespace korvel {

enum class DialogButtons { Ok, OkCancel, YesNo };
enum class DialogIcon { None, Information, Warning, Error, Question };
enum class DialogAnswer { Ok, Cancel, Yes, No };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual DialogAnswer message(const std::string& title, const std::string& text,
                                 DialogButtons buttons = DialogButtons::Ok,
                                 DialogIcon icon = DialogIcon::None) = 0;
    // Empty result: cancelled. `filter` uses the Qt form "Opis (*.ext)".
    virtual std::string openFile(const std::string& title, const std::string& folder,
                                 const std::string& filter) = 0;
    virtual std::string saveFile(const std::string& title, const std::string& folder,
                                 const std::string& suggestedName, const std::string& filter) = 0;
};

} // namespace korvel
