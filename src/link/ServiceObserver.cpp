/*
 * Lends a printer's exchange log to an observer for the lifetime of one object: begin saves the
 * log's recorder and the recording switch and replaces both, and the destructor puts them back
 * before it reports the result. Since each operation restores what it found, nested ones must end
 * in the reverse order of their start.
 */
#include "link/ServiceObserver.h"

#include "link/Drukarka.h"

namespace korvel::history {

ObservedOperation::ObservedOperation(DrukarkaClass& printer, const char* kind, const std::string& detail)
    : m_printer(printer), m_observer(printer.Observer())
{
    begin(kind, detail);
}

ObservedOperation::ObservedOperation(DrukarkaClass& printer, ServiceObserver* observer, const char* kind,
                                     const std::string& detail)
    : m_printer(printer), m_observer(observer)
{
    begin(kind, detail);
}

void ObservedOperation::begin(const char* kind, const std::string& detail)
{
    if (!m_observer)
        return;
    m_previousRecording = m_printer.RecordingLines();
    m_previousRecorder = m_printer.Log().Recorder();
    m_printer.Log().SetRecorder(m_observer);
    m_printer.SetRecordingLines(true);
    m_observer->OperationStarted(kind, m_printer.PortName(), m_printer.Speed(), detail);
}

ObservedOperation::~ObservedOperation()
{
    if (!m_observer)
        return;
    m_printer.SetRecordingLines(m_previousRecording);
    m_printer.Log().SetRecorder(m_previousRecorder);
    m_observer->OperationEnded(m_result);
}

bool ObservedOperation::Sent(bool sent)
{
    m_result = sent ? kResultOk : kResultNotSent;
    return sent;
}

void ObservedOperation::Readout(const PrinterState& state)
{
    if (m_observer)
        m_observer->ReadoutTaken(state);
}

void ObservedOperation::ReleaseLines()
{
    // Only the switch goes back here; the observer stays the log's recorder until the destructor.
    if (m_observer)
        m_printer.SetRecordingLines(m_previousRecording);
}

} // namespace korvel::history
