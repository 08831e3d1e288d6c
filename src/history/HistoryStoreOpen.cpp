// The history file's open: the hardened connection, the check that the
// file is whole and the tool's own, the migrations and setting a damaged
// file aside.

#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "history/SqliteStatement.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"

namespace korvel::history {

using sqlite::Statement;
using sqlite::Transaction;

namespace {

// How long a write waits for another process that holds the database.
constexpr int kBusyTimeoutMs = 250;
// An open that lost the race with another tool creating or migrating the
// file tries again, this many times in all.
constexpr int kOpenAttempts = 6;
// The progress handler runs every kProgressStep virtual machine steps; a call
// of the store may take kCallTicks of them (about a second of work), the
// quick_check at open kCheckTicks. The check's walk over every page comes
// first and is whole; the bound cuts only its later scan of the rows.
constexpr int kProgressStep = 1000;
constexpr long kCheckTicks = 5000;
// A migration of a checked file: about a minute of work.
constexpr long kMigrationTicks = 6000000;

// The version table, created with the first migration.
constexpr const char* kVersionTable = "CREATE TABLE schema_version (version INTEGER NOT NULL)";
constexpr const char* kNotOurs = "plik nie jest historią serwisową tego programu (";

// A random identity (UUID version 4) made by SQLite, for the records of a
// version-1 file; new records get theirs from NewUuid.
#define KORVEL_SQL_UUID                                                                                      \
    "lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2) || '-' " \
    "||"                                                                                                     \
    " substr('89ab', 1 + (abs(random()) % 4), 1) || substr(hex(randomblob(2)), 2) || '-' || "                \
    "hex(randomblob(6)))"

// Each entry moves the schema from version (index) to version (index + 1).
const char* const kMigrations[] = {
    // 0 -> 1
    "CREATE TABLE devices ("
    " id INTEGER PRIMARY KEY,"
    " unique_number TEXT NOT NULL UNIQUE,"
    " model TEXT NOT NULL DEFAULT '',"
    " firmware TEXT NOT NULL DEFAULT '',"
    " first_seen TEXT NOT NULL,"
    " last_seen TEXT NOT NULL,"
    " operations INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE visits ("
    " id INTEGER PRIMARY KEY,"
    " device_id INTEGER NOT NULL REFERENCES devices(id),"
    " started TEXT NOT NULL,"
    " port TEXT NOT NULL,"
    " speed INTEGER NOT NULL);"
    "CREATE TABLE readouts ("
    " id INTEGER PRIMARY KEY,"
    " device_id INTEGER NOT NULL REFERENCES devices(id),"
    " time TEXT NOT NULL, port TEXT NOT NULL, speed INTEGER NOT NULL,"
    " type TEXT NOT NULL, firmware TEXT NOT NULL, mode TEXT NOT NULL,"
    " unique_number TEXT NOT NULL, clock TEXT NOT NULL,"
    " vat_a TEXT NOT NULL, vat_b TEXT NOT NULL, vat_c TEXT NOT NULL, vat_d TEXT NOT NULL,"
    " vat_e TEXT NOT NULL, vat_f TEXT NOT NULL, vat_g TEXT NOT NULL);"
    "CREATE TABLE operations ("
    " id INTEGER PRIMARY KEY,"
    " device_id INTEGER NOT NULL REFERENCES devices(id),"
    " visit_id INTEGER NOT NULL REFERENCES visits(id),"
    " kind TEXT NOT NULL, time TEXT NOT NULL, port TEXT NOT NULL, speed INTEGER NOT NULL,"
    " result TEXT NOT NULL,"
    " before_readout INTEGER REFERENCES readouts(id),"
    " after_readout INTEGER REFERENCES readouts(id),"
    " exchange BLOB NOT NULL,"
    " detail TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX operations_by_device ON operations(device_id, id);"
    "CREATE INDEX readouts_by_device ON readouts(device_id, id);"
    "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    // Every distinct exchange line once: a printer's answers repeat at every
    // visit, and the operations keep the ids of their lines.
    "CREATE TABLE lines (id INTEGER PRIMARY KEY, hash INTEGER NOT NULL, text TEXT NOT NULL);"
    "CREATE INDEX lines_by_hash ON lines(hash);",
    // 1 -> 2: every visit, readout and operation gets its identity (once: the
    // records of a version-1 file get theirs here) and the installation that
    // wrote it (no statement of the store changes a record afterwards). The settings hold the
    // installation's name and the store's own identity, put there just before.
    "ALTER TABLE visits ADD COLUMN uuid TEXT;"
    "ALTER TABLE visits ADD COLUMN installation TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE readouts ADD COLUMN uuid TEXT;"
    "ALTER TABLE readouts ADD COLUMN installation TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE operations ADD COLUMN uuid TEXT;"
    "ALTER TABLE operations ADD COLUMN installation TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE devices ADD COLUMN from_others INTEGER NOT NULL DEFAULT 0;"
    "UPDATE visits SET uuid=" KORVEL_SQL_UUID
    ", installation=(SELECT value FROM settings WHERE key='installation');"
    "UPDATE readouts SET uuid=" KORVEL_SQL_UUID
    ", installation=(SELECT value FROM settings WHERE key='installation');"
    "UPDATE operations SET uuid=" KORVEL_SQL_UUID
    ", installation=(SELECT value FROM settings WHERE key='installation');"
    "CREATE UNIQUE INDEX visits_by_uuid ON visits(uuid);"
    "CREATE UNIQUE INDEX readouts_by_uuid ON readouts(uuid);"
    "CREATE UNIQUE INDEX operations_by_uuid ON operations(uuid);",
};
constexpr int kMigrationCount = static_cast<int>(sizeof(kMigrations) / sizeof(kMigrations[0]));
static_assert(kMigrationCount == HistoryStore::kSchemaVersion);

int onProgress(void* progress)
{
    auto* p = static_cast<HistoryStore::Progress*>(progress);
    return ++p->ticks > p->limit ? 1 : 0;
}

// A connection for a file from outside: no views, triggers, extensions or
// unsafe functions from its schema, and limits far below SQLite's defaults
// and far above what the history's statements and records need.
void harden(sqlite3* db)
{
    int ignored = 0;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, &ignored);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, &ignored);
    // Until the file is known to be the tool's own, closing it writes nothing
    // (no checkpoint of a WAL into it).
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &ignored);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 32 << 20);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 100000);
    sqlite3_limit(db, SQLITE_LIMIT_COLUMN, 100);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 100);
    sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 20);
    sqlite3_limit(db, SQLITE_LIMIT_VDBE_OP, 100000);
    sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, 16);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 100);
    sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
    sqlite3_exec(db, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
}

