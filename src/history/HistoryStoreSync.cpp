// The local store's side of the synchronisation: its installation and
// server settings, and the export and import of records by identity.

#include <cstdlib>

#include "history/HistoryStore.h"
#include "history/SqliteStatement.h"

namespace korvel::history {

using sqlite::Statement;
using sqlite::Transaction;

namespace {

// The progress handler's bound of one batch (an export or an import of a
// few thousand records): about ten seconds of work.
constexpr long kBatchTicks = 1000000;

// A JSON array of texts, for json_each.
std::string jsonArray(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        out += '"';
        for (char c : items[i]) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (u < 0x20) {
                static const char kHex[] = "0123456789abcdef";
                out += "\\u00";
                out += kHex[u >> 4];
                out += kHex[u & 0xF];
            } else {
                out += c;
            }
        }
        out += '"';
    }
    return out + "]";
}

// The part of an ExportBound ("visits:readouts:operations") for one kind.
std::int64_t boundOf(const std::string& bound, RecordKind kind)
{
    // For "12:40:7" and a readout the index is 1: the loop steps past one colon, at becomes 3, and
    // strtoll reads 40 and stops at the next colon. A text with too few parts gives 0.
    const int index = kind == RecordKind::Visit ? 0 : kind == RecordKind::Readout ? 1 : 2;
    std::size_t at = 0;
    for (int i = 0; i < index; ++i) {
        at = bound.find(':', at);
        if (at == std::string::npos)
            return 0;
        ++at;
    }
    return std::strtoll(bound.c_str() + at, nullptr, 10);
}

} // namespace

// An empty result may mean a store that is not ready, a missing key or a stored empty value; the
// callers cannot tell these apart from the text alone.
std::string HistoryStore::setting(const std::string& key)
{
    if (!ready())
        return {};
    Statement q(m_db, "SELECT value FROM settings WHERE key=?");
    return q.bind(1, key).step() == SQLITE_ROW ? q.text(0) : std::string();
}

// Inserts the key or overwrites its value in one statement. It neither checks ready() nor sets an
// error text: the callers do both, each with its own message.
bool HistoryStore::putSetting(const std::string& key, const std::string& value)
{
    Statement q(m_db, "INSERT INTO settings(key, value) VALUES(?, ?) "
                      "ON CONFLICT(key) DO UPDATE SET value=excluded.value");
    return q.bind(1, key).bind(2, value).step() == SQLITE_DONE;
}

// An empty answer is not remembered, because an empty m_installation also means "not read yet";
// the next call asks the settings again.
std::string HistoryStore::Installation()
{
    // Read once an open: every record names it.
    if (m_installation.empty())
        m_installation = setting("installation");
    return m_installation;
}

bool HistoryStore::SetInstallation(const std::string& name)
{
    if (!ready() || name.empty())
        return false;
    if (!putSetting("installation", name)) {
        fail("zapis ustawienia historii");
        return false;
    }
    // The cached name changes only after the write has succeeded, so a failed write leaves the
    // cache as it was.
    m_installation = name;
    return true;
}

std::string HistoryStore::Server()
{
    return setting("server");
}

// Unlike the installation name, an empty text is accepted and stored; Server() then answers as it
// does for a store without this setting.
bool HistoryStore::SetServer(const std::string& conninfo)
{
    if (!ready())
        return false;
    if (!putSetting("server", conninfo)) {
        fail("zapis ustawienia historii");
        return false;
    }
    return true;
}

std::string HistoryStore::StoreId()
{
    return setting("store_id");
}

std::vector<std::string> HistoryStore::DeviceNumbers()
{
    std::vector<std::string> numbers;
    if (!ready())
        return numbers;
    Statement q(m_db, "SELECT unique_number FROM devices ORDER BY unique_number");
    while (q.step() == SQLITE_ROW)
        numbers.push_back(q.text(0));
    return numbers;
}

