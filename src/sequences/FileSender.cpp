/*
 * Lists the .bin files of one folder, sends a chosen one to the printer and deletes one on
 * request. A listing is a snapshot: the names are kept with the folder they were read from, and
 * later calls pass an index into them. Describing, sending and deleting join the name to that
 * folder, not to the configured one, which may have changed since. Listing, describing and
 * deleting report in the Info field, while a send speaks through message boxes.
 */
#include "sequences/FileSender.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "link/Drukarka.h"
#include "link/Ibuffer.h"
#include "link/PrinterExchange.h"
#include "link/ServiceObserver.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"
#include "sequences/CommandFiles.h"
#include "shell/Config.h"

namespace korvel {

namespace {

constexpr const char* kInfo = "Info";

bool endsWithBin(const std::string& name)
{
    // For a shorter name size() - 4 would wrap round to a huge offset and substr would throw.
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    // tolower is undefined for negative values, which UTF-8 bytes of Polish letters give where
    // char is signed.
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".bin";
}

// Whether the user may write the file. Root may write any file, so for root
// a file without any write bit counts as read-only, as such a file is meant.
bool writable(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // Mode 0444 gives 0 here and is left out; 0644 keeps the owner's bit and is listed.
    if (::geteuid() == 0)
        return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return ::access(path.c_str(), W_OK) == 0;
}

} // namespace

std::vector<std::string> ListBinFiles(const std::string& folder, bool* missing)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code the constructor does not throw: an unreadable folder gives the end
    // iterator and sets ec.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    if (missing)
        *missing = static_cast<bool>(ec);
    if (ec)
        return names;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        if (!IsPlainFileName(name) || name.front() == '.' || !endsWithBin(name))
            continue;
        // A code of its own, so that a failed look at one entry skips that entry and ec speaks for
        // the walk alone.
        std::error_code sec;
        if (!it->is_regular_file(sec) || sec)
            continue;
        if (!writable(it->path().string()))
            continue;
        names.push_back(name);
    }
    return names;
}

void FileSender::say(const std::string& text)
{
    if (m_dialogs)
        m_dialogs->message(kCaption, text);
}

bool FileSender::chooseFolder(const std::string& start)
{
    if (!m_dialogs)
        return false;
    const std::string path = m_dialogs->openFile("Odczyt katalogu z użytkownikami.", start, kFilter);
    if (path.empty())
        return false;
    // Only the folder of the picked file is kept; a cancelled dialog leaves the setting as it was.
    Config().SenderPath = FolderOf(path);
    return true;
}

void FileSender::FormShow()
{
    m_entries.clear();
    RefreshClick();
    m_busy = false;
}

void FileSender::RefreshClick()
{
    // Emptied before the folder question, so a cancel leaves an empty list and not the old
    // entries.
    m_entries.clear();
    m_listedFolder.clear();
    m_form.setFieldText(kInfo, "");
    ConfigType& c = Config();
    if (c.SenderPath.empty() && !chooseFolder(""))
        return;
    bool missing = false;
    m_entries = ListBinFiles(c.SenderPath, &missing);
    m_listedFolder = c.SenderPath;
    if (missing)
        m_form.setFieldText(kInfo, "Nie można odczytać katalogu " + c.SenderPath);
    else if (m_entries.empty())
        m_form.setFieldText(kInfo, "Brak plików .bin w katalogu " + c.SenderPath);
    else
        m_form.setFieldText(kInfo, c.SenderPath);
}

void FileSender::Wczytaj1Click()
{
    if (chooseFolder(Config().SenderPath))
        RefreshClick();
}

void FileSender::Describe(int index)
{
    // The list box reports row -1 when nothing is selected, which ends here.
    if (!validIndex(index) || !IsPlainFileName(m_entries[static_cast<std::size_t>(index)]))
        return;
    const std::string& name = m_entries[static_cast<std::size_t>(index)];
    std::string bytes;
    const std::string path = joinPath(m_listedFolder, name);
    const FileRead read = ReadWholeFile(path, bytes, kMaxSendBytes);
    if (read == FileRead::Ok)
        m_form.setFieldText(kInfo, name + ": " + FramesAndSize(CountFrames(bytes), bytes.size()));
    else if (read == FileRead::TooLarge)
        m_form.setFieldText(kInfo, name + ": plik za duży");
    else
        m_form.setFieldText(kInfo, name + ": brak pliku");
}