// What a schema holds, one line per object in a fixed order: each table with
// its columns (name, type, not null, key), each index with its table and
// columns. Internal statistics tables are left out.
std::set<std::string> describeSchema(sqlite3* db, int& rc)
{
    std::set<std::string> out;
    Statement objects(db, "SELECT type, name, tbl_name, IFNULL(sql, '') FROM sqlite_schema");
    Statement columns(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)");
    Statement indexed(db, "SELECT IFNULL(name, '(wyrażenie)') FROM pragma_index_info(?)");
    if (!objects.ok() || !columns.ok() || !indexed.ok()) {
        rc = sqlite3_extended_errcode(db);
        return out;
    }
    while ((rc = objects.step()) == SQLITE_ROW) {
        const std::string type = objects.text(0);
        const std::string name = objects.text(1);
        const std::string sql = objects.text(3);
        if (type == "table" && name.rfind("sqlite_stat", 0) == 0)
            continue;
        std::string line = type + " " + name + " na " + objects.text(2) + ":";
        if (type == "table") {
            if (sql.rfind("CREATE TABLE", 0) != 0)
                line += " (tabela wirtualna)";
            columns.reset();
            columns.bind(1, name);
            while (columns.step() == SQLITE_ROW)
                line += " " + columns.text(0) + " " + columns.text(1) + " " + columns.text(2) + " " +
                        columns.text(3) + ",";
        } else if (type == "index") {
            indexed.reset();
            indexed.bind(1, name);
            while (indexed.step() == SQLITE_ROW)
                line += " " + indexed.text(0) + ",";
        }
        out.insert(line);
    }
    if (rc == SQLITE_DONE)
        rc = SQLITE_OK;
    return out;
}

