/*
 * Passes log lines on to widgets: the monitor accumulates them, while the one-line field keeps
 * just the latest.
 */
#include "logs/LogSinks.h"

#include <QLineEdit>

#include "logs/Listing.h"

TextAreaSink::TextAreaSink(TListingForm* monitor) : m_monitor(monitor) {}

void TextAreaSink::addLine(const std::string& line)
{
    if (m_monitor)
        m_monitor->AddLine(line);
}

LineFieldSink::LineFieldSink(QLineEdit* field) : m_field(field) {}

void LineFieldSink::addLine(const std::string& line)
{
    if (m_field) {
        m_field->setText(QString::fromStdString(line));
        // setText leaves the cursor at the end, which would show the tail of a long line; position
        // 0 shows its start.
        m_field->setCursorPosition(0);
    }
}
