/*
 * Plays the user's part in tests: a call records its Prompt, then takes a reply from the front of
 * a queue. Message boxes draw on m_answers, while open and save dialogs share m_files through
 * nextFile, so file answers must be scripted in the order in which the two kinds of dialog appear.
 */
#include "ScriptedDialogs.h"

namespace korvel::test {

DialogAnswer ScriptedDialogs::message(const std::string& title, const std::string& text,
                                      DialogButtons buttons, DialogIcon icon)
{
    Prompt p;
    p.kind = Prompt::Message;
    p.title = title;
    p.text = text;
    p.buttons = buttons;
    p.icon = icon;
    m_prompts.push_back(p);
    if (m_answers.empty())
        return DialogAnswer::Ok;
    const DialogAnswer a = m_answers.front();
    m_answers.pop_front();
    return a;
}

std::string ScriptedDialogs::nextFile()
{
    if (m_files.empty())
        return {};
    std::string f = m_files.front();
    m_files.pop_front();
    return f;
}

std::string ScriptedDialogs::openFile(const std::string& title, const std::string& folder,
                                      const std::string& filter)
{
    Prompt p;
    p.kind = Prompt::OpenFile;
    p.title = title;
    p.text = filter;
    p.folder = folder;
    m_prompts.push_back(p);
    return nextFile();
}

std::string ScriptedDialogs::saveFile(const std::string& title, const std::string& folder,
                                      const std::string& suggestedName, const std::string& filter)
{
    Prompt p;
    p.kind = Prompt::SaveFile;
    p.title = title;
    p.text = filter;
    p.folder = folder;
    p.suggestedName = suggestedName;
    m_prompts.push_back(p);
    return nextFile();
}

// Built anew from m_prompts, so clear() empties it, while scripted answers not yet used stay
// queued.
std::vector<std::string> ScriptedDialogs::messages() const
{
    std::vector<std::string> out;
    for (const Prompt& p : m_prompts) {
        if (p.kind == Prompt::Message)
            out.push_back(p.text);
    }
    return out;
}

} // namespace korvel::test
