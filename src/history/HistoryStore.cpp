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

// Lines an export keeps decoded: a printer's answers repeat at every visit.
constexpr std::size_t kLineCacheSize = 200000;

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
constexpr long kCallTicks = 100000;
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

// The visits this run opened, as they were before a record: a record whose
// transaction is rolled back takes its new visit with it, so the run must
// not go on naming that visit (a later record would point at a visit that
// does not exist, or at another tool's visit of the same id).
class VisitsKept {
public:
    explicit VisitsKept(std::vector<std::pair<std::int64_t, std::int64_t>>& visits)
        : m_visits(visits), m_size(visits.size())
    {
    }
    ~VisitsKept()
    {
        if (!m_kept)
            m_visits.resize(m_size);
    }
    VisitsKept(const VisitsKept&) = delete;
    VisitsKept& operator=(const VisitsKept&) = delete;
    void keep() { m_kept = true; }

private:
    std::vector<std::pair<std::int64_t, std::int64_t>>& m_visits;
    std::size_t m_size;
    bool m_kept = false;
};

std::int64_t lineHash(const std::string& line)
{
    std::uint64_t h = 14695981039346656037ull; // FNV-1a
    for (char ch : line) {
        h ^= static_cast<unsigned char>(ch);
        h *= 1099511628211ull;
    }
    return static_cast<std::int64_t>(h);
}

void putVarint(std::string& out, std::uint64_t v)
{
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

// 0 at the end (or on a damaged blob).
std::uint64_t takeVarint(const std::string& in, std::size_t& at)
{
    std::uint64_t v = 0;
    for (int shift = 0; at < in.size() && shift < 64; shift += 7) {
        const auto b = static_cast<unsigned char>(in[at++]);
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            return v;
    }
    return 0;
}

// An exchange is kept as the ids of its lines, each line ended by '\n'; a
// final 0 marks an exchange whose last line had none.

// One CSV cell (RFC 4180): control bytes escaped, a cell that a spreadsheet
// would run as a formula (it starts with '=', '+', '-' or '@') defused with
// a leading apostrophe, quoted when it holds a comma or a quote.
std::string csvField(const std::string& raw)
{
    std::string s = EscapeControls(raw);
    if (!s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@'))
        s.insert(0, 1, '\'');
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string readoutSummary(const std::optional<Readout>& r)
{
    if (!r)
        return {};
    std::string s = r->mode + " " + r->clock;
    for (std::size_t i = 0; i < r->vat.size(); ++i)
        s += std::string(" ") + static_cast<char>('A' + i) + "=" + r->vat[i];
    return s;
}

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

// Cuts a text read from the file to `limit` bytes, at a character boundary.
std::string bounded(std::string text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit - 3;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text + "\xE2\x80\xA6"; // "…"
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

std::string OperationName(const std::string& kind)
{
    static const std::pair<const char*, const char*> names[] = {
        {"readout", "Odczyt"},
        {"header", "Nagłówek"},
        {"vat", "Stawki VAT"},
        {"clock", "Zegar"},
        {"daily-report", "Raport dobowy"},
        {"periodic-report", "Raport okresowy"},
        {"test-receipt", "Paragon testowy"},
        {"fiscalization", "Fiskalizacja"},
        {"nip", "NIP"},
        {"file", "Plik"},
        {"frame", "Ramka"},
    };
    for (const auto& [key, name] : names)
        if (kind == key)
            return name;
    return kind;
}

std::string EscapeControls(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](unsigned char b) {
        out += "[x";
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ']';
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F)
                escape(b);
            else
                out += static_cast<char>(b);
            ++i;
            continue;
        }
        // The length of a well-formed sequence starting here, 0 if none.
        std::size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
        if (n == 0 || i + n > text.size())
            n = 0;
        std::uint32_t cp = n == 2 ? b & 0x1Fu : n == 3 ? b & 0x0Fu : b & 0x07u;
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                n = 0;
                break;
            }
            cp = (cp << 6) | (c & 0x3Fu);
        }
        const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF));
        const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
        const bool c1 = n == 2 && cp >= 0x80 && cp <= 0x9F;
        if (n == 0 || overlong || surrogate || c1) {
            // The bytes of a C1 control are escaped both; a stray byte alone.
            const std::size_t bad = n == 2 && c1 ? 2 : 1;
            for (std::size_t k = 0; k < bad; ++k)
                escape(static_cast<unsigned char>(text[i + k]));
            i += bad;
            continue;
        }
        out.append(text, i, n);
        i += n;
    }
    return out;
}