// The schema of `version` as this program makes it: the migrations run on an
// empty database in memory, once per version. Version 0 is the version table
// alone (a first creation that stopped before its migration).
const std::set<std::string>& expectedSchema(int version)
{
    static std::mutex guard;
    static std::map<int, std::set<std::string>> made;
    std::lock_guard<std::mutex> lock(guard);
    const auto it = made.find(version);
    if (it != made.end())
        return it->second;
    sqlite3* db = nullptr;
    std::set<std::string> schema;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
        bool ok = sqlite3_exec(db, kVersionTable, nullptr, nullptr, nullptr) == SQLITE_OK;
        for (int v = 0; ok && v < version && v < kMigrationCount; ++v)
            ok = sqlite3_exec(db, kMigrations[v], nullptr, nullptr, nullptr) == SQLITE_OK;
        int rc = SQLITE_OK;
        if (ok)
            schema = describeSchema(db, rc);
    }
    sqlite3_close(db);
    return made.emplace(version, std::move(schema)).first->second;
}

const char* objectKind(const std::string& line)
{
    static const std::pair<const char*, const char*> kinds[] = {
        {"table ", "tabela "}, {"index ", "indeks "}, {"view ", "widok "}, {"trigger ", "wyzwalacz "}};
    for (const auto& [key, name] : kinds)
        if (line.rfind(key, 0) == 0)
            return name;
    return "obiekt ";
}

// The object's name from a description line ("table devices na devices: ...").
std::string objectName(const std::string& line)
{
    const std::size_t from = line.find(' ') + 1;
    return line.substr(from, line.find(' ', from) - from);
}

// Files found whole by quick_check in this process, by their canonical path,
// size and modification time (to the resolution the file system keeps).
using FileState = std::tuple<std::string, std::uintmax_t, std::int64_t>;
std::mutex g_checkedGuard;
std::set<FileState> g_checked;

bool fileState(const std::string& path, FileState& state)
{
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    if (ec)
        return false;
    const std::uintmax_t size = std::filesystem::file_size(canonical, ec);
    if (ec)
        return false;
    const auto modified = std::filesystem::last_write_time(canonical, ec);
    if (ec)
        return false;
    state = {canonical.string(), size, static_cast<std::int64_t>(modified.time_since_epoch().count())};
    return true;
}

bool checkedWhole(const std::string& path)
{
    FileState state;
    std::lock_guard<std::mutex> lock(g_checkedGuard);
    return fileState(path, state) && g_checked.count(state) != 0;
}

void rememberWhole(const std::string& path)
{
    FileState state;
    std::lock_guard<std::mutex> lock(g_checkedGuard);
    if (fileState(path, state))
        g_checked.insert(state);
}

} // namespace

HistoryStore::~HistoryStore()
{
    Close();
}

void HistoryStore::Close()
{
    m_pendingPath.clear();
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    m_batch = false;
    m_lineCache.clear();
    m_installation.clear();
    m_visits.clear();
    m_lastDevice.clear();
}

bool HistoryStore::exec(const char* sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    m_error = SqliteErrorText(sqlite3_extended_errcode(m_db));
    return false;
}

void HistoryStore::bound(long ticks)
{
    m_progress.ticks = 0;
    m_progress.limit = ticks;
}

bool HistoryStore::Open(const std::string& path)
{
    Close();
    m_error.clear();
    m_reported = false;
    m_path = path;
    for (int attempt = 1;; ++attempt) {
        m_openFailure = OpenFailure::None;
        const Step step = openOnce(path);
        if (step == Step::Done)
            return true;
        Close();
        if (step != Step::Busy || attempt == kOpenAttempts)
            return false;
        // Another tool is creating or migrating the file: let it finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
    }
}

HistoryStore::Step HistoryStore::refuse(OpenFailure why, const std::string& text)
{
    m_openFailure = why;
    m_error = text;
    return Step::Failed;
}

HistoryStore::Step HistoryStore::sqliteFailure(int rc)
{
    m_error = SqliteErrorText(rc);
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        m_openFailure = OpenFailure::CannotOpen;
        return Step::Busy;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        m_openFailure = OpenFailure::Damaged;
        return Step::Failed;
    default:
        m_openFailure = OpenFailure::CannotOpen;
        return Step::Failed;
    }
}

