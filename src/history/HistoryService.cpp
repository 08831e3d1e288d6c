#include "history/HistoryService.h"

#include <QTimer>

#include "link/Drukarka.h"

HistoryService::HistoryService(korvel::Dialogs& dialogs, std::string caption)
    : m_dialogs(dialogs), m_caption(std::move(caption))
{
    m_store.OnFailure = [this](const std::string& text) { tell(text); };
}

HistoryService::~HistoryService()
{
    *m_alive = false;
    Detach();
}

void HistoryService::Detach()
{
    if (m_printer && m_printer->Observer() == &m_recorder)
        m_printer->SetObserver(nullptr);
    m_printer = nullptr;
}

void HistoryService::OpenWhenUsed(const std::string& path)
{
    m_path = path;
    m_store.OnOpenFailure = [this] {
        tell("Nie można otworzyć historii serwisowej " + m_path + " (" + m_store.LastError() +
             "). Praca z drukarką trwa dalej bez zapisu historii.");
    };
    m_store.OpenWhenUsed(path);
}

void HistoryService::Attach(DrukarkaClass& printer)
{
    m_printer = &printer;
    printer.SetObserver(&m_recorder);
}

void HistoryService::tell(const std::string& text)
{
    if (m_told)
        return;
    m_told = true;
    // A write fails at the end of an operation, possibly inside an exchange:
    // the box waits until the event loop runs again.
    std::weak_ptr<bool> alive = m_alive;
    QTimer::singleShot(0, [this, alive, text] {
        if (alive.lock() && *alive.lock())
            m_dialogs.message(m_caption, text, korvel::DialogButtons::Ok, korvel::DialogIcon::Warning);
    });
}
