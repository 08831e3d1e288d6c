#pragma once
// LoggingClass: the exchange log of a printer object. It hands each line
// (UTF-8) to the targets its owner set: first the text area (the log monitor),
// then the one-line field (the main window's Answer). Targets are sinks that
// the gui implements; the log never reaches for a window itself.

#include <string>

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void addLine(const std::string& line) = 0;
};

class LoggingClass {
public:
    void SetTextArea(LogSink* area) { m_textArea = area; }
    void SetLineField(LogSink* field) { m_lineField = field; }
    LogSink* TextArea() const { return m_textArea; }
    LogSink* LineField() const { return m_lineField; }
    // The service history's sink: gets every line first, also while the
    // targets are muted.
    void SetRecorder(LogSink* recorder) { m_recorder = recorder; }
    LogSink* Recorder() const { return m_recorder; }
    // Muted targets get no lines (the recorder still does).
    void SetTargetsMuted(bool on) { m_muted = on; }
    void Add(const std::string& line);

private:
    LogSink* m_textArea = nullptr;
    LogSink* m_lineField = nullptr;
    LogSink* m_recorder = nullptr;
    bool m_muted = false;
};
