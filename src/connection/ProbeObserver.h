#pragma once
// ProbeObserver: what the printer probe does, step by step, told to whoever
// wants to explain a search afterwards (the detection report). The probe
// tells the observer installed on its own thread, so parallel probes on
// several threads each tell their own; with none installed it tells nobody.
// An observer only records what it is told: it never sleeps, reads or writes
// the port, so the probe's bytes and times are the same with or without one.

#include <cstdint>
#include <string>
#include <string_view>

#include "link/SerialLine.h"

namespace korvel {

class ProbeObserver {
public:
    virtual ~ProbeObserver() = default;
    // One probe of one port at one speed begins. `port` is the name opened,
    // `deviceCode` the discovered record's code, -1 for the plain path.
    virtual void probeStarted(const std::string& port, int speed, int deviceCode, std::int64_t atMs) = 0;
    // The port did not open; the probe ends with -1 without a byte sent.
    virtual void portOpenFailed(const std::string& port, LineFailure failure, const std::string& detail,
                                std::int64_t atMs) = 0;
    // Bytes the probe wrote; `written` is false when the port did not take
    // them all (it is closed after the LUMINA check, or the line is lost).
    virtual void bytesSent(std::string_view bytes, bool written, std::int64_t atMs) = 0;
    // Bytes that arrived at one read (reads that brought nothing are not told).
    virtual void bytesReceived(std::string_view bytes, std::int64_t atMs) = 0;
    // The probe's result (kProbe... values of Fiscalbiblio.h).
    virtual void probeFinished(int result, std::int64_t atMs) = 0;
};

// The observer installed on the calling thread, or null.
ProbeObserver* probeObserver();
// Installs an observer on the calling thread (null: none); returns the previous one.
ProbeObserver* setProbeObserver(ProbeObserver* observer);

// Installs an observer on the calling thread for its lifetime, and puts the
// previous one back afterwards.
class ScopedProbeObserver {
public:
    explicit ScopedProbeObserver(ProbeObserver* observer);
    ~ScopedProbeObserver();
    ScopedProbeObserver(const ScopedProbeObserver&) = delete;
    ScopedProbeObserver& operator=(const ScopedProbeObserver&) = delete;

private:
    ProbeObserver* m_previous;
};

// The probe's own calls: each tells the thread's observer, if any, with the
// time of the Clock seam.
void noteProbeStarted(const std::string& port, int speed, int deviceCode);
void noteProbeOpenFailed(const std::string& port, LineFailure failure, const std::string& detail);
void noteProbeSent(std::string_view bytes, bool written);
void noteProbeReceived(std::string_view bytes);
void noteProbeFinished(int result);

} // namespace korvel
