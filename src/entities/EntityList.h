#pragma once
// The logic of the entities window without the window: the listing of the
// entity files of one folder, loading one into the main window's fields,
// loading one from any folder, and deleting one. The window shows Items()
// and passes the chosen row.
//
// The listing remembers the folder it was made from: a load or a delete from
// the list uses that folder, whatever PodPath says meanwhile, and a load from
// the list sets PodPath back to it. A name holding a path separator or ".."
// is never loaded or deleted.

#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/Form.h"

namespace korvel {

// The dialog filter of the entity files.
extern const char* const kEntityFileFilter;

// The entity files of a folder: regular files that are not hidden, that the
// user may write, named *.pod in any letter case (and plain names, see
// IsPlainFileName), in the order the file system gives them. Empty when the
// folder cannot be read.
std::vector<std::string> ListEntityFiles(const std::string& folder);

// The folder part of a path with its trailing separator, and the file name.
void SplitEntityPath(const std::string& path, std::string& folder, std::string& name);

// The main window's entity path ("Label15", UTF-8): a path of three UTF-16
// characters or fewer names no entity file (nothing is loaded or saved, not
// ".pod" in the working folder).
bool NamesAnEntityFile(const std::string& path);
// The path a save writes to: ".pod" appended unless the path holds ".pod" in
// any letter case.
std::string EntitySavePath(const std::string& path);

class EntityListModel {
public:
    // Empties the listing.
    void Clear();
    // Rebuilds the listing from PodPath; with PodPath empty it first asks
    // for a file in the wanted folder (cancelled: the listing stays empty).
    void Refresh(Dialogs& dialogs);
    const std::vector<std::string>& Items() const { return m_items; }
    const std::string& Folder() const { return m_folder; }

    // Loads the listed entry into the window (PodFile = the name, PodPath =
    // the listing's folder). False for a row outside the list or a refused
    // name; a file that has gone meanwhile clears the fields.
    bool LoadItem(int row, Form& window);
    // Asks for an entity file anywhere and loads it (PodPath and PodFile
    // from the chosen path). False when cancelled.
    bool LoadOther(Dialogs& dialogs, Form& window);
    // Asks whether to delete the listed file; on OK deletes it, and removes
    // the entry only when the file is gone afterwards. True when removed.
    bool DeleteItem(int row, Dialogs& dialogs, const std::string& title);

private:
    std::string m_folder;
    std::vector<std::string> m_items;
};

} // namespace korvel
