#pragma once
// ServiceObserver: how the readout, the service procedures and the file
// sends tell the service history what they do, without knowing how it is
// kept. The printer object carries the observer (DrukarkaClass::Observer());
// an ObservedOperation marks one operation on a printer object: its start
// (kind, port, speed), every line of the printer's exchange log meanwhile,
// the readouts taken, and its end with a result. Operations may nest (the
// steps of a fiscalization, the readout that ends it): the observer decides
// what a nested one becomes.

#include <array>
#include <string>

#include "link/Loging.h"

class DrukarkaClass;

namespace korvel::history {

// Operation kinds as recorded.
inline constexpr const char* kKindReadout = "readout";
inline constexpr const char* kKindHeader = "header";
inline constexpr const char* kKindVat = "vat";
inline constexpr const char* kKindClock = "clock";
inline constexpr const char* kKindDailyReport = "daily-report";
inline constexpr const char* kKindPeriodicReport = "periodic-report";
inline constexpr const char* kKindTestReceipt = "test-receipt";
inline constexpr const char* kKindFiscalization = "fiscalization";
inline constexpr const char* kKindNip = "nip";
inline constexpr const char* kKindFile = "file";

// Results as recorded.
inline constexpr const char* kResultOk = "ok";
inline constexpr const char* kResultNotSent = "nie wysłano";
inline constexpr const char* kResultCancelled = "przerwano";
inline constexpr const char* kResultUnfinished = "nie dokończono";

// What the readout filled in, as the main window shows it (UTF-8).
struct PrinterState {
    std::string port;
    int speed = 0;
    std::string type;
    std::string firmware;
    std::string mode;
    std::string uniqueNumber; // "Brak" or empty when the printer did not say
    std::string clock;
    std::array<std::string, 7> vat; // A..G
};

// addLine (LogSink) receives the exchange log's lines while an operation runs.
class ServiceObserver : public LogSink {
public:
    // `detail` says more where the kind alone does not (the file sent).
    virtual void OperationStarted(const std::string& kind, const std::string& port, int speed,
                                  const std::string& detail) = 0;
    virtual void ReadoutTaken(const PrinterState& state) = 0;
    // An empty result: nothing was done (another exchange was running), the
    // operation is not recorded.
    virtual void OperationEnded(const std::string& result) = 0;
};

// One operation on a printer object, from construction to destruction. Does
// nothing when the printer has no observer. While it lasts the printer makes
// every question and answer line and hands it to the observer; the log's
// targets see what they would see anyway.
class ObservedOperation {
public:
    ObservedOperation(DrukarkaClass& printer, const char* kind, const std::string& detail = {});
    // Uses `observer` in place of the printer's own (the readout's printer of its own).
    ObservedOperation(DrukarkaClass& printer, ServiceObserver* observer, const char* kind,
                      const std::string& detail = {});
    ~ObservedOperation();
    ObservedOperation(const ObservedOperation&) = delete;
    ObservedOperation& operator=(const ObservedOperation&) = delete;

    bool active() const { return m_observer != nullptr; }
    // The result recorded at the end (default: kResultUnfinished).
    void Result(const std::string& text) { m_result = text; }
    // "ok" when `sent`, otherwise kResultNotSent; returns `sent`.
    bool Sent(bool sent);
    // A check refused the input; nothing went to the printer.
    void Refused(const std::string& why) { m_result = "odrzucono: " + why; }
    // Nothing was done at all: not recorded.
    void Skip() { m_result.clear(); }
    void Readout(const PrinterState& state);
    // From here on the log's targets get every line again (the printer's last
    // answer, logged whatever the switch says, must reach them).
    void ReleaseLines();

private:
    void begin(const char* kind, const std::string& detail);

    DrukarkaClass& m_printer;
    ServiceObserver* m_observer = nullptr;
    bool m_previousRecording = false;
    LogSink* m_previousRecorder = nullptr;
    std::string m_result = kResultUnfinished;
};

} // namespace korvel::history
