#pragma once
// The team's service history on a PostgreSQL server (schema korvel_history,
// made by scripts/history-server-init), over libpq.
//
// The connection is a libpq connection string or service name; passwords are
// never passed by the tool: libpq finds them in ~/.pgpass (or PGPASSFILE).
// A server whose schema version this program does not know is refused at
// Open. Every failure is a result with a Polish LastError(); nothing throws.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "history/HistoryStorage.h"

struct pg_conn;

namespace korvel::history {

class PgHistoryStore final : public HistoryStorage {
public:
    // The server schema this program speaks (the local store's version).
    static constexpr int kSchemaVersion = 2;

    PgHistoryStore() = default;
    ~PgHistoryStore() override;
    PgHistoryStore(const PgHistoryStore&) = delete;
    PgHistoryStore& operator=(const PgHistoryStore&) = delete;

    // Connects and checks the schema version; `installation` names the
    // records this store writes and the "from others" mark.
    bool Open(const std::string& conninfo, const std::string& installation);
    void Close();

    bool IsOpen() const override { return m_conn != nullptr; }
    const std::string& LastError() const override { return m_error; }
    int SchemaVersion() override { return m_version; }
    std::string Installation() override { return m_installation; }

    std::int64_t RecordReadout(const Readout& readout) override;
    std::int64_t RecordOperation(const Operation& operation) override;

    std::vector<DeviceRow> Devices() override;
    std::optional<DeviceRow> Device(const std::string& uniqueNumber) override;
    std::vector<OperationRow> Operations(const std::string& uniqueNumber) override;

    std::string StoreId() override { return m_storeId; }
    std::vector<std::string> DeviceNumbers() override;
    std::string ExportBound() override;
    bool ExportRecords(const ExportQuery& query, std::vector<SyncRecord>& records,
                       std::string& next) override;
    bool ImportRecords(const std::vector<SyncRecord>& records,
                       const std::vector<std::pair<std::string, std::string>>& state) override;
    // The server keeps no client's state.
    std::string SyncState(const std::string&) override { return {}; }
    std::vector<std::string> SyncStateKeys(const std::string&) override { return {}; }

private:
    bool command(const char* sql);
    std::string visitFor(const std::string& uniqueNumber, const std::string& time, const std::string& port,
                         int speed);

    pg_conn* m_conn = nullptr;
    std::string m_error;
    std::string m_installation;
    std::string m_storeId;
    int m_version = 0;
    std::string m_lastDevice;
    std::map<std::string, std::string> m_visits;    // unique number -> visit of this run
    std::map<std::int64_t, std::string> m_readouts; // readouts recorded here: id -> uuid
};

// True when the connection string (or URI) carries a password: the tool never
// keeps one (libpq takes it from ~/.pgpass or PGPASSFILE).
bool ConninfoHasPassword(const std::string& conninfo);
// The message for such a connection string.
extern const char* const kPasswordInConninfo;

// A libpq message turned into a Polish sentence for a technician (the
// server's error code, when there is one, kept for support).
std::string PgMessage(const std::string& libpqMessage, const std::string& sqlState);

} // namespace korvel::history