// The whole way from a path to a history ready for records. Nothing is
// written and no mode is changed before the file is known to be whole, of a
// version this program knows and of its schema; the migration reads the
// version again under its write lock, so two tools creating one file at once
// never both create it.
HistoryStore::Step HistoryStore::openOnce(const std::string& path)
{
    const int opened = sqlite3_open_v2(
        path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        m_error = SqliteErrorText(m_db ? sqlite3_extended_errcode(m_db) : opened);
        m_openFailure = OpenFailure::CannotOpen;
        return Step::Failed;
    }
    sqlite3_extended_result_codes(m_db, 1);
    harden(m_db);
    sqlite3_progress_handler(m_db, kProgressStep, &onProgress, &m_progress);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);

    // A file this process found whole and that has not changed since (the
    // history window opens it at every show) is not checked again.
    if (!checkedWhole(path)) {
        bound(kCheckTicks);
        Statement check(m_db, "PRAGMA quick_check(1)");
        const int rc = check.ok() ? check.step() : sqlite3_extended_errcode(m_db);
        if (rc == SQLITE_ROW && check.text(0) != "ok")
            return refuse(OpenFailure::Damaged, SqliteErrorText(SQLITE_CORRUPT));
        // Interrupted by the bound: the walk over the pages found nothing.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE && (rc & 0xFF) != SQLITE_INTERRUPT)
            return sqliteFailure(rc);
    }

    // The version and the schema, read in one snapshot.
    bound(kCallTicks);
    if (!exec("BEGIN"))
        return sqliteFailure(sqlite3_extended_errcode(m_db));
    int version = 0;
    const Step checked = checkVersionAndSchema(version);
    exec("COMMIT");
    if (checked != Step::Done)
        return checked;

    // WAL keeps the database whole when the program is killed mid-write; a
    // read-only folder leaves the journal mode as it was and reads still work.
    {
        Statement wal(m_db, "PRAGMA journal_mode=WAL");
        const int rc = wal.step();
        if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
            return sqliteFailure(rc);
    }
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
    if (version < kSchemaVersion) {
        const Step migrated = migrate();
        if (migrated != Step::Done)
            return migrated;
    }
    int ignored = 0;
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, &ignored);
    rememberWhole(path);
    m_error.clear();
    return Step::Done;
}

HistoryStore::Step HistoryStore::checkVersionAndSchema(int& version)
{
    int rc = SQLITE_OK;
    const std::set<std::string> found = describeSchema(m_db, rc);
    if (rc != SQLITE_OK)
        return sqliteFailure(rc);
    version = 0;
    if (!found.empty()) {
        Statement q(m_db, "SELECT count(*), max(version), typeof(max(version)) FROM schema_version");
        rc = q.ok() ? q.step() : sqlite3_extended_errcode(m_db);
        if (rc != SQLITE_ROW && (rc & 0xFF) != SQLITE_ERROR)
            return sqliteFailure(rc);
        if (rc == SQLITE_ROW && q.integer(0) == 1 && q.text(2) == "integer" && q.integer(1) >= 1)
            version = q.integer(1) > kSchemaVersion ? kSchemaVersion + 1 : static_cast<int>(q.integer(1));
        else if (rc != SQLITE_ROW || q.integer(0) != 0)
            return refuse(OpenFailure::Foreign, kNotOurs + std::string("brak numeru wersji)"));
        if (version > kSchemaVersion)
            return refuse(OpenFailure::Newer, "historia pochodzi z nowszej wersji programu (schemat " +
                                                  q.text(1) + ", ten program zna schemat " +
                                                  std::to_string(kSchemaVersion) + ")");
    }
    // A new file holds nothing; a file of version 0 the version table alone
    // (a first creation that stopped before its migration).
    if (found.empty())
        return Step::Done;
    const std::set<std::string>& expected = expectedSchema(version);
    for (const std::string& line : found) {
        if (expected.count(line))
            continue;
        for (const std::string& e : expected)
            if (line.rfind("table ", 0) == 0 && e.rfind("table ", 0) == 0 &&
                objectName(e) == objectName(line))
                return refuse(OpenFailure::Foreign,
                              kNotOurs + ("tabela " + objectName(line) + " ma inne kolumny)"));
        return refuse(OpenFailure::Foreign,
                      kNotOurs + (objectKind(line) + objectName(line) + " nie należy do historii)"));
    }
    for (const std::string& line : expected)
        if (!found.count(line))
            return refuse(OpenFailure::Foreign,
                          kNotOurs + ("brak: " + std::string(objectKind(line)) + objectName(line) + ")"));
    return Step::Done;
}

