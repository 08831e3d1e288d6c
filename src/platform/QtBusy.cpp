/*
 * Shows busy periods as a wait cursor and a status line, registering itself as the busy indicator
 * for its lifetime.
 */
#include "platform/QtBusy.h"

#include <QCursor>
#include <QGuiApplication>
#include <utility>

namespace korvel {

QtBusyIndicator::QtBusyIndicator(std::function<void(const QString&)> showLine)
    : m_showLine(std::move(showLine))
{
    setBusyIndicator(this);
}

QtBusyIndicator::~QtBusyIndicator()
{
    if (m_cursorSet)
        QGuiApplication::restoreOverrideCursor();
    // Another indicator may have been installed since; it must stay in force.
    if (busyIndicator() == this)
        setBusyIndicator(nullptr);
}

void QtBusyIndicator::busyBegin()
{
    // Qt stacks override cursors, so m_cursorSet keeps one push matched by one restore, even when
    // busyBegin is called twice.
    if (!m_cursorSet) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_cursorSet = true;
    }
}

void QtBusyIndicator::busyStatus(const std::string& text)
{
    if (m_showLine)
        m_showLine(QString::fromStdString(text));
}

void QtBusyIndicator::busyEnd()
{
    if (m_cursorSet) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    if (m_showLine)
        m_showLine(QString());
}

} // namespace korvel
