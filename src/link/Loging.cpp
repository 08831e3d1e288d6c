/*
 * Null sinks are skipped, and muting ends the call only after the recorder ran.
 */
#include "link/Loging.h"

void LoggingClass::Add(const std::string& line)
{
    if (m_recorder)
        m_recorder->addLine(line);
    if (m_muted)
        return;
    if (m_textArea)
        m_textArea->addLine(line);
    if (m_lineField)
        m_lineField->addLine(line);
}
