#pragma once
// The date dialog as the service procedures see it: a non-modal dialog that
// hands the accepted text to a callback. TEditDateTimeForm implements it;
// tests use a plain double.

#include <functional>
#include <string>

// Receives the accepted text (CP1250); true closes the dialog.
using DateAcceptFunction = std::function<bool(const std::string& text)>;

class DateDialog {
public:
    virtual ~DateDialog() = default;
    virtual bool IsShown() const = 0;
    // The prompt above the edit field (UTF-8).
    virtual void SetPrompt(const std::string& prompt) = 0;
    virtual void SetDateOnly(bool dateOnly) = 0;
    virtual void SetOnAccept(DateAcceptFunction accept) = 0;
    virtual void Open() = 0;
};

// Sets the dialog up and shows it; false (and nothing changed) while it is
// shown already.
inline bool AskForDate(DateDialog& dialog, const std::string& prompt, bool dateOnly,
                       DateAcceptFunction accept)
{
    if (dialog.IsShown())
        return false;
    dialog.SetPrompt(prompt);
    dialog.SetDateOnly(dateOnly);
    dialog.SetOnAccept(std::move(accept));
    dialog.Open();
    return true;
}
