#pragma once
// Showing that the tool is busy with the printer. While a port search, a
// printer search or an exchange runs (a silent port keeps it busy for many
// seconds), core code holds a BusyScope with a short status line such as
// "Szukam drukarki: com3, 9600 bodów…"; the gui installs the indicator that
// shows a busy cursor and the line. Without an indicator nothing is shown.
//
// Scopes nest: the indicator begins with the outermost scope and ends with
// it, the line shows the text of the innermost scope, and when an inner scope
// ends the text of the one around it comes back.

#include <string>

namespace korvel {

class BusyIndicator {
public:
    virtual ~BusyIndicator() = default;
    // The outermost scope began: show the busy cursor.
    virtual void busyBegin() = 0;
    // The status line to show now (UTF-8).
    virtual void busyStatus(const std::string& text) = 0;
    // The outermost scope ended: normal cursor, empty line.
    virtual void busyEnd() = 0;
};

// The indicator in force; nullptr (the default) shows nothing.
void setBusyIndicator(BusyIndicator* indicator);
BusyIndicator* busyIndicator();

class BusyScope {
public:
    explicit BusyScope(std::string text);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    // Replaces this scope's line (shown when it is the innermost).
    void setText(std::string text);
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// Number of scopes open now.
int busyDepth();

// "<what>: <port>, <speed> bodów…"; without a speed above 0 "<what>: <port>…",
// and without a port "<what>…".
std::string busyPortText(const std::string& what, const std::string& port, int speed);

} // namespace korvel