int HistoryStore::SchemaVersion()
{
    if (!ready())
        return 0;
    bound(kCallTicks);
    Statement q(m_db, "SELECT version FROM schema_version");
    return q.step() == SQLITE_ROW ? static_cast<int>(q.integer(0)) : 0;
}

HistoryStore::Step HistoryStore::migrate()
{
    Transaction t(m_db, m_batch);
    if (!t.begun())
        return sqliteFailure(sqlite3_extended_errcode(m_db));
    // Read again under the write lock: another tool may have migrated meanwhile.
    int version = 0;
    const Step checked = checkVersionAndSchema(version);
    if (checked != Step::Done)
        return checked;
    if (version == kSchemaVersion)
        return Step::Done;
    bool hasVersionTable = false;
    {
        Statement table(m_db, "SELECT count(*) FROM sqlite_schema WHERE name='schema_version'");
        if (table.step() != SQLITE_ROW)
            return sqliteFailure(sqlite3_extended_errcode(m_db));
        hasVersionTable = table.integer(0) != 0;
    }
    if (!hasVersionTable && !exec(kVersionTable))
        return sqliteFailure(sqlite3_extended_errcode(m_db));
    // The file's schema is the tool's own (checked above): an upgrade of a
    // large history may take longer than one call's bound.
    bound(kMigrationTicks);
    while (version < kSchemaVersion) {
        // Version 2 names the installation and the store before its records take the name.
        if (version + 1 == 2) {
            Statement name(m_db, "INSERT OR IGNORE INTO settings(key, value) VALUES('installation', ?)");
            Statement id(m_db, "INSERT OR IGNORE INTO settings(key, value) VALUES('store_id', ?)");
            if (name.bind(1, DefaultInstallationName()).step() != SQLITE_DONE ||
                id.bind(1, NewUuid()).step() != SQLITE_DONE)
                return sqliteFailure(sqlite3_extended_errcode(m_db));
        }
        if (!exec(kMigrations[version]))
            return sqliteFailure(sqlite3_extended_errcode(m_db));
        ++version;
    }
    bound(kCallTicks);
    Statement del(m_db, "DELETE FROM schema_version");
    Statement ins(m_db, "INSERT INTO schema_version(version) VALUES(?)");
    if (del.step() != SQLITE_DONE || ins.bind(1, std::int64_t{version}).step() != SQLITE_DONE || !t.commit())
        return sqliteFailure(sqlite3_extended_errcode(m_db));
    return Step::Done;
}

std::string HistoryStore::SetAsideDamaged()
{
    if (m_openFailure != OpenFailure::Damaged || m_path.empty())
        return {};
    Close();
    namespace fs = std::filesystem;
    const fs::path file(m_path);
    const LocalTime t = korvel::clock().localNow();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    const std::string base = (file.parent_path() / file.stem()).string() + "-uszkodzona-" + stamp;
    const std::string extension = file.extension().string();
    std::string aside;
    std::error_code ec;
    for (int n = 1; n < 1000 && aside.empty(); ++n) {
        const std::string candidate = base + (n == 1 ? "" : "-" + std::to_string(n)) + extension;
        bool taken = fs::exists(candidate, ec);
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            taken = taken || fs::exists(candidate + suffix, ec);
        if (!taken)
            aside = candidate;
    }
    fs::rename(file, aside, ec);
    if (aside.empty() || ec) {
        m_error = "nie można zmienić nazwy uszkodzonego pliku historii";
        return {};
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        if (fs::exists(m_path + suffix, ec))
            fs::rename(m_path + suffix, aside + suffix, ec);
    if (!Open(m_path))
        return {};
    return aside;
}

void HistoryStore::OpenWhenUsed(const std::string& path)
{
    Close();
    m_error.clear();
    m_pendingPath = path;
}

} // namespace korvel::history
