#pragma once
// What the command editor window (TEdytorForm) does, without the window: its
// menu commands over the window's named fields, the message boxes and file
// dialogs, and the main printer object.
//
// Fields: "EEkran" (the editor text, one command per line, LF between
// lines), "Label2" (path of the current file) and "Info" (what the last file
// read or written holds). Settings: EditPath, EditFile of ConfigType.

#include <string>
#include <vector>

#include "sequences/EditorLogic.h"

namespace korvel {

class CommandEditor : public EditorLogic {
public:
    static constexpr const char* kCaption = "Edycja sekwencji binarnych do drukarki.";
    static constexpr const char* kTextFilter = "Sekwencje(*.sek);;Wszystkie pliki(*.*)";
    static constexpr const char* kBinaryOpenFilter = "Sekwencje(*.bin);;Wszystkie pliki(*.*)";
    static constexpr const char* kBinarySaveFilter = "Postać binarna(*.bin);;Wszystkie pliki(*.*)";

    explicit CommandEditor(Form& form) : EditorLogic(form, kCaption) {}

    // What the window borrows; a command that needs one of them does nothing without it.
    void Attach(DrukarkaClass* printer, Dialogs* dialogs)
    {
        m_printer = printer;
        m_dialogs = dialogs;
    }

    // The file part of the show: the editor is emptied and the remembered
    // file (EditPath + EditFile) loaded by its extension.
    void FormShow();

    void Odczytsekwencji1Click();
    void Dopiszsekwencj1Click();
    void Zapiszsekwencj1Click();
    void Odczytbinarny1Click();
    void Dopiszplikbinarny1Click();
    void Zapiszbokubinarny1Click();
    // Sends every non-empty line as it stands; false when a piece was refused
    // (the rest is not sent), or nothing could start.
    bool TransmitujClick();

private:
    enum class FileKind { Text, Binary };
    // Reads a file into lines; false (after telling the user) when it cannot be read.
    bool readFile(const std::string& path, FileKind kind, std::vector<std::string>& lines,
                  bool quietWhenMissing);
    void load(const std::string& path, FileKind kind, bool append);
    void save(FileKind kind);
};

} // namespace korvel
