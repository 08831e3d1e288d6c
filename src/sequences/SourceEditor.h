#pragma once
// What the sequence source editor window (TEdytorSeqForm) does, without the
// window: reading, storing, checking, compiling and transmitting a sequence
// source over the window's named fields, the message boxes and file
// dialogs, the compiler messages list and the main printer object.
//
// Fields: "EEkran" (the source, LF between lines) and "Label1" (path of the
// source). Settings: EditSeqPath, EditSeqFile, and EditPath, EditFile when a
// compiled .bin file is stored (so the command editor offers it next).

#include <string>
#include <vector>

#include "sequences/EditorLogic.h"
#include "sequences/Seqcompileclass.h"

namespace korvel {

// The compiler messages window as the source editor uses it.
class MessageList {
public:
    virtual ~MessageList() = default;
    virtual bool IsShowing() const = 0;
    // Shows the list; showing empties it.
    virtual void ShowList() = 0;
    virtual void ClearList() = 0;
    virtual void AppendLines(const std::vector<std::string>& lines) = 0;
    virtual void CloseList() = 0;
};

// The source line a compiler message names ("12: ..." names the line of
// index 12; messages recorded after the last line name the last line), or
// -1 for a text that names none. `lineCount` is the number of source lines.
int MessageSourceLine(const std::string& message, int lineCount);

class SourceEditor : public EditorLogic {
public:
    static constexpr const char* kCaption = "Edycja sekwencji do drukarki.";
    static constexpr const char* kSourceFilter = "Sekwencje(*.txt);;Wszystkie pliki(*.*)";
    static constexpr const char* kBinaryFilter = "Postać binarna(*.bin);;Wszystkie pliki(*.*)";
    // The printer gets this long to answer after the last piece was accepted.
    static constexpr int kAnswerWaitMs = 1000;
    static constexpr int kAnswerSize = 200;

    explicit SourceEditor(Form& form) : EditorLogic(form, kCaption) {}

    void Attach(DrukarkaClass* printer, Dialogs* dialogs, MessageList* list)
    {
        m_printer = printer;
        m_dialogs = dialogs;
        m_list = list;
    }

    // The file part of the show: the editor emptied, the remembered source reloaded.
    void FormShow();
    // Closes the messages window with the editor.
    void FormClose();

    void Odczytsekwencji1Click();
    void Zapiszsekwencj1Click();
    void Zapiszbokubinarny1Click();
    // Compiles and sends; false when the compilation failed, the printer
    // refused a piece, or nothing could start.
    bool TransmitujClick();
    void SprawdzenieClick();
    void Opis1Click();
    void Label1Click();

    SeqCompileClass& Compiler() { return m_compiler; }

private:
    // Loads FileName into the editor; false (after telling the user) when it cannot be read.
    bool loadSource(bool quietWhenMissing);
    bool saveSource();
    // Empties the messages window, or shows it (its show empties it).
    void freshList();

    MessageList* m_list = nullptr;
    SeqCompileClass m_compiler;
};

} // namespace korvel