bool FileSender::ListDblClick(int index)
{
    if (!validIndex(index))
        return false;
    // Held however the send ends.
    const ReentryGuard busy(m_busy);
    if (!busy)
        return false;
    // The name and the folder as they are now: a refresh during the waits
    // rebuilds the list.
    const std::string name = m_entries[static_cast<std::size_t>(index)];
    const std::string folder = m_listedFolder;
    if (name.empty()) {
        say("Wybrany wiersz jest pusty.");
        return false;
    }
    std::string bytes;
    // A name that is not plain is treated as a missing file and never reaches the disk.
    const FileRead read = IsPlainFileName(name) ? ReadWholeFile(joinPath(folder, name), bytes, kMaxSendBytes)
                                                : FileRead::Missing;
    if (read == FileRead::TooLarge) {
        // The shift turns bytes into megabytes: 67108864 >> 20 is 64.
        say("Plik jest za duży do wysłania (ponad " + std::to_string(kMaxSendBytes >> 20) + " MB):\n" + name);
        return false;
    }
    if (read != FileRead::Ok || bytes.empty()) {
        say("Podany plik jest pusty lub brak pliku.");
        return false;
    }
    if (!m_printer)
        return false;
    const iBuffer data(bytes);
    // Opened only once the bytes are in hand, so an unreadable or empty file starts no exchange.
    PrinterExchange exchange(*m_printer);
    if (!exchange)
        return false;
    // Declared outside the block, which makes the recorded operation end before exchange.end().
    bool sent = false;
    {
        history::ObservedOperation recorded(*m_printer, history::kKindFile, name);
        sent = recorded.Sent(m_printer->SendSequence(data, 1));
        clock().sleepMs(kAnswerWaitMs);
        // Room for the answer as large as the file's own buffer.
        std::vector<char> answer(std::max<std::size_t>(bytes.size(), 200), 0);
        recorded.ReleaseLines();
        // A 40-byte file gets a buffer of 200 bytes, a 5000-byte one 5000. The answer is not
        // examined: the result rests on sent alone.
        m_printer->ReadAnswer(answer.data(), static_cast<int>(answer.size()));
    }
    // Ended before the failure message, so the exchange does not stay open while the user reads
    // it.
    exchange.end();
    if (!sent)
        say("Nie udało sie wysłać sekwencji.");
    return sent;
}

void FileSender::Kasuj1Click(int index)
{
    if (!validIndex(index) || !m_dialogs)
        return;
    const std::string name = m_entries[static_cast<std::size_t>(index)];
    const std::string folder = m_listedFolder;
    if (!IsPlainFileName(name))
        return;
    if (m_dialogs->message(kCaption, "Chcesz skasować plik o nazwie:\n" + name + "\nKontynuować?",
                           DialogButtons::OkCancel, DialogIcon::Question) != DialogAnswer::Ok)
        return;
    namespace fs = std::filesystem;
    const std::string path = joinPath(folder, name);
    std::error_code ec;
    fs::remove(path, ec);
    std::error_code sec;
    // Success means the name is absent, so a file that had already vanished counts as deleted.
    // symlink_status does not follow links: a link left behind still counts as present, even if
    // its target is gone.
    const bool gone = fs::symlink_status(path, sec).type() == fs::file_type::not_found;
    if (!gone) {
        m_form.setFieldText(kInfo, "Nie udało się skasować pliku " + name);
        return;
    }
    // The list may have been made again while the question was open.
    if (m_listedFolder == folder) {
        // Searched by name, since after a refresh the index may point at another file.
        const auto it = std::find(m_entries.begin(), m_entries.end(), name);
        if (it != m_entries.end())
            m_entries.erase(it);
    }
    m_form.setFieldText(kInfo, "Skasowano " + name);
}

} // namespace korvel