// Gives the highest id of each table, for example "12:40:7", with 0 for an empty table and an
// empty text on failure. boundOf picks its part out by position, so the order visits, readouts,
// operations must stay the same in both.
std::string HistoryStore::ExportBound()
{
    if (!ready())
        return {};
    // One read: the three tables as they stand together.
    Statement q(m_db,
                "SELECT (SELECT IFNULL(MAX(id), 0) FROM visits), (SELECT IFNULL(MAX(id), 0) FROM readouts),"
                " (SELECT IFNULL(MAX(id), 0) FROM operations)");
    if (q.step() != SQLITE_ROW)
        return {};
    return std::to_string(q.integer(0)) + ":" + std::to_string(q.integer(1)) + ":" +
           std::to_string(q.integer(2));
}

// Reads one batch of a kind in id order, starting after query.after. True with an empty list means
// that nothing is left within the filters. The cursor in next is a row id of this store, so it
// means nothing to another one.
bool HistoryStore::ExportRecords(const ExportQuery& query, std::vector<SyncRecord>& records,
                                 std::string& next)
{
    records.clear();
    if (!ready()) {
        m_error = "historia serwisowa nie jest otwarta";
        return false;
    }
    bound(kBatchTicks);
    std::string sql;
    switch (query.kind) {
    case RecordKind::Visit:
        // The column order is a contract with the reading loop below: columns 0 to 3 mean the same
        // for each kind, readouts continue the visit columns from 7 on, and operations have their
        // own order from 4 on.
        sql = "SELECT r.id, r.uuid, r.installation, d.unique_number, r.started, r.port, r.speed"
              " FROM visits r JOIN devices d ON d.id=r.device_id";
        break;
    case RecordKind::Readout:
        sql = "SELECT r.id, r.uuid, r.installation, d.unique_number, r.time, r.port, r.speed, r.type, "
              "r.firmware,"
              " r.mode, r.clock, r.vat_a, r.vat_b, r.vat_c, r.vat_d, r.vat_e, r.vat_f, r.vat_g"
              " FROM readouts r JOIN devices d ON d.id=r.device_id";
        break;
    case RecordKind::Operation:
        // Row ids differ between stores, so the visit and the readouts are exported by uuid. The
        // readouts are left joins because an operation may lack either one, which then goes out as
        // an empty uuid; the visit is an inner join and must exist.
        sql = "SELECT r.id, r.uuid, r.installation, d.unique_number, v.uuid, r.kind, r.time, r.port, r.speed,"
              " r.result, IFNULL(b.uuid, ''), IFNULL(a.uuid, ''), r.exchange, r.detail"
              " FROM operations r JOIN devices d ON d.id=r.device_id JOIN visits v ON v.id=r.visit_id"
              " LEFT JOIN readouts b ON b.id=r.before_readout LEFT JOIN readouts a ON a.id=r.after_readout";
        break;
    }
    // The parameters are numbered so that leaving out a filter does not shift the others: the
    // limit is ?6 in any combination. Each condition that adds a filter here has to match the one
    // guarding its bind below.
    sql += " WHERE r.id > ?1";
    if (!query.bound.empty())
        sql += " AND r.id <= ?2";
    if (!query.onlyInstallation.empty())
        sql += " AND r.installation = ?3";
    if (!query.exceptInstallation.empty())
        sql += " AND r.installation <> ?4";
    if (!query.allDevices)
        sql += " AND d.unique_number IN (SELECT value FROM json_each(?5))";
    // The id order is what makes the last id a usable cursor. With after "100", a limit of 2 and
    // matching ids 103, 110 and 120, the batch holds 103 and 110 and next becomes "110".
    sql += " ORDER BY r.id LIMIT ?6";
    Statement q(m_db, sql.c_str());
    if (!q.ok()) {
        m_error = SqliteErrorText(sqlite3_extended_errcode(m_db));
        return false;
    }
    // An empty cursor parses as 0, which starts the export at the lowest positive id.
    q.bind(1, static_cast<std::int64_t>(std::strtoll(query.after.c_str(), nullptr, 10)));
    if (!query.bound.empty())
        q.bind(2, boundOf(query.bound, query.kind));
    if (!query.onlyInstallation.empty())
        q.bind(3, query.onlyInstallation);
    if (!query.exceptInstallation.empty())
        q.bind(4, query.exceptInstallation);
    // The whole list travels as one parameter, whatever its length. An empty list becomes "[]" and
    // matches no device.
    if (!query.allDevices)
        q.bind(5, jsonArray(query.devices));
    q.bind(6, static_cast<std::int64_t>(query.limit));
    int rc = SQLITE_ROW;
    std::int64_t last = 0;
    while ((rc = q.step()) == SQLITE_ROW) {
        SyncRecord r;
        r.kind = query.kind;
        last = q.integer(0);
        r.uuid = q.text(1);
        r.installation = q.text(2);
        r.uniqueNumber = q.text(3);
        if (query.kind == RecordKind::Operation) {
            r.visitUuid = q.text(4);
            r.operationKind = q.text(5);
            r.time = q.text(6);
            r.port = q.text(7);
            r.speed = static_cast<int>(q.integer(8));
            r.result = q.text(9);
            r.beforeUuid = q.text(10);
            r.afterUuid = q.text(11);
            std::size_t budget = kMaxExchangeBytes; // each exchange whole, as the store keeps it
            r.exchange = decodeExchange(q.text(12), budget, &m_lineCache);
            r.detail = q.text(13);
        } else {
            // Visits and readouts share these three columns; for a visit the time is its start.
            r.time = q.text(4);
            r.port = q.text(5);
            r.speed = static_cast<int>(q.integer(6));
            if (query.kind == RecordKind::Readout) {
                r.type = q.text(7);
                r.firmware = q.text(8);
                r.mode = q.text(9);
                r.clock = q.text(10);
                for (int i = 0; i < 7; ++i)
                    r.vat[static_cast<std::size_t>(i)] = q.text(11 + i);
            }
        }
        records.push_back(std::move(r));
    }
    // On a failed step the rows already read are dropped and next stays untouched, so the caller
    // cannot move its cursor past records it never received.
    if (rc != SQLITE_DONE) {
        m_error = SqliteErrorText(sqlite3_extended_errcode(m_db));
        records.clear();
        return false;
    }
    // An empty batch leaves next as the caller passed it in.
    if (!records.empty())
        next = std::to_string(last);
    return true;
}

