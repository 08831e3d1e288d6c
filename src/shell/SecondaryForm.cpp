/*
 * Turns Qt's show, close, activation and resize events into the Form hooks, and moves the window's
 * bounds between the window and the shared Config() record around them. The record's fields are
 * reached through the member pointers in m_bounds, where null means that nothing is kept. A hook
 * runs after the bounds work of its event, so it can rely on the window's place and on the record.
 */
#include "shell/SecondaryForm.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

namespace {

// CustomizeWindowHint switches off Qt's default title bar buttons, so just the listed ones are
// asked for; without it the close box would come back.
Qt::WindowFlags flagsFor(SecondaryForm::TitleButtons buttons)
{
    switch (buttons) {
    case SecondaryForm::TitleButtons::None:
        return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    case SecondaryForm::TitleButtons::MinMax:
        return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint;
    case SecondaryForm::TitleButtons::WithClose:
        break;
    }
    return Qt::Window;
}

} // namespace

SecondaryForm::SecondaryForm(QWidget* parent, const char* objectName, const QString& caption,
                             QSize designClientSize, TitleButtons buttons, BoundFields bounds)
    : QMainWindow(parent, flagsFor(buttons)), m_bounds(bounds), m_buttons(buttons)
{
    setObjectName(QString::fromLatin1(objectName));
    setWindowTitle(caption);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);
    m_client->installEventFilter(this);
    resize(designClientSize);
}

void SecondaryForm::StoreBounds()
{
    ConfigType& c = Config();
    // All four fields are needed; with one absent nothing is stored, so the record never gets half
    // a set.
    if (!m_bounds.top || !m_bounds.left || !m_bounds.width || !m_bounds.height)
        return;
    c.*m_bounds.top = y();
    c.*m_bounds.left = x();
    c.*m_bounds.width = width();
    c.*m_bounds.height = height();
}

void SecondaryForm::CentreOnScreen()
{
    const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (s == nullptr)
        return;
    const QRect area = s->geometry();
    // The frame counts here: an outer size of 816 x 639 on a 1920 x 1080 area gives 552, 220.
    const QSize outer = frameGeometry().size();
    move(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
}

void SecondaryForm::restoreBounds()
{
    const ConfigType& c = Config();
    // Only the width and height pointers are tested, so a window that gives these two must give
    // top and left as well.
    if (m_bounds.width && m_bounds.height && c.*m_bounds.width != 0 && c.*m_bounds.height != 0) {
        move(c.*m_bounds.left, c.*m_bounds.top);
        resize(c.*m_bounds.width, c.*m_bounds.height);
        return;
    }
    CentreOnScreen();
}

void SecondaryForm::applyOwnerWindow()
{
    // The native window exists by the time of the show event and is mapped
    // after it, so the window system learns the owner before it shows it.
    QWindow* own = windowHandle();
    // An owner without a native window yet gives null, and the link is then tried again at the
    // next show.
    QWindow* owner = m_owner ? m_owner->windowHandle() : nullptr;
    if (own && owner && own->transientParent() != owner)
        own->setTransientParent(owner);
}

void SecondaryForm::showEvent(QShowEvent* event)
{
    applyOwnerWindow();
    QMainWindow::showEvent(event);
    // A spontaneous show is the window system restoring a minimised window.
    if (event->spontaneous())
        return;
    restoreBounds();
    if (m_bounds.showing)
        Config().*m_bounds.showing = true;
    FormShow();
}

void SecondaryForm::closeEvent(QCloseEvent* event)
{
    // A close() call from the program is not spontaneous and passes this test. A refused close
    // leaves before the bounds and the showing flag are touched.
    if (event->spontaneous() && m_buttons != TitleButtons::WithClose) {
        event->ignore();
        return;
    }
    StoreBounds();
    if (m_bounds.showing)
        Config().*m_bounds.showing = false;
    FormClose();
    QMainWindow::closeEvent(event);
}

void SecondaryForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The event comes both when activation is gained and when it is lost; only the loss counts,
    // and only while the window is still visible.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) {
        StoreBounds();
        FormDeactivate();
    }
}

bool SecondaryForm::eventFilter(QObject* watched, QEvent* event)
{
    // Watching the client instead of the window means FormResize measures the area after the
    // layout has sized it.
    if (watched == m_client && event->type() == QEvent::Resize)
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}
