#include "history/HistoryLatest.h"

#include <sqlite3.h>

#include <filesystem>

#include "history/HistoryStore.h"

namespace korvel::history {

namespace {

// A read that waits for a writer of another tool, but never for long.
constexpr int kBusyTimeoutMs = 2000;
// Bounds the query: a crafted file cannot make it run for ever.
constexpr int kProgressSteps = 1000;
constexpr int kMaxProgressCalls = 10000;

int stopWhenTooLong(void* calls)
{
    int& n = *static_cast<int*>(calls);
    return ++n > kMaxProgressCalls ? 1 : 0;
}

} // namespace

std::int64_t LatestReadoutOf(const std::string& path, const std::string& uniqueNumber)
{
    std::error_code ec;
    if (uniqueNumber.empty() || !std::filesystem::is_regular_file(path, ec))
        return 0;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return 0;
    }
    // The file is outside input: no schema code of its own may run.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    int calls = 0;
    sqlite3_progress_handler(db, kProgressSteps, &stopWhenTooLong, &calls);

    std::int64_t id = 0;
    sqlite3_stmt* version = nullptr;
    bool current = false;
    if (sqlite3_prepare_v2(db, "SELECT version FROM schema_version", -1, &version, nullptr) == SQLITE_OK &&
        sqlite3_step(version) == SQLITE_ROW)
        current = sqlite3_column_int64(version, 0) == HistoryStore::kSchemaVersion;
    sqlite3_finalize(version);

    sqlite3_stmt* q = nullptr;
    if (current && sqlite3_prepare_v2(db,
                                      "SELECT r.id FROM readouts r JOIN devices d ON r.device_id = d.id "
                                      "WHERE d.unique_number = ? ORDER BY r.id DESC LIMIT 1",
                                      -1, &q, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(q, 1, uniqueNumber.data(), static_cast<int>(uniqueNumber.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(q) == SQLITE_ROW && sqlite3_column_type(q, 0) == SQLITE_INTEGER)
            id = sqlite3_column_int64(q, 0);
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
    return id > 0 ? id : 0;
}

} // namespace korvel::history