// Finds or creates the device of a record and returns its id, or 0 on failure. A new row gets the
// record's time as both first and last sighting and an empty model, which later lets a readout
// fill it in whatever its time. An existing row keeps its values.
std::int64_t HistoryStore::deviceFor(const SyncRecord& r, const std::string& mine)
{
    Statement add(m_db, "INSERT INTO devices(unique_number, model, firmware, first_seen, last_seen)"
                        " VALUES(?1, '', '', ?2, ?2) ON CONFLICT(unique_number) DO NOTHING");
    if (add.bind(1, r.uniqueNumber).bind(2, r.time).step() != SQLITE_DONE)
        return 0;
    const std::int64_t device = deviceId(r.uniqueNumber);
    // A record from another installation marks the device, and nothing here clears the mark. The
    // condition on from_others spares a write when it is already set.
    if (device != 0 && r.installation != mine) {
        Statement mark(m_db, "UPDATE devices SET from_others=1 WHERE id=? AND from_others=0");
        if (mark.bind(1, device).step() != SQLITE_DONE)
            return 0;
    }
    return device;
}

// A table name cannot be a bound parameter, so it is joined into the SQL text: pass literals only,
// as importRecord does. The result 0 stands for an empty or unknown uuid.
std::int64_t HistoryStore::idOf(const char* table, const std::string& uuid)
{
    if (uuid.empty())
        return 0;
    const std::string sql = std::string("SELECT id FROM ") + table + " WHERE uuid=?";
    Statement q(m_db, sql.c_str());
    return q.bind(1, uuid).step() == SQLITE_ROW ? q.integer(0) : 0;
}