std::string SqliteErrorText(int code)
{
    static const std::pair<int, const char*> texts[] = {
        {SQLITE_PERM, "brak uprawnień do pliku historii"},
        {SQLITE_ABORT, "zapis przerwany"},
        {SQLITE_BUSY, "historia jest zajęta przez inny program"},
        {SQLITE_LOCKED, "historia jest zajęta przez inny program"},
        {SQLITE_NOMEM, "za mało pamięci"},
        {SQLITE_READONLY, "plik historii jest tylko do odczytu"},
        {SQLITE_INTERRUPT, "odczyt przerwany, bo trwał zbyt długo"},
        {SQLITE_IOERR, "błąd odczytu lub zapisu na dysku"},
        {SQLITE_CORRUPT, "plik historii jest uszkodzony"},
        {SQLITE_FULL, "brak miejsca na dysku"},
        {SQLITE_CANTOPEN, "nie można otworzyć pliku historii"},
        {SQLITE_PROTOCOL, "błąd blokady pliku historii"},
        {SQLITE_SCHEMA, "układ historii zmienił się w trakcie"},
        {SQLITE_TOOBIG, "zapis lub odczyt zbyt duży"},
        {SQLITE_CONSTRAINT, "naruszona spójność danych historii"},
        {SQLITE_MISMATCH, "niezgodny typ danych"},
        {SQLITE_MISUSE, "błąd programu w użyciu bazy"},
        {SQLITE_NOLFS, "plik historii jest za duży dla systemu plików"},
        {SQLITE_AUTH, "brak uprawnień"},
        {SQLITE_RANGE, "błąd programu w użyciu bazy"},
        {SQLITE_NOTADB, "plik historii jest uszkodzony albo nie jest bazą danych"},
    };
    const char* text = "błąd bazy danych historii";
    for (const auto& [c, t] : texts)
        if ((code & 0xFF) == c)
            text = t;
    return std::string(text) + " (kod SQLite " + std::to_string(code) + ")";
}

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

bool HistoryStore::ready()
{
    if (m_db == nullptr && !m_pendingPath.empty()) {
        const std::string path = m_pendingPath;
        if (!Open(path) && OnOpenFailure)
            OnOpenFailure();
    }
    return m_db != nullptr;
}

void HistoryStore::fail(const std::string& what)
{
    m_error = what + (m_db ? ": " + SqliteErrorText(sqlite3_extended_errcode(m_db)) : std::string());
    if (m_reported)
        return;
    m_reported = true;
    if (OnFailure)
        OnFailure("Nie udało się zapisać historii serwisowej (" + m_error +
                  "). Praca z drukarką trwa dalej bez zapisu historii.");
}

bool HistoryStore::Enabled()
{
    if (!ready())
        return false;
    bound(kCallTicks);
    Statement q(m_db, "SELECT value FROM settings WHERE key='enabled'");
    return q.step() != SQLITE_ROW || q.text(0) != "0";
}

bool HistoryStore::SetEnabled(bool on)
{
    if (!ready())
        return false;
    bound(kCallTicks);
    Statement q(m_db, "INSERT INTO settings(key, value) VALUES('enabled', ?) "
                      "ON CONFLICT(key) DO UPDATE SET value=excluded.value");
    if (q.bind(1, std::string(on ? "1" : "0")).step() != SQLITE_DONE) {
        fail("zapis ustawienia historii");
        return false;
    }
    return true;
}

std::int64_t HistoryStore::deviceId(const std::string& uniqueNumber)
{
    Statement q(m_db, "SELECT id FROM devices WHERE unique_number=?");
    return q.bind(1, uniqueNumber).step() == SQLITE_ROW ? q.integer(0) : 0;
}

