#pragma once
// The busy indicator on Qt: a busy cursor over the whole application from the
// outermost BusyScope's start to its end, and the status line handed to a
// window's callback (an empty text once nothing is busy).

#include <QString>
#include <functional>

#include "platform/Busy.h"

namespace korvel {

class QtBusyIndicator final : public BusyIndicator {
public:
    // Installs itself as the indicator in force.
    explicit QtBusyIndicator(std::function<void(const QString&)> showLine);
    // Restores the cursor if a scope is still open, and uninstalls itself
    // when it is the indicator in force (no indicator is left then).
    ~QtBusyIndicator() override;
    QtBusyIndicator(const QtBusyIndicator&) = delete;
    QtBusyIndicator& operator=(const QtBusyIndicator&) = delete;

    void busyBegin() override;
    void busyStatus(const std::string& text) override;
    void busyEnd() override;

private:
    std::function<void(const QString&)> m_showLine;
    bool m_cursorSet = false;
};

} // namespace korvel
