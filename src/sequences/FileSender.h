#pragma once
// What the file sender window (TSenderForm) does, without the window: the
// listing of the .bin files of one folder, sending a listed file to the
// printer with the ENQ handshake, and deleting one after a confirmation.
//
// The listing shows regular files (a link to one counts) whose name does not
// start with '.', ends in ".bin" in any letter case, and that the user may
// write: for an ordinary user the system's write permission, for root a
// write bit in the file's mode, so a read-only file is left out either way.
// Folders are left out. The order is the order the file system gives.
//
// A listed name is always joined to the folder the listing was made from,
// and a name holding a path separator or "..", or that is empty, is never
// listed, sent or deleted.
//
// Field: "Info" (what the selected file holds, or why the list is empty).
// Setting: SenderPath of ConfigType.

#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Form.h"

class DrukarkaClass;

namespace korvel {

// The names the listing shows for a folder; `missing` tells that the folder
// could not be read.
std::vector<std::string> ListBinFiles(const std::string& folder, bool* missing = nullptr);

class FileSender {
public:
    static constexpr const char* kCaption = "Wysyłanie plików binarnych.";
    static constexpr const char* kFilter = "Pliki wykonywalne(*.bin);;Wszystkie pliki(*.*)";
    static constexpr int kAnswerWaitMs = 1000;
    // A .bin file is a few kilobytes of frames; a larger one is not sent.
    static constexpr std::size_t kMaxSendBytes = std::size_t{64} << 20;

    explicit FileSender(Form& form) : m_form(form) {}

    void Attach(DrukarkaClass* printer, Dialogs* dialogs)
    {
        m_printer = printer;
        m_dialogs = dialogs;
    }

    // The list emptied and made again, the busy flag cleared.
    void FormShow();
    void RefreshClick();
    void Wczytaj1Click();
    // Sends the entry at `index`; ignored while a file is being sent or
    // without a valid index. False when nothing was sent or a piece was refused.
    bool ListDblClick(int index);
    // Deletes the entry's file after the confirmation; the entry goes only
    // when the file is gone.
    void Kasuj1Click(int index);
    // Shows in "Info" what the entry's file holds.
    void Describe(int index);

    const std::vector<std::string>& Entries() const { return m_entries; }
    const std::string& ListedFolder() const { return m_listedFolder; }
    bool Busy() const { return m_busy; }

private:
    bool validIndex(int index) const
    {
        return index >= 0 && static_cast<std::size_t>(index) < m_entries.size();
    }
    void say(const std::string& text);
    // Asks for a file in the wanted folder; SenderPath becomes its folder.
    bool chooseFolder(const std::string& start);

    Form& m_form;
    DrukarkaClass* m_printer = nullptr;
    Dialogs* m_dialogs = nullptr;
    std::vector<std::string> m_entries;
    std::string m_listedFolder;
    bool m_busy = false;
};

} // namespace korvel