std::int64_t HistoryStore::visitFor(std::int64_t device, const std::string& time, const std::string& port,
                                    int speed)
{
    for (const auto& [d, v] : m_visits)
        if (d == device)
            return v;
    Statement q(
        m_db, "INSERT INTO visits(device_id, started, port, speed, uuid, installation) VALUES(?,?,?,?,?,?)");
    q.bind(1, device).bind(2, time).bind(3, port).bind(4, std::int64_t{speed}).bind(5, NewUuid());
    if (q.bind(6, Installation()).step() != SQLITE_DONE)
        return 0;
    const std::int64_t visit = sqlite3_last_insert_rowid(m_db);
    m_visits.emplace_back(device, visit);
    return visit;
}

std::int64_t HistoryStore::RecordReadout(const Readout& r)
{
    if (!ready() || r.uniqueNumber.empty() || !Enabled())
        return 0;
    bound(kCallTicks);
    Transaction t(m_db, m_batch);
    VisitsKept visits(m_visits);
    if (!t.begun()) {
        fail("zapis odczytu");
        return 0;
    }
    Statement up(m_db, "INSERT INTO devices(unique_number, model, firmware, first_seen, last_seen) "
                       "VALUES(?1, ?2, ?3, ?4, ?4) ON CONFLICT(unique_number) DO UPDATE SET "
                       "model=excluded.model, firmware=excluded.firmware, last_seen=excluded.last_seen");
    if (up.bind(1, r.uniqueNumber).bind(2, r.type).bind(3, r.firmware).bind(4, r.time).step() !=
        SQLITE_DONE) {
        fail("zapis odczytu");
        return 0;
    }
    const std::int64_t device = deviceId(r.uniqueNumber);
    const bool hasVisit = visitFor(device, r.time, r.port, r.speed) != 0;
    Statement ins(m_db,
                  "INSERT INTO readouts(device_id, time, port, speed, type, firmware, mode, unique_number,"
                  " clock, vat_a, vat_b, vat_c, vat_d, vat_e, vat_f, vat_g, uuid, installation)"
                  " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    ins.bind(1, device).bind(2, r.time).bind(3, r.port).bind(4, std::int64_t{r.speed}).bind(5, r.type);
    ins.bind(6, r.firmware).bind(7, r.mode).bind(8, r.uniqueNumber).bind(9, r.clock);
    for (int i = 0; i < 7; ++i)
        ins.bind(10 + i, r.vat[static_cast<std::size_t>(i)]);
    ins.bind(17, NewUuid()).bind(18, Installation());
    if (!hasVisit || ins.step() != SQLITE_DONE) {
        fail("zapis odczytu");
        return 0;
    }
    const std::int64_t id = sqlite3_last_insert_rowid(m_db);
    if (!t.commit()) {
        fail("zapis odczytu");
        return 0;
    }
    visits.keep();
    m_lastDevice = r.uniqueNumber;
    return id;
}

std::int64_t HistoryStore::RecordOperation(const Operation& op)
{
    const std::string number = op.uniqueNumber.empty() ? m_lastDevice : op.uniqueNumber;
    if (!ready() || number.empty() || !Enabled())
        return 0;
    bound(kCallTicks);
    Transaction t(m_db, m_batch);
    VisitsKept visits(m_visits);
    std::int64_t device = t.begun() ? deviceId(number) : 0;
    // A device whose readout was not kept (a history started anew after it)
    // is added with what the operation knows; its next readout fills the rest.
    if (device == 0 && t.begun()) {
        Statement add(m_db, "INSERT INTO devices(unique_number, first_seen, last_seen) VALUES(?1, ?2, ?2)");
        if (add.bind(1, number).bind(2, op.time).step() == SQLITE_DONE)
            device = sqlite3_last_insert_rowid(m_db);
    }
    if (device == 0) {
        fail("zapis operacji");
        return 0;
    }
    const std::int64_t visit = visitFor(device, op.time, op.port, op.speed);
    Statement ins(m_db, "INSERT INTO operations(device_id, visit_id, kind, time, port, speed, result,"
                        " before_readout, after_readout, exchange, detail, uuid, installation)"
                        " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    ins.bind(1, device).bind(2, visit).bind(3, op.kind).bind(4, op.time).bind(5, op.port);
    ins.bind(6, std::int64_t{op.speed}).bind(7, op.result).bindIdOrNull(8, op.beforeReadout);
    std::string lineIds;
    if (!encodeExchange(op.exchange, lineIds)) {
        fail("zapis operacji");
        return 0;
    }
    ins.bindIdOrNull(9, op.afterReadout).blob(10, lineIds).bind(11, op.detail);
    ins.bind(12, NewUuid()).bind(13, Installation());
    if (visit == 0 || ins.step() != SQLITE_DONE) {
        fail("zapis operacji");
        return 0;
    }
    const std::int64_t id = sqlite3_last_insert_rowid(m_db);
    // The count the device list shows, kept with the operation in one transaction.
    Statement count(m_db, "UPDATE devices SET operations=operations+1 WHERE id=?");
    if (count.bind(1, device).step() != SQLITE_DONE) {
        fail("zapis operacji");
        return 0;
    }
    if (!t.commit()) {
        fail("zapis operacji");
        return 0;
    }
    visits.keep();
    return id;
}

bool HistoryStore::encodeExchange(const std::string& exchange, std::string& ids)
{
    Statement find(m_db, "SELECT id, text FROM lines WHERE hash=?");
    Statement add(m_db, "INSERT INTO lines(hash, text) VALUES(?, ?)");
    std::size_t at = 0;
    while (at < exchange.size()) {
        std::size_t end = exchange.find('\n', at);
        const bool ended = end != std::string::npos;
        if (!ended)
            end = exchange.size();
        const std::string line = exchange.substr(at, end - at);
        at = end + 1;
        const std::int64_t hash = lineHash(line);
        std::int64_t id = 0;
        find.reset();
        find.bind(1, hash);
        int rc = SQLITE_ROW;
        while (id == 0 && (rc = find.step()) == SQLITE_ROW)
            if (find.text(1) == line)
                id = find.integer(0);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return false;
        if (id == 0) {
            add.reset();
            add.bind(1, hash).bind(2, line);
            if (add.step() != SQLITE_DONE)
                return false;
            id = sqlite3_last_insert_rowid(m_db);
        }
        putVarint(ids, static_cast<std::uint64_t>(id));
        if (!ended)
            putVarint(ids, 0);
    }
    return true;
}

// Lines are added while both this exchange's bound and the call's `budget`
// hold; a cut exchange ends with a line that says so.
std::string HistoryStore::decodeExchange(const std::string& ids, std::size_t& budget, LineCache* cache)
{
    if (budget == 0)
        return "-- wymiana pominięta: wymiany tego urządzenia przekraczają " +
               std::to_string(kMaxExchangesBytes >> 20) + " MiB\n";
    std::unique_ptr<Statement> get; // prepared at the first line the cache does not hold
    std::string exchange;
    std::size_t at = 0;
    while (at < ids.size()) {
        const std::uint64_t id = takeVarint(ids, at);
        if (id == 0) {
            if (!exchange.empty() && exchange.back() == '\n')
                exchange.pop_back();
            break;
        }
        const auto key = static_cast<std::int64_t>(id & 0x7FFFFFFFFFFFFFFFull);
        const auto hit = cache ? cache->find(key) : LineCache::iterator();
        std::string line;
        if (cache && hit != cache->end()) {
            line = hit->second;
        } else {
            if (!get)
                get = std::make_unique<Statement>(m_db, "SELECT text FROM lines WHERE id=?");
            get->reset();
            get->bind(1, key);
            line = get->step() == SQLITE_ROW ? get->text(0) : std::string();
            if (cache && cache->size() < kLineCacheSize && line.size() <= kMaxFieldBytes)
                cache->emplace(key, line);
        }
        if (exchange.size() + line.size() + 1 > std::min(kMaxExchangeBytes, budget)) {
            // Cut by the call's budget, the exchanges after it are left out.
            const bool byBudget = budget <= kMaxExchangeBytes;
            exchange += "-- wymiana ucięta: dłuższa niż " +
                        std::to_string(std::min(kMaxExchangeBytes, budget) >> 10) + " KiB\n";
            budget = byBudget || exchange.size() >= budget ? 0 : budget - exchange.size();
            return exchange;
        }
        exchange += line;
        exchange += '\n';
    }
    budget -= std::min(budget, exchange.size());
    return exchange;
}

bool HistoryStore::BeginBatch()
{
    if (!ready() || m_batch)
        return false;
    bound(kCallTicks);
    m_batch = exec("BEGIN IMMEDIATE");
    return m_batch;
}

bool HistoryStore::EndBatch()
{
    if (!m_batch)
        return false;
    m_batch = false;
    return exec("COMMIT");
}

namespace {

DeviceRow deviceRow(const Statement& q)
{
    const auto field = [&](int column) { return bounded(q.text(column), HistoryStore::kMaxFieldBytes); };
    return {
        q.integer(0),     field(1), field(2), field(3), field(4), field(5), static_cast<int>(q.integer(6)),
        q.integer(7) != 0};
}

std::size_t sizeOf(const DeviceRow& d)
{
    return sizeof d + d.uniqueNumber.size() + d.model.size() + d.firmware.size() + d.firstSeen.size() +
           d.lastSeen.size();
}

std::size_t sizeOf(const std::optional<Readout>& r)
{
    if (!r)
        return 0;
    std::size_t n = sizeof(Readout) + r->time.size() + r->port.size() + r->type.size() + r->firmware.size() +
                    r->mode.size() + r->uniqueNumber.size() + r->clock.size();
    for (const std::string& v : r->vat)
        n += v.size();
    return n;
}

} // namespace

std::vector<DeviceRow> HistoryStore::Devices()
{
    std::vector<DeviceRow> rows;
    m_readProblem.clear();
    if (!ready())
        return rows;
    bound(kCallTicks);
    Statement q(m_db,
                "SELECT id, unique_number, model, firmware, first_seen, last_seen, operations, from_others"
                " FROM devices ORDER BY last_seen DESC, id DESC");
    std::size_t held = 0;
    int rc = SQLITE_ROW;
    while ((rc = q.step()) == SQLITE_ROW) {
        rows.push_back(deviceRow(q));
        held += sizeOf(rows.back());
        if (held > kMaxReadBytes) {
            m_readProblem = "lista urządzeń przekracza " + std::to_string(kMaxReadBytes >> 20) +
                            " MiB: pokazano pierwsze " + std::to_string(rows.size());
            return rows;
        }
    }
    if (rc != SQLITE_DONE)
        m_readProblem = "odczyt historii przerwany: " + SqliteErrorText(sqlite3_extended_errcode(m_db));
    return rows;
}

std::optional<DeviceRow> HistoryStore::Device(const std::string& uniqueNumber)
{
    m_readProblem.clear();
    if (!ready())
        return std::nullopt;
    bound(kCallTicks);
    Statement q(m_db,
                "SELECT id, unique_number, model, firmware, first_seen, last_seen, operations, from_others"
                " FROM devices WHERE unique_number=?");
    const int rc = q.bind(1, uniqueNumber).step();
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE)
            m_readProblem = "odczyt historii przerwany: " + SqliteErrorText(sqlite3_extended_errcode(m_db));
        return std::nullopt;
    }
    return deviceRow(q);
}

