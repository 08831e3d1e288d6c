#pragma once
// What the command editor and the sequence source editor share without their
// windows: the editor text as lines of the window's "EEkran" field, message
// boxes under the editor's caption, and the printer object and dialogs the
// window lends (a command that needs one of them does nothing without it).

#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Form.h"
#include "sequences/CommandFiles.h"

class DrukarkaClass;

namespace korvel {

class EditorLogic {
public:
    std::vector<std::string> Lines() const { return SplitEditorLines(m_form.fieldText(kEditorField)); }
    void SetLines(const std::vector<std::string>& lines)
    {
        m_form.setFieldText(kEditorField, JoinEditorLines(lines));
    }
    void Kasujokno1Click() { SetLines({}); }

protected:
    static constexpr const char* kEditorField = "EEkran";

    EditorLogic(Form& form, const char* caption) : m_form(form), m_caption(caption) {}
    void say(const std::string& text)
    {
        if (m_dialogs)
            m_dialogs->message(m_caption, text);
    }

    Form& m_form;
    DrukarkaClass* m_printer = nullptr;
    Dialogs* m_dialogs = nullptr;

private:
    const char* m_caption;
};

} // namespace korvel
