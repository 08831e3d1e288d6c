/*
 * Connects a printer object to the history store through the recorder and turns the store's
 * failures into message boxes. A failure can surface while the printer exchange is still running,
 * so each box is posted with a zero timer and appears once the event loop runs again. The posted
 * callbacks hold a weak reference to m_alive and do nothing once the service is gone. One flag,
 * m_told, covers both the plain warning and the damage question.
 */
#include "history/HistoryService.h"

#include <QTimer>

#include "link/Drukarka.h"

HistoryService::HistoryService(korvel::Dialogs& dialogs, std::string caption)
    : m_dialogs(dialogs), m_caption(std::move(caption))
{
    m_store.OnFailure = [this](const std::string& text) { tell(text); };
}

// The flag falls first, so a queued callback does nothing. Detach() then uses the printer, which
// must still live unless it was detached earlier.
HistoryService::~HistoryService()
{
    *m_alive = false;
    Detach();
}

void HistoryService::Detach()
{
    // An observer that someone else has set since stays in place.
    if (m_printer && m_printer->Observer() == &m_recorder)
        m_printer->SetObserver(nullptr);
    m_printer = nullptr;
}

void HistoryService::OpenWhenUsed(const std::string& path)
{
    m_path = path;
    m_store.OnOpenFailure = [this] {
        if (m_store.IsDamaged())
            askAboutDamage();
        else
            tell("Nie można otworzyć historii serwisowej " + m_path + " (" + m_store.LastError() +
                 "). Praca z drukarką trwa dalej bez zapisu historii.");
    };
    m_store.OpenWhenUsed(path);
}

std::string DamagedHistoryQuestion(const std::string& path, const std::string& error)
{
    return "Historia serwisowa " + path + " jest uszkodzona (" + error +
           "). Nic nie zostało w niej zapisane.\n\nOdłożyć uszkodzony plik obok (zostanie zachowany pod "
           "nową nazwą) i zacząć nową historię?";
}

void HistoryService::askAboutDamage()
{
    // Shares m_told with tell(): after a warning no question follows, nor the reverse.
    if (m_told)
        return;
    m_told = true;
    // Asked once the exchange that met the damage has ended; until the
    // technician agrees nothing is written, and Cancel keeps it so.
    std::weak_ptr<bool> alive = m_alive;
    QTimer::singleShot(0, [this, alive] {
        if (!alive.lock() || !*alive.lock())
            return;
        if (m_dialogs.message(m_caption, DamagedHistoryQuestion(m_path, m_store.LastError()),
                              korvel::DialogButtons::OkCancel,
                              korvel::DialogIcon::Warning) != korvel::DialogAnswer::Ok)
            return;
        // An empty name means the file could not be moved.
        const std::string aside = m_store.SetAsideDamaged();
        if (aside.empty())
            m_dialogs.message(m_caption,
                              "Nie udało się odłożyć uszkodzonej historii serwisowej " + m_path + " (" +
                                  m_store.LastError() + "). Praca z drukarką trwa dalej bez zapisu historii.",
                              korvel::DialogButtons::Ok, korvel::DialogIcon::Warning);
    });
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
