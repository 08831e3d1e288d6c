#include "link/Loging.h"

void LoggingClass::Add(const std::string& line)
{
    if (m_textArea)
        m_textArea->addLine(line);
    if (m_lineField)
        m_lineField->addLine(line);
}
