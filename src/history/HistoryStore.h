#pragma once
// The service history: every printer the tool has read, keyed by its unique
// number, with each readout and each service operation (time, port, speed,
// result, the readout before it and, where the operation ends with one, the
// readout after it, and the frames exchanged). Kept in an SQLite database
// (WAL mode, a schema version table, migrations from the first version on).
//
// Writes are transactions. A write that fails (full disk, a database locked
// by another process, a read-only folder) is reported once through OnFailure
// and never stops the service operation that asked for it: the recording
// calls then return 0 and the tool goes on.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "history/HistoryRecords.h"
#include "history/HistoryStorage.h"

struct sqlite3;

namespace korvel::history {

class HistoryStore final : public HistoryStorage {
public:
    static constexpr int kSchemaVersion = 2;
    static constexpr const char* kFileName = "history.sqlite";

    HistoryStore() = default;
    ~HistoryStore() override;
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens (creating when missing) and migrates the database; false with
    // LastError() when it cannot be opened or is not a history database.
    bool Open(const std::string& path);
    // Remembers `path` and opens it (as Open does) at the first call that
    // reads or writes the history; when that open fails, OnOpenFailure is
    // called once and the calls go on as with a closed history.
    void OpenWhenUsed(const std::string& path);
    std::function<void()> OnOpenFailure;
    void Close();
    bool IsOpen() const override { return m_db != nullptr; }
    const std::string& LastError() const override { return m_error; }
    // The schema version the open database has.
    int SchemaVersion() override;

    // The switch kept in the database itself (on by default). While it is
    // off nothing is recorded.
    bool Enabled();
    bool SetEnabled(bool on);

    // Records a readout: the device is added or its model, firmware and
    // last-seen time updated, and the first record of a device in this run of
    // the tool opens its visit. Returns the readout's id, 0 when not recorded.
    std::int64_t RecordReadout(const Readout& readout) override;
    // Records an operation of the device it names (or of the latest readout's
    // device); returns its id, 0 when not recorded.
    std::int64_t RecordOperation(const Operation& operation) override;

    // Devices with their operation counts, the most recently seen first.
    std::vector<DeviceRow> Devices() override;
    std::optional<DeviceRow> Device(const std::string& uniqueNumber) override;
    // A device's operations in the order they were recorded.
    std::vector<OperationRow> Operations(const std::string& uniqueNumber) override;
    // A device's history as CSV (RFC 4180, UTF-8, CR LF), one operation a row.
    std::string ExportCsv(const std::string& uniqueNumber);

    // Many records in one transaction (an import, the benchmark's fill):
    // the records between the two calls are committed together.
    bool BeginBatch();
    bool EndBatch();

    // Called once, on the first failed write, with a Polish message.
    std::function<void(const std::string&)> OnFailure;

    // The installation whose records this store writes (a setting of the
    // history; default: user@host). Records keep the name they were written with.
    std::string Installation() override;
    bool SetInstallation(const std::string& name);
    // Where to synchronise: a libpq connection string or service name ("" : nowhere).
    std::string Server();
    bool SetServer(const std::string& conninfo);

    // Synchronisation (see HistoryStorage). A cursor is a record id; a
    // bound is "visits:readouts:operations", the highest ids at that time.
    std::string StoreId() override;
    std::vector<std::string> DeviceNumbers() override;
    std::string ExportBound() override;
    bool ExportRecords(const ExportQuery& query, std::vector<SyncRecord>& records,
                       std::string& next) override;
    bool ImportRecords(const std::vector<SyncRecord>& records,
                       const std::vector<std::pair<std::string, std::string>>& state) override;
    std::string SyncState(const std::string& key) override;
    std::vector<std::string> SyncStateKeys(const std::string& prefix) override;

private:
    // Opens the database OpenWhenUsed named, if not yet; true when it is open.
    bool ready();
    bool exec(const char* sql);
    bool migrate();
    void fail(const std::string& what);
    std::int64_t deviceId(const std::string& uniqueNumber);
    std::int64_t visitFor(std::int64_t device, const std::string& time, const std::string& port, int speed);
    std::optional<Readout> readout(std::int64_t id);
    bool encodeExchange(const std::string& exchange, std::string& ids);
    using LineCache = std::unordered_map<std::int64_t, std::string>;
    std::string decodeExchange(const std::string& ids, LineCache* cache = nullptr);
    std::string setting(const std::string& key);
    bool putSetting(const std::string& key, const std::string& value);
    std::int64_t deviceFor(const SyncRecord& record, const std::string& mine);
    std::int64_t idOf(const char* table, const std::string& uuid);
    bool importRecord(const SyncRecord& record, const std::string& mine);

    sqlite3* m_db = nullptr;
    std::string m_pendingPath; // OpenWhenUsed's path until the first use
    std::string m_error;
    bool m_reported = false;
    bool m_batch = false;
    LineCache m_lineCache;    // lines decoded by exports (lines are never changed)
    std::string m_lastDevice; // unique number of the latest readout
    std::vector<std::pair<std::int64_t, std::int64_t>> m_visits; // device id -> visit id, this run
};

// Where the tool keeps its history: history.sqlite in the settings folder.
std::string DefaultHistoryPath();
// The installation name a new history starts with: user@host.
std::string DefaultInstallationName();

} // namespace korvel::history
