#pragma once
// A Dialogs double: answers come from a script (in order; when it runs out,
// message boxes answer Ok and file dialogs are cancelled) and every prompt is
// recorded.

#include <deque>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace korvel::test {

class ScriptedDialogs : public Dialogs {
public:
    struct Prompt {
        enum Kind { Message, OpenFile, SaveFile } kind = Message;
        std::string title;
        std::string text; // message text; for file dialogs the filter
        DialogButtons buttons = DialogButtons::Ok;
        DialogIcon icon = DialogIcon::None;
        std::string folder;        // file dialogs
        std::string suggestedName; // save dialog
    };

    void answer(DialogAnswer a) { m_answers.push_back(a); }
    // Next file dialog result (empty: cancelled).
    void answerFile(const std::string& path) { m_files.push_back(path); }

    DialogAnswer message(const std::string& title, const std::string& text,
                         DialogButtons buttons = DialogButtons::Ok,
                         DialogIcon icon = DialogIcon::None) override;
    std::string openFile(const std::string& title, const std::string& folder,
                         const std::string& filter) override;
    std::string saveFile(const std::string& title, const std::string& folder,
                         const std::string& suggestedName, const std::string& filter) override;

    const std::vector<Prompt>& prompts() const { return m_prompts; }
    // Texts of the message boxes shown, in order.
    std::vector<std::string> messages() const;
    void clear() { m_prompts.clear(); }

private:
    std::deque<DialogAnswer> m_answers;
    // The next scripted file answer; empty (cancelled) when none is left.
    std::string nextFile();
    std::deque<std::string> m_files;
    std::vector<Prompt> m_prompts;
};

} // namespace korvel::test