std::optional<Readout> HistoryStore::readout(std::int64_t id)
{
    if (id <= 0)
        return std::nullopt;
    Statement q(m_db, "SELECT time, port, speed, type, firmware, mode, unique_number, clock,"
                      " vat_a, vat_b, vat_c, vat_d, vat_e, vat_f, vat_g FROM readouts WHERE id=?");
    if (q.bind(1, id).step() != SQLITE_ROW)
        return std::nullopt;
    const auto field = [&](int column) { return bounded(q.text(column), kMaxFieldBytes); };
    Readout r;
    r.time = field(0);
    r.port = field(1);
    r.speed = static_cast<int>(q.integer(2));
    r.type = field(3);
    r.firmware = field(4);
    r.mode = field(5);
    r.uniqueNumber = field(6);
    r.clock = field(7);
    for (int i = 0; i < 7; ++i)
        r.vat[static_cast<std::size_t>(i)] = field(8 + i);
    return r;
}

std::vector<OperationRow> HistoryStore::Operations(const std::string& uniqueNumber)
{
    std::vector<OperationRow> rows;
    m_readProblem.clear();
    if (!ready())
        return rows;
    bound(kCallTicks);
    Statement q(m_db, "SELECT o.id, o.visit_id, o.kind, o.time, o.port, o.speed, o.result,"
                      " IFNULL(o.before_readout, 0), IFNULL(o.after_readout, 0), o.exchange, o.detail,"
                      " IFNULL(o.uuid, ''), o.installation"
                      " FROM operations o JOIN devices d ON d.id=o.device_id"
                      " WHERE d.unique_number=? ORDER BY o.id");
    q.bind(1, uniqueNumber);
    // Synchronised: another installation's (it came from the server), or one
    // of ours the server has taken (at or below the pushed position).
    const std::string mine = Installation();
    const std::string server = setting("sync.server");
    const std::int64_t pushed =
        server.empty() ? 0
                       : std::strtoll(setting("sync." + server + ".push.operations").c_str(), nullptr, 10);
    std::vector<std::pair<std::int64_t, std::int64_t>> states;
    std::size_t exchanges = kMaxExchangesBytes;
    std::size_t held = 0;
    int rc = SQLITE_ROW;
    const auto field = [&](int column) { return bounded(q.text(column), kMaxFieldBytes); };
    while ((rc = q.step()) == SQLITE_ROW) {
        OperationRow row;
        row.id = q.integer(0);
        row.visit = q.integer(1);
        row.kind = field(2);
        row.time = field(3);
        row.port = field(4);
        row.speed = static_cast<int>(q.integer(5));
        row.result = field(6);
        states.emplace_back(q.integer(7), q.integer(8));
        row.exchange = decodeExchange(q.text(9), exchanges);
        row.detail = field(10);
        held += sizeof row + row.kind.size() + row.time.size() + row.port.size() + row.result.size() +
                row.detail.size();
        row.uuid = field(11);
        row.installation = field(12);
        row.synced = row.installation != mine || row.id <= pushed;
        rows.push_back(std::move(row));
        if (held > kMaxReadBytes)
            break;
    }
    if (held > kMaxReadBytes)
        m_readProblem = "historia urządzenia przekracza " + std::to_string(kMaxReadBytes >> 20) +
                        " MiB: pokazano pierwsze " + std::to_string(rows.size()) + " operacji";
    else if (rc != SQLITE_DONE)
        m_readProblem = "odczyt historii przerwany: " + SqliteErrorText(sqlite3_extended_errcode(m_db));
    // The operations of a visit share its readout: each is read once.
    std::map<std::int64_t, std::optional<Readout>> read;
    const auto cached = [&](std::int64_t id) {
        const auto it = read.find(id);
        return it != read.end() ? it->second : read.emplace(id, readout(id)).first->second;
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].before = cached(states[i].first);
        rows[i].after = cached(states[i].second);
        held += sizeOf(rows[i].before) + sizeOf(rows[i].after);
        if (held > kMaxReadBytes) {
            rows.resize(i);
            m_readProblem = "historia urządzenia przekracza " + std::to_string(kMaxReadBytes >> 20) +
                            " MiB: pokazano pierwsze " + std::to_string(rows.size()) + " operacji";
            break;
        }
    }
    return rows;
}

std::string HistoryStore::ExportCsv(const std::string& uniqueNumber)
{
    std::string csv = "numer unikatowy,czas,operacja,port,prędkość,wynik,stan przed,stan po,szczegóły\r\n";
    for (const OperationRow& r : Operations(uniqueNumber)) {
        const std::string fields[] = {uniqueNumber,
                                      r.time,
                                      OperationName(r.kind),
                                      r.port,
                                      std::to_string(r.speed),
                                      r.result,
                                      readoutSummary(r.before),
                                      readoutSummary(r.after),
                                      r.detail};
        std::string line;
        for (const std::string& f : fields)
            line += (line.empty() ? "" : ",") + csvField(f);
        csv += line + "\r\n";
    }
    return csv;
}

std::string DefaultHistoryPath()
{
    return settingsWritePath(HistoryStore::kFileName);
}

} // namespace korvel::history
