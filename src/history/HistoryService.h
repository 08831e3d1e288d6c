#pragma once
// The main window's service history: history.sqlite of the settings folder,
// opened at its first record, and the recorder the main printer object reports to. A
// history that cannot be opened or written is told once in a message box
// (after the exchange that hit it has ended) and the tool works on without it.
// A damaged history is a question instead: OK sets the damaged file aside
// (kept under a new name) and starts a new history; Cancel records nothing.

#include <memory>
#include <string>

#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "platform/Dialogs.h"

class DrukarkaClass;

// The question asked about a damaged history (the window's and the service's).
std::string DamagedHistoryQuestion(const std::string& path, const std::string& error);

class HistoryService {
public:
    HistoryService(korvel::Dialogs& dialogs, std::string caption);
    ~HistoryService();
    HistoryService(const HistoryService&) = delete;
    HistoryService& operator=(const HistoryService&) = delete;

    // Opens (creating) the database at its first record; a database that
    // cannot be opened is told then, once.
    void OpenWhenUsed(const std::string& path);
    const std::string& Path() const { return m_path; }
    // The printer reports its operations to the recorder from now on.
    void Attach(DrukarkaClass& printer);
    // Takes the recorder off the printer object; called while that object still lives.
    void Detach();
    korvel::history::HistoryStore& Store() { return m_store; }

private:
    void tell(const std::string& text);
    void askAboutDamage();

    korvel::Dialogs& m_dialogs;
    std::string m_caption;
    std::string m_path;
    bool m_told = false;
    korvel::history::HistoryStore m_store;
    korvel::history::HistoryRecorder m_recorder{m_store};
    DrukarkaClass* m_printer = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
