#pragma once
// The service history seen through one interface: the local SQLite store
// (history.sqlite, the embedded default) and the team's PostgreSQL server
// both implement it, so the recorder, the window, the CLI and the
// synchronisation never depend on the engine.
//
// Every visit, readout and operation carries an identity made when it is
// recorded (a UUID) and the installation that recorded it. Records are never
// changed once written, so two stores merge by the union of their records;
// devices are derived from them (first seen: the earliest, last seen: the
// latest, model and firmware of the latest readout).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history/HistoryRecords.h"

namespace korvel::history {

enum class RecordKind { Visit, Readout, Operation };

// One record as it travels between stores. References between records are
// by identity (an operation names its visit and readouts by their UUIDs).
struct SyncRecord {
    RecordKind kind = RecordKind::Operation;
    std::string uuid;
    std::string installation;
    std::string uniqueNumber;
    std::string time; // a visit's start, a readout's or an operation's time
    std::string port;
    int speed = 0;
    // Readouts.
    std::string type;
    std::string firmware;
    std::string mode;
    std::string clock;
    std::array<std::string, 7> vat;
    // Operations.
    std::string visitUuid;
    std::string operationKind;
    std::string result;
    std::string beforeUuid; // empty: none
    std::string afterUuid;
    std::string exchange;
    std::string detail;
};

// Which records an export gives, in the store's own order after `after`
// (an opaque cursor; empty: from the start) and not beyond `bound` (from
// ExportBound; empty: no bound).
struct ExportQuery {
    RecordKind kind = RecordKind::Visit;
    std::string after;
    std::string bound;
    std::size_t limit = 1000;
    // Only the records of this installation (empty: any).
    std::string onlyInstallation;
    // Never the records of this installation (empty: none excluded).
    std::string exceptInstallation;
    // Only the records of these devices, unless allDevices.
    bool allDevices = true;
    std::vector<std::string> devices;
};

class HistoryStorage {
public:
    virtual ~HistoryStorage() = default;

    virtual bool IsOpen() const = 0;
    // What went wrong last, in Polish.
    virtual const std::string& LastError() const = 0;
    virtual int SchemaVersion() = 0;
    // The name of the installation whose records this store writes.
    virtual std::string Installation() = 0;

    // Recording (see HistoryStore for the rules of each).
    virtual std::int64_t RecordReadout(const Readout& readout) = 0;
    virtual std::int64_t RecordOperation(const Operation& operation) = 0;

    // Reading.
    virtual std::vector<DeviceRow> Devices() = 0;
    virtual std::optional<DeviceRow> Device(const std::string& uniqueNumber) = 0;
    virtual std::vector<OperationRow> Operations(const std::string& uniqueNumber) = 0;

    // Synchronisation.
    // A stable identity of this store (made once, kept in the store).
    virtual std::string StoreId() = 0;
    // The unique numbers of every device the store knows.
    virtual std::vector<std::string> DeviceNumbers() = 0;
    // A bound under which every record is complete: records exported up to
    // it never gain an earlier neighbour later.
    virtual std::string ExportBound() = 0;
    // Records as the query asks, read in one transaction; `next` is the
    // cursor after the last record given (unchanged when none). False with
    // LastError() on failure.
    virtual bool ExportRecords(const ExportQuery& query, std::vector<SyncRecord>& records,
                               std::string& next) = 0;
    // Adds the records the store does not have yet (by identity; the others
    // are left as they are) and writes the synchronisation state, all in one
    // transaction. False with LastError() on failure, and then nothing of it
    // is kept.
    virtual bool ImportRecords(const std::vector<SyncRecord>& records,
                               const std::vector<std::pair<std::string, std::string>>& state) = 0;
    // A synchronisation state value ("" when none).
    virtual std::string SyncState(const std::string& key) = 0;
    // The keys of the synchronisation state that start with `prefix`.
    virtual std::vector<std::string> SyncStateKeys(const std::string& prefix) = 0;
};

// A new identity (UUID version 7: time-ordered, random below; lower-case text).
std::string NewUuid();

} // namespace korvel::history
