/*
 * Finds, loads and deletes the entity files of one folder for a window that shows names and passes
 * back rows. Refresh fills m_items through ListEntityFiles and notes in m_folder the folder it
 * read; LoadItem and DeleteItem look a row up in m_items and join its name to m_folder, so a row
 * has meaning only against the latest listing. LoadOther goes round the listing. Both loads first
 * write PodPath and PodFile to the shared Config(), then let a ParamPodClass fill the form.
 */
#include "entities/EntityList.h"

#include "platform/ProgramFolder.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "entities/Parampod.h"
#include "shell/Config.h"

namespace korvel {

const char* const kEntityFileFilter = "Pliki konfiguracyjne(*.pod);;Wszystkie pliki(*.*)";

namespace {

constexpr const char* kFolderTitle = "Odczyt katalogu z użytkownikami.";
// A path of this many characters or fewer names no entity file.
constexpr std::size_t kShortestEntityPath = 3;

bool hasPodExtension(const std::string& name)
{
    // Without this test, size() - 4 would wrap round for a shorter name and substr would throw.
    // The casts to unsigned char keep bytes from 0x80 up, common in UTF-8 names, inside the range
    // tolower accepts.
    if (name.size() < 4)
        return false;
    const std::string ext = name.substr(name.size() - 4);
    return ext[0] == '.' && std::tolower(static_cast<unsigned char>(ext[1])) == 'p' &&
           std::tolower(static_cast<unsigned char>(ext[2])) == 'o' &&
           std::tolower(static_cast<unsigned char>(ext[3])) == 'd';
}

} // namespace

std::vector<std::string> ListEntityFiles(const std::string& folder)
{
    std::vector<std::string> names;
    if (folder.empty())
        return names;
    // The error_code forms of the constructor and of increment report a failure instead of
    // throwing, so an unreadable folder yields an empty list.
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return names;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || !hasPodExtension(name) || !IsPlainFileName(name))
            continue;
        std::error_code sec;
        // symlink_status: a link is not a plain file of this folder.
        if (!std::filesystem::is_regular_file(it->symlink_status(sec)) || sec)
            continue;
        if (::access(it->path().c_str(), W_OK) != 0)
            continue;
        names.push_back(name);
    }
    return names;
}

void SplitEntityPath(const std::string& path, std::string& folder, std::string& name)
{
    // Both parts are computed before folder is written, and the folder part before name is, so
    // path may refer to the same string as either output.
    std::string folderPart = FolderOf(path);
    name = FileNameOf(path);
    folder = std::move(folderPart);
}

bool NamesAnEntityFile(const std::string& path)
{
    // UTF-16 units, as the window counts the characters of its text.
    std::size_t units = 0;
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) count nothing, and a lead byte from 0xF0 up starts a
        // character that needs a surrogate pair. So "żółć" is 8 bytes but 4 units and passes,
        // while "a.p" has 3 and does not.
        if ((b & 0xC0) != 0x80)
            units += b >= 0xF0 ? 2 : 1;
    }
    return units > kShortestEntityPath;
}

std::string EntitySavePath(const std::string& path)
{
    return NameHasExtension(path, ".POD") ? path : path + ".pod";
}

void EntityListModel::Clear()
{
    // m_folder keeps its old value; with no items left, no row can reach it.
    m_items.clear();
}

void EntityListModel::Refresh(Dialogs& dialogs)
{
    Clear();
    ConfigType& c = Config();
    if (c.PodPath.empty()) {
        const std::string chosen = dialogs.openFile(kFolderTitle, "", kEntityFileFilter);
        if (chosen.empty())
            return;
        // Only the folder of the chosen file matters here: the name is dropped, PodFile stays as
        // it was and nothing is loaded.
        std::string name;
        SplitEntityPath(chosen, c.PodPath, name);
        if (c.PodPath.empty())
            return;
    }
    m_folder = c.PodPath;
    m_items = ListEntityFiles(m_folder);
}

bool EntityListModel::LoadItem(int row, Form& window)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_items.size())
        return false;
    const std::string& name = m_items[static_cast<std::size_t>(row)];
    if (!IsPlainFileName(name))
        return false;
    ConfigType& c = Config();
    c.PodFile = name;
    c.PodPath = m_folder;
    // No ReportTo is called, so this load shows no messages, and its result is not passed on: true
    // means that the row was accepted, not that the file was read.
    ParamPodClass(EntityDescriptors, window).Load(joinPath(m_folder, name).c_str());
    return true;
}

bool EntityListModel::LoadOther(Dialogs& dialogs, Form& window)
{
    const std::string chosen = dialogs.openFile(kFolderTitle, "", kEntityFileFilter);
    if (chosen.empty())
        return false;
    ConfigType& c = Config();
    SplitEntityPath(chosen, c.PodPath, c.PodFile);
    ParamPodClass(EntityDescriptors, window).Load(chosen.c_str());
    return true;
}

bool EntityListModel::DeleteItem(int row, Dialogs& dialogs, const std::string& title)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_items.size())
        return false;
    // A copy, so the name stays the one shown in the question whatever happens to m_items while
    // the dialog is open.
    const std::string name = m_items[static_cast<std::size_t>(row)];
    if (!IsPlainFileName(name))
        return false;
    const std::string text = "Chcesz skasować plik o nazwie:\n" + name + "\nKontynuować?";
    if (dialogs.message(title, text, DialogButtons::OkCancel) != DialogAnswer::Ok)
        return false;
    const std::string path = joinPath(m_folder, name);
    std::error_code ec;
    // The outcome is judged by the status check below, not by this call's result. A file that had
    // already vanished therefore counts as deleted, and its entry goes too.
    std::filesystem::remove(path, ec);
    // The entry goes only when the file is gone, so the list never hides a
    // file that is still there.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found)
        return false;
    m_items.erase(m_items.begin() + row);
    return true;
}

} // namespace korvel
