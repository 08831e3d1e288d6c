#pragma once
// The exchange log's sinks in the windows: the log monitor's text area and
// the main window's one-line Answer field. Each holds its window weakly, so a
// window that has gone takes nothing.

#include <QPointer>

#include "link/Loging.h"

class QLineEdit;
class TListingForm;

// Appends every line to the log monitor (shown or hidden).
class TextAreaSink final : public LogSink {
public:
    explicit TextAreaSink(TListingForm* monitor);
    void addLine(const std::string& line) override;

private:
    QPointer<TListingForm> m_monitor;
};

// Shows the latest line in a one-line field.
class LineFieldSink final : public LogSink {
public:
    explicit LineFieldSink(QLineEdit* field);
    void addLine(const std::string& line) override;

private:
    QPointer<QLineEdit> m_field;
};
