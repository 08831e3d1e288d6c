#pragma once
// Recording an exchange with a printer to a file, and reading it back.
//
// The recorder sits under FastCom as a serial line that wraps the real one:
// everything the tool writes and every byte it reads is written to the file
// as it happens, with the local time (Clock seam), together with the opens,
// closes and line speeds. So every printer object is recorded, the short-
// lived ones of the probe and the readout included. The file format is in
// docs/record-format.md:
//
//   # KORVEL zapis wymiany 1
//   hh:mm:ss.mmm open NAME
//   hh:mm:ss.mmm speed BAUD
//   hh:mm:ss.mmm > 1B 50 30 23 73 39 46 1B 5C      (tool to printer)
//   hh:mm:ss.mmm < 60                              (printer to tool)
//   hh:mm:ss.mmm close
//
// Lines end in CR LF; each line is written and flushed at once, so a crash
// loses at most the line being written.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/SerialLine.h"
#include "platform/Clock.h"

namespace korvel {

enum class RecordKind { Open, Speed, Write, Read, Close };

struct RecordEntry {
    LocalTime time;
    RecordKind kind = RecordKind::Write;
    std::string bytes; // Write, Read
    std::string name;  // Open
    long speed = 0;    // Speed
};

// The writer. Thread-safe; after close() further entries are dropped.
class ExchangeRecorder {
public:
    ExchangeRecorder() = default;
    ~ExchangeRecorder();
    ExchangeRecorder(const ExchangeRecorder&) = delete;
    ExchangeRecorder& operator=(const ExchangeRecorder&) = delete;

    // Creates (or empties) the file and writes the header line; false with a
    // Polish reason when it cannot.
    bool open(const std::string& path, std::string& error);
    void close();
    bool isOpen() const;
    void add(const RecordEntry& entry);
    // Entries the file did not take (a full disk): the recording is incomplete.
    std::size_t failedLines() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// The text line of an entry, without its line end.
std::string RecordLine(const RecordEntry& entry);

// A serial line that passes everything to `inner` and records it.
std::unique_ptr<SerialLine> MakeRecordingLine(std::unique_ptr<SerialLine> inner,
                                              std::shared_ptr<ExchangeRecorder> recorder);

// Records every serial line opened from now on (through the factory in force,
// or the system's lines) to the file, until StopExchangeRecording. False with
// a Polish reason when the file cannot be created or a recording runs already.
bool StartExchangeRecording(const std::string& path, std::string& error);
void StopExchangeRecording();
bool ExchangeRecordingActive();

// Reading. Blank lines and lines starting with '#' are skipped. A line that
// cannot be read fails the whole file, with its number in `error`, except a
// last line without its line end (a recording cut short), which is left out.
bool ParseExchangeRecord(std::string_view text, std::vector<RecordEntry>& entries, std::string& error);
bool ReadExchangeRecord(const std::string& path, std::vector<RecordEntry>& entries, std::string& error);

// One question and what came back, at the speed the line had then (0 when
// none was set). The question is every byte written since the last answer
// byte or open; the answer every byte read after it until the next write or
// close (empty: the printer stayed silent).
struct RecordedExchange {
    long speed = 0;
    std::string question;
    std::string answer;
};
std::vector<RecordedExchange> ExchangesOf(const std::vector<RecordEntry>& entries);

} // namespace korvel
