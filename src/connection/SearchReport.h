#pragma once
// The detection report: what the printer search tried on every port and at
// every speed, and why each try ended as it did. ProbeRecorder is the probe's
// observer that keeps the steps; the report functions turn them into lines
// (korvel-cli find --explain, the "Raport wyszukiwania" window) or a table
// (korvel-cli scan). Everything here is built from what the probe did; the
// report never probes a port itself.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "connection/ProbeObserver.h"

namespace korvel {

struct ProbeStep {
    bool sent = false;   // true: bytes the probe wrote; false: bytes that arrived
    bool written = true; // for a write: whether the port took the bytes
    std::string bytes;
    std::int64_t atMs = 0; // Clock time
};

// One ProbePort call.
struct ProbeAttempt {
    std::string port; // "com3"
    int speed = 0;
    int deviceCode = -1; // discovered record's code; -1: plain path
    bool opened = true;
    LineFailure openFailure = LineFailure::None;
    std::string openMessage; // why the port did not open, as the technician reads it
    std::vector<ProbeStep> steps;
    int result = -1;
    bool finished = false;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
};

// Keeps every probe it is told about, in order. Thread-compatible: one
// recorder per thread.
class ProbeRecorder final : public ProbeObserver {
public:
    void probeStarted(const std::string& port, int speed, int deviceCode, std::int64_t atMs) override;
    void portOpenFailed(const std::string& port, LineFailure failure, const std::string& detail,
                        std::int64_t atMs) override;
    void bytesSent(std::string_view bytes, bool written, std::int64_t atMs) override;
    void bytesReceived(std::string_view bytes, std::int64_t atMs) override;
    void probeFinished(int result, std::int64_t atMs) override;

    const std::vector<ProbeAttempt>& attempts() const { return m_attempts; }
    std::vector<ProbeAttempt> take() { return std::move(m_attempts); }

private:
    ProbeAttempt* current();
    std::vector<ProbeAttempt> m_attempts;
};

struct AttemptVerdict {
    std::string verdict; // what happened, briefly
    std::string hint;    // what to check or do
};

// The verdict of one attempt; `all` are the attempts of the same search, so
// that a port that answers at another speed is told as such.
AttemptVerdict JudgeAttempt(const ProbeAttempt& attempt, const std::vector<ProbeAttempt>& all);

// "drukarka fiskalna", "nic nie odpowiada" ... for a probe result.
const char* ProbeResultText(int result);

// Bytes as the logs show them: printable ASCII as is, the rest as [xHH].
std::string EscapeProbeBytes(const std::string& bytes);

// The report as lines (UTF-8): per attempt, the port and speed, opened or
// why not, the bytes sent and received with their times from the attempt's
// start, the result, the verdict and the hint. An empty search says so.
std::vector<std::string> SearchReportLines(const std::vector<ProbeAttempt>& attempts);

// The same as a table: one row per attempt (port, speed, path, result,
// time, verdict, hint), with a header row; columns separated by spaces.
std::vector<std::string> SearchReportTable(const std::vector<ProbeAttempt>& attempts);

// The report of the last search the main window ran (ConnectPrinter),
// kept for the "Raport wyszukiwania" window.
struct SearchRecord {
    std::vector<ProbeAttempt> attempts;
    int result = 0;
    bool done = false; // false: no search has run yet
};
SearchRecord LastSearch();
void StoreLastSearch(SearchRecord record);

// Records the probes of the calling thread from its construction, and stores
// them as the last search at finish (or at its end, without a result).
class SearchRecording {
public:
    SearchRecording();
    ~SearchRecording();
    SearchRecording(const SearchRecording&) = delete;
    SearchRecording& operator=(const SearchRecording&) = delete;
    // Stops recording and stores the search with the search's result.
    void finish(int result);

private:
    ProbeRecorder m_recorder;
    ProbeObserver* m_previous = nullptr;
    bool m_finished = false;
};

} // namespace korvel