// False makes ImportRecords abandon the whole batch, so a record that is merely left out has to
// return true.
bool HistoryStore::importRecord(const SyncRecord& r, const std::string& mine)
{
    if (r.uuid.empty() || r.uniqueNumber.empty())
        return true; // nothing to merge it by: left out
    // A uuid already held ends here, before the device is touched or its operations counter
    // raised, so importing the same record again changes nothing.
    if (idOf(r.kind == RecordKind::Visit     ? "visits"
             : r.kind == RecordKind::Readout ? "readouts"
                                             : "operations",
             r.uuid) != 0)
        return true;
    const std::int64_t device = deviceFor(r, mine);
    if (device == 0)
        return false;
    switch (r.kind) {
    case RecordKind::Visit: {
        Statement ins(m_db, "INSERT INTO visits(device_id, started, port, speed, uuid, installation)"
                            " VALUES(?,?,?,?,?,?)");
        return ins.bind(1, device)
                   .bind(2, r.time)
                   .bind(3, r.port)
                   .bind(4, std::int64_t{r.speed})
                   .bind(5, r.uuid)
                   .bind(6, r.installation)
                   .step() == SQLITE_DONE;
    }
    case RecordKind::Readout: {
        Statement ins(
            m_db, "INSERT INTO readouts(device_id, time, port, speed, type, firmware, mode, unique_number,"
                  " clock, vat_a, vat_b, vat_c, vat_d, vat_e, vat_f, vat_g, uuid, installation)"
                  " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        ins.bind(1, device).bind(2, r.time).bind(3, r.port).bind(4, std::int64_t{r.speed}).bind(5, r.type);
        ins.bind(6, r.firmware).bind(7, r.mode).bind(8, r.uniqueNumber).bind(9, r.clock);
        // The seven values take parameters 10 to 16, between the clock at 9 and the uuid at 17.
        for (int i = 0; i < 7; ++i)
            ins.bind(10 + i, r.vat[static_cast<std::size_t>(i)]);
        ins.bind(17, r.uuid).bind(18, r.installation);
        if (ins.step() != SQLITE_DONE)
            return false;
        // The device merges: the earliest first sighting, the latest last
        // one, model and firmware of the latest readout.
        Statement merge(m_db, "UPDATE devices SET"
                              " model=CASE WHEN ?2 >= last_seen OR model='' THEN ?3 ELSE model END,"
                              " firmware=CASE WHEN ?2 >= last_seen OR model='' THEN ?4 ELSE firmware END,"
                              " first_seen=MIN(first_seen, ?2), last_seen=MAX(last_seen, ?2) WHERE id=?1");
        // Times are compared as texts, so their format must sort chronologically. The test for an
        // empty model covers a device created by a visit at 10:05: a readout of 10:00 is older
        // than last_seen but still supplies model and firmware. Both CASEs see the row as it was
        // before the update, so setting the model does not affect the firmware's test.
        return merge.bind(1, device).bind(2, r.time).bind(3, r.type).bind(4, r.firmware).step() ==
               SQLITE_DONE;
    }
    case RecordKind::Operation: {
        std::int64_t visit = idOf("visits", r.visitUuid);
        if (visit == 0) {
            // The visit never came (a store that lost it): the operation is
            // kept under a visit of the same identity made from it.
            SyncRecord v = r;
            // The copy supplies the time, port, speed and installation of the visit. The recursion
            // goes one level deep, since the Visit case does not call importRecord again.
            v.kind = RecordKind::Visit;
            // An empty uuid needs a new one here: importRecord would skip such a visit and still
            // return true, and no id could be found for the operation.
            v.uuid = r.visitUuid.empty() ? NewUuid() : r.visitUuid;
            if (!importRecord(v, mine))
                return false;
            visit = idOf("visits", v.uuid);
        }
        std::string lineIds;
        if (visit == 0 || !encodeExchange(r.exchange, lineIds))
            return false;
        Statement ins(m_db, "INSERT INTO operations(device_id, visit_id, kind, time, port, speed, result,"
                            " before_readout, after_readout, exchange, detail, uuid, installation)"
                            " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
        ins.bind(1, device).bind(2, visit).bind(3, r.operationKind).bind(4, r.time).bind(5, r.port);
        // The readout uuids turn into this store's row ids, with 0 from idOf for one not held
        // here. A later import skips an operation already stored, so its readouts have to arrive
        // first for the links to be made.
        ins.bind(6, std::int64_t{r.speed}).bind(7, r.result).bindIdOrNull(8, idOf("readouts", r.beforeUuid));
        ins.bindIdOrNull(9, idOf("readouts", r.afterUuid)).blob(10, lineIds).bind(11, r.detail);
        ins.bind(12, r.uuid).bind(13, r.installation);
        if (ins.step() != SQLITE_DONE)
            return false;
        Statement count(m_db, "UPDATE devices SET operations=operations+1 WHERE id=?");
        // Duplicates have returned long before this point, so the counter rises once for each
        // operation inserted.
        return count.bind(1, device).step() == SQLITE_DONE;
    }
    }
    return false;
}

// Either list may be empty; HistorySync passes state alone to save a cursor or a mark.
bool HistoryStore::ImportRecords(const std::vector<SyncRecord>& records,
                                 const std::vector<std::pair<std::string, std::string>>& state)
{
    if (!ready()) {
        m_error = "historia serwisowa nie jest otwarta";
        return false;
    }
    const std::string mine = Installation();
    bound(kBatchTicks);
    Transaction t(m_db, m_batch);
    if (!t.begun()) {
        m_error = "zapis synchronizacji: " + SqliteErrorText(sqlite3_extended_errcode(m_db));
        return false;
    }
    for (const SyncRecord& r : records)
        if (!importRecord(r, mine)) {
            m_error = "zapis rekordów z serwera: " + SqliteErrorText(sqlite3_extended_errcode(m_db));
            return false;
        }
    // The state goes into the same transaction as the records, so a cursor is committed together
    // with the batch it covers. The commit is reached only when each record and each pair has been
    // accepted.
    for (const auto& [key, value] : state)
        if (!putSetting(key, value)) {
            m_error = "zapis stanu synchronizacji: " + SqliteErrorText(sqlite3_extended_errcode(m_db));
            return false;
        }
    if (!t.commit()) {
        m_error = "zapis synchronizacji: " + SqliteErrorText(sqlite3_extended_errcode(m_db));
        return false;
    }
    return true;
}

// The state shares the settings table with "installation", "server" and "store_id", so its keys
// need a prefix of their own. ImportRecords writes it, and an empty answer serves as a cursor at
// the start.
std::string HistoryStore::SyncState(const std::string& key)
{
    return setting(key);
}

std::vector<std::string> HistoryStore::SyncStateKeys(const std::string& prefix)
{
    std::vector<std::string> keys;
    if (!ready())
        return keys;
    // A range rather than LIKE: the prefix may hold '%' or '_'.
    Statement q(m_db, "SELECT key FROM settings WHERE key >= ?1 AND key < ?1 || char(1114111)");
    // The upper end is the prefix followed by U+10FFFF, the highest code point. For the prefix
    // "a_" the key "a_1" lies in the range, while "ab" lies above it.
    q.bind(1, prefix);
    while (q.step() == SQLITE_ROW)
        keys.push_back(q.text(0));
    return keys;
}

} // namespace korvel::history
