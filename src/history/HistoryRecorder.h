#pragma once
// HistoryRecorder: the service observer that keeps what it learns in a
// history store (HistoryStorage: the local SQLite store, or the team server).
// An operation is written when it ends, in one transaction,
// with the latest readout before it as its before-state and the readout it
// ended with (if any) as its after-state, so a program killed mid-operation
// loses that operation only. Operations started while another runs are its
// steps: their frames belong to the outer operation, which also gets a line
// "-- kind" where a step starts and "-- kind: result" where it ends.
//
// The device of an operation is the one of the latest readout that gave a
// unique number; after a readout without one nothing is recorded until the
// next readout names the printer again.

#include <string>
#include <vector>

#include "history/HistoryStorage.h"
#include "link/ServiceObserver.h"

namespace korvel::history {

class HistoryRecorder final : public ServiceObserver {
public:
    explicit HistoryRecorder(HistoryStorage& store) : m_store(store) {}

    void addLine(const std::string& line) override;
    void OperationStarted(const std::string& kind, const std::string& port, int speed,
                          const std::string& detail) override;
    void ReadoutTaken(const PrinterState& state) override;
    void OperationEnded(const std::string& result) override;

    // Names the device without a readout of this run: the operations from
    // here on belong to `uniqueNumber` and start from its readout `readoutId`
    // (the history's latest of it).
    void UseDevice(const std::string& uniqueNumber, std::int64_t readoutId)
    {
        m_device = uniqueNumber;
        m_latestReadout = readoutId;
    }
    // The device of the latest readout ("" when unknown) and that readout's id.
    const std::string& CurrentDevice() const { return m_device; }
    std::int64_t LatestReadout() const { return m_latestReadout; }

private:
    struct Open {
        Operation operation;
        std::string device;
    };

    HistoryStorage& m_store;
    std::vector<Open> m_open; // outermost first
    std::string m_device;
    std::int64_t m_latestReadout = 0;
};

// The computer's local time as the history writes it: yyyy-MM-dd HH:mm:ss.
std::string HistoryTimeNow();

} // namespace korvel::history
