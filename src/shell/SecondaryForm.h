#pragma once
// The shape every secondary window shares. A secondary window is created once
// at start, hidden, and lives to the end of the program; it has its objectName,
// caption and design client size; it has no close box unless it asks for one,
// and a close asked for by the window system is refused (it is left through its
// own closing menu item or button, which calls close()); its bounds and its
// showing flag, where it keeps them, are fields of ConfigType: restored (or the
// window centred) when it is shown, stored when it is deactivated or closed.
//
// A window derives from it, builds its controls into client() (and its menu
// into menuBar()) in its constructor, and overrides the hooks it needs:
// FormShow (fonts, texts) runs at every show after the bounds are in place,
// FormResize at every resize of the client area, FormDeactivate and FormClose
// after the bounds are stored.
//
// The window registry owns every secondary window (no Qt parent); the owner
// window set by SetOwnerWindow (the window system's transient parent) is the
// window it stays in front of, without owning it.

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <cstdint>
#include <string>

#include "shell/Config.h"

class DrukarkaClass;
namespace korvel {
class Dialogs;
}

// The ConfigType fields a window keeps its bounds and showing flag in; a
// window without them gives none and is centred at every show.
struct SecondaryBoundFields {
    std::int32_t ConfigType::*top = nullptr;
    std::int32_t ConfigType::*left = nullptr;
    std::int32_t ConfigType::*width = nullptr;
    std::int32_t ConfigType::*height = nullptr;
    bool ConfigType::*showing = nullptr;
};

class SecondaryForm : public QMainWindow {
    Q_OBJECT
public:
    using BoundFields = SecondaryBoundFields;
    enum class TitleButtons {
        None,     // caption only
        MinMax,   // minimise and maximise, no close box
        WithClose // the window system's close box as well (and its close is accepted)
    };

    SecondaryForm(QWidget* parent, const char* objectName, const QString& caption, QSize designClientSize,
                  TitleButtons buttons = TitleButtons::MinMax, BoundFields bounds = {});

    // The client area: the central widget, sized to the design client size.
    QWidget* client() const { return m_client; }
    const BoundFields& Bounds() const { return m_bounds; }
    // Stores the window's bounds into its ConfigType fields (when it has them).
    void StoreBounds();

    // What the window borrows from the main window: the main printer object,
    // the message boxes and file dialogs, and the caption that titles them.
    // Set once after all windows are created (tests set their own); null
    // until then, and a window that needs them does nothing without them.
    void AttachServices(DrukarkaClass* printer, korvel::Dialogs* dialogs, const std::string& caption)
    {
        m_printer = printer;
        m_dialogs = dialogs;
        m_caption = caption;
    }
    DrukarkaClass* Printer() const { return m_printer; }
    korvel::Dialogs* Dialogs() const { return m_dialogs; }
    const std::string& MainCaption() const { return m_caption; }

    // The window this one stays in front of (the main window); not an owner.
    void SetOwnerWindow(QWidget* owner) { m_owner = owner; }
    QWidget* OwnerWindow() const { return m_owner; }

protected:
    virtual void FormShow() {}
    virtual void FormResize() {}
    virtual void FormDeactivate() {}
    virtual void FormClose() {}
    // Centres the window on its screen (the outer frame), as at a show without bounds.
    void CentreOnScreen();

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restoreBounds();
    void applyOwnerWindow();

    QWidget* m_client = nullptr;
    BoundFields m_bounds;
    TitleButtons m_buttons;
    DrukarkaClass* m_printer = nullptr;
    korvel::Dialogs* m_dialogs = nullptr;
    std::string m_caption;
    QPointer<QWidget> m_owner;
};
