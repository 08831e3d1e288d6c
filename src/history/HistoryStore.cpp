#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "platform/ProgramFolder.h"

namespace korvel::history {

namespace {

// Lines an export keeps decoded: a printer's answers repeat at every visit.
constexpr std::size_t kLineCacheSize = 200000;

// How long a write waits for another process that holds the database.
constexpr int kBusyTimeoutMs = 250;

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
    // wrote it; records are never changed afterwards. The settings hold the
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
    "CREATE UNIQUE INDEX operations_by_uuid ON operations(uuid);"
    "CREATE TRIGGER visits_unchanged BEFORE UPDATE ON visits BEGIN SELECT RAISE(ABORT, 'record kept as "
    "written'); END;"
    "CREATE TRIGGER readouts_unchanged BEFORE UPDATE ON readouts"
    " BEGIN SELECT RAISE(ABORT, 'record kept as written'); END;"
    "CREATE TRIGGER operations_unchanged BEFORE UPDATE ON operations"
    " BEGIN SELECT RAISE(ABORT, 'record kept as written'); END;",
};
constexpr int kMigrationCount = static_cast<int>(sizeof(kMigrations) / sizeof(kMigrations[0]));
static_assert(kMigrationCount == HistoryStore::kSchemaVersion);

// One prepared statement, finalised however the caller leaves.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    Statement& bind(int index, const std::string& text)
    {
        if (m_stmt)
            sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& blob(int index, const std::string& bytes)
    {
        if (m_stmt)
            sqlite3_bind_blob(m_stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    void reset()
    {
        if (m_stmt) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        }
    }
    Statement& bind(int index, std::int64_t value)
    {
        if (m_stmt)
            sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    Statement& bindIdOrNull(int index, std::int64_t id)
    {
        if (m_stmt) {
            if (id > 0)
                sqlite3_bind_int64(m_stmt, index, id);
            else
                sqlite3_bind_null(m_stmt, index);
        }
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }
    std::string text(int column) const
    {
        const unsigned char* t = sqlite3_column_text(m_stmt, column);
        const int n = sqlite3_column_bytes(m_stmt, column);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)) : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed.
// Inside a batch (BeginBatch) it is the batch's transaction that counts.
class Transaction {
public:
    explicit Transaction(sqlite3* db, bool inBatch = false) : m_db(db), m_inBatch(inBatch)
    {
        m_open = m_inBatch || sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction()
    {
        if (m_open && !m_inBatch)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool begun() const { return m_open; }
    bool commit()
    {
        if (m_inBatch)
            return true;
        if (!m_open)
            return false;
        const bool ok = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        m_open = !ok;
        return ok;
    }

private:
    sqlite3* m_db;
    bool m_inBatch;
    bool m_open = false;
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

std::string csvField(const std::string& s)
{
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
    m_visits.clear();
    m_lastDevice.clear();
}

bool HistoryStore::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    m_error = message ? message : sqlite3_errmsg(m_db);
    sqlite3_free(message);
    return false;
}

bool HistoryStore::Open(const std::string& path)
{
    Close();
    m_error.clear();
    m_reported = false;
    if (sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        m_error = m_db ? sqlite3_errmsg(m_db) : "cannot open";
        Close();
        return false;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // WAL keeps the database whole when the program is killed mid-write; a
    // read-only folder leaves the journal mode as it was and reads still work.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
    if (!migrate()) {
        Close();
        return false;
    }
    return true;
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

int HistoryStore::SchemaVersion()
{
    if (!ready())
        return 0;
    Statement q(m_db, "SELECT version FROM schema_version");
    return q.step() == SQLITE_ROW ? static_cast<int>(q.integer(0)) : 0;
}

bool HistoryStore::migrate()
{
    if (!exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))
        return false;
    int version = 0;
    {
        Statement q(m_db, "SELECT version FROM schema_version");
        if (!q.ok()) {
            m_error = sqlite3_errmsg(m_db);
            return false;
        }
        if (q.step() == SQLITE_ROW)
            version = static_cast<int>(q.integer(0));
    }
    if (version > kSchemaVersion) {
        m_error = "the history database is newer than this program";
        return false;
    }
    while (version < kSchemaVersion) {
        Transaction t(m_db, m_batch);
        // Version 2 names the installation and the store before its records take the name.
        if (t.begun() && version + 1 == 2) {
            Statement name(m_db, "INSERT OR IGNORE INTO settings(key, value) VALUES('installation', ?)");
            Statement id(m_db, "INSERT OR IGNORE INTO settings(key, value) VALUES('store_id', ?)");
            if (name.bind(1, DefaultInstallationName()).step() != SQLITE_DONE ||
                id.bind(1, NewUuid()).step() != SQLITE_DONE) {
                m_error = sqlite3_errmsg(m_db);
                return false;
            }
        }
        if (!t.begun() || !exec(kMigrations[version])) {
            if (m_error.empty())
                m_error = sqlite3_errmsg(m_db);
            return false;
        }
        ++version;
        Statement del(m_db, "DELETE FROM schema_version");
        Statement ins(m_db, "INSERT INTO schema_version(version) VALUES(?)");
        if (del.step() != SQLITE_DONE || ins.bind(1, std::int64_t{version}).step() != SQLITE_DONE ||
            !t.commit()) {
            m_error = sqlite3_errmsg(m_db);
            return false;
        }
    }
    return true;
}

void HistoryStore::fail(const std::string& what)
{
    m_error = what + (m_db ? std::string(": ") + sqlite3_errmsg(m_db) : std::string());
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
    Statement q(m_db, "SELECT value FROM settings WHERE key='enabled'");
    return q.step() != SQLITE_ROW || q.text(0) != "0";
}

bool HistoryStore::SetEnabled(bool on)
{
    if (!ready())
        return false;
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
    Transaction t(m_db, m_batch);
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
    m_lastDevice = r.uniqueNumber;
    return id;
}

std::int64_t HistoryStore::RecordOperation(const Operation& op)
{
    const std::string number = op.uniqueNumber.empty() ? m_lastDevice : op.uniqueNumber;
    if (!ready() || number.empty() || !Enabled())
        return 0;
    Transaction t(m_db, m_batch);
    const std::int64_t device = t.begun() ? deviceId(number) : 0;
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

std::string HistoryStore::decodeExchange(const std::string& ids, LineCache* cache)
{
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
        const auto key = static_cast<std::int64_t>(id);
        if (cache) {
            const auto hit = cache->find(key);
            if (hit != cache->end()) {
                exchange += hit->second;
                exchange += '\n';
                continue;
            }
        }
        if (!get)
            get = std::make_unique<Statement>(m_db, "SELECT text FROM lines WHERE id=?");
        get->reset();
        get->bind(1, key);
        const std::string line = get->step() == SQLITE_ROW ? get->text(0) : std::string();
        if (cache && cache->size() < kLineCacheSize)
            cache->emplace(key, line);
        exchange += line;
        exchange += '\n';
    }
    return exchange;
}

bool HistoryStore::BeginBatch()
{
    if (!ready() || m_batch)
        return false;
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

std::vector<DeviceRow> HistoryStore::Devices()
{
    std::vector<DeviceRow> rows;
    if (!ready())
        return rows;
    Statement q(m_db,
                "SELECT id, unique_number, model, firmware, first_seen, last_seen, operations, from_others"
                " FROM devices ORDER BY last_seen DESC, id DESC");
    while (q.step() == SQLITE_ROW)
        rows.push_back({q.integer(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5),
                        static_cast<int>(q.integer(6)), q.integer(7) != 0});
    return rows;
}

std::optional<DeviceRow> HistoryStore::Device(const std::string& uniqueNumber)
{
    if (!ready())
        return std::nullopt;
    Statement q(m_db,
                "SELECT id, unique_number, model, firmware, first_seen, last_seen, operations, from_others"
                " FROM devices WHERE unique_number=?");
    if (q.bind(1, uniqueNumber).step() != SQLITE_ROW)
        return std::nullopt;
    return DeviceRow{q.integer(0),
                     q.text(1),
                     q.text(2),
                     q.text(3),
                     q.text(4),
                     q.text(5),
                     static_cast<int>(q.integer(6)),
                     q.integer(7) != 0};
}

std::optional<Readout> HistoryStore::readout(std::int64_t id)
{
    if (id <= 0)
        return std::nullopt;
    Statement q(m_db, "SELECT time, port, speed, type, firmware, mode, unique_number, clock,"
                      " vat_a, vat_b, vat_c, vat_d, vat_e, vat_f, vat_g FROM readouts WHERE id=?");
    if (q.bind(1, id).step() != SQLITE_ROW)
        return std::nullopt;
    Readout r;
    r.time = q.text(0);
    r.port = q.text(1);
    r.speed = static_cast<int>(q.integer(2));
    r.type = q.text(3);
    r.firmware = q.text(4);
    r.mode = q.text(5);
    r.uniqueNumber = q.text(6);
    r.clock = q.text(7);
    for (int i = 0; i < 7; ++i)
        r.vat[static_cast<std::size_t>(i)] = q.text(8 + i);
    return r;
}

std::vector<OperationRow> HistoryStore::Operations(const std::string& uniqueNumber)
{
    std::vector<OperationRow> rows;
    if (!ready())
        return rows;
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
    while (q.step() == SQLITE_ROW) {
        OperationRow row;
        row.id = q.integer(0);
        row.visit = q.integer(1);
        row.kind = q.text(2);
        row.time = q.text(3);
        row.port = q.text(4);
        row.speed = static_cast<int>(q.integer(5));
        row.result = q.text(6);
        states.emplace_back(q.integer(7), q.integer(8));
        row.exchange = decodeExchange(q.text(9));
        row.detail = q.text(10);
        row.uuid = q.text(11);
        row.installation = q.text(12);
        row.synced = row.installation != mine || row.id <= pushed;
        rows.push_back(std::move(row));
    }
    // The operations of a visit share its readout: each is read once.
    std::map<std::int64_t, std::optional<Readout>> read;
    const auto cached = [&](std::int64_t id) {
        const auto it = read.find(id);
        return it != read.end() ? it->second : read.emplace(id, readout(id)).first->second;
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].before = cached(states[i].first);
        rows[i].after = cached(states[i].second);
    }
    return rows;
}

std::string HistoryStore::ExportCsv(const std::string& uniqueNumber)
{
    std::string csv = "numer unikatowy,czas,operacja,port,prędkość,wynik,stan przed,stan po,szczegóły\r\n";
    for (const OperationRow& r : Operations(uniqueNumber)) {
        const std::string fields[] = {uniqueNumber,
                                      r.time,
                                      r.kind,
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
    return joinPath(settingsFolder(), HistoryStore::kFileName);
}

} // namespace korvel::history
