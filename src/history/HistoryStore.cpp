/*
 * Writes readouts and operations to the SQLite history and reads them back for display. A record
 * method opens the database if needed, checks the enabled setting, then finds or adds the device,
 * takes this run's visit from m_visits, inserts its row and commits. Failed writes go through
 * fail(), while the device and operation reads leave their problem in m_readProblem. An exchange
 * is stored as a list of ids into a shared table of lines, which encodeExchange() builds and
 * decodeExchange() expands within a byte budget.
 */
#include "history/HistoryStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "history/SqliteStatement.h"
#include "platform/Clock.h"
#include "platform/ProgramFolder.h"

namespace korvel::history {

using sqlite::Statement;
using sqlite::Transaction;

namespace {

// Lines an export keeps decoded: a printer's answers repeat at every visit.
constexpr std::size_t kLineCacheSize = 200000;

// The visits this run opened, as they were before a record: a record whose
// transaction is rolled back takes its new visit with it, so the run must
// not go on naming that visit (a later record would point at a visit that
// does not exist, or at another tool's visit of the same id).
class VisitsKept {
public:
    // Noting the length is enough: visitFor() only appends, so cutting the list back to it removes
    // just what the failed record added.
    explicit VisitsKept(std::vector<std::pair<std::int64_t, std::int64_t>>& visits)
        : m_visits(visits), m_size(visits.size())
    {
    }
    // Runs on every early return of a record method, so no failure path has to undo the visit
    // itself.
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
    // The hash is stored with the line and looked up by later runs, so changing it would hide the
    // lines already kept and store them a second time.
    std::uint64_t h = 14695981039346656037ull; // FNV-1a
    for (char ch : line) {
        // Without the cast a byte from 0x80 up could be sign-extended where char is signed, and
        // the same line would hash differently on another platform.
        h ^= static_cast<unsigned char>(ch);
        h *= 1099511628211ull;
    }
    // SQLite integers are signed; the cast keeps all 64 bits, so a negative hash is normal.
    return static_cast<std::int64_t>(h);
}

// Seven bits per byte, lowest first, with the top bit set while more follow. 300 becomes 0xAC
// 0x02: its low seven bits 0x2C plus the 0x80 mark, then 300 >> 7 = 2. Ids below 128 take one
// byte.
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
    // At most ten bytes are read (shifts 0 to 63). A blob that ends inside a number, or a longer
    // run of marked bytes, falls out of the loop and gives 0, which the decoder takes as the end.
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

// Cuts a text read from the file to `limit` bytes, at a character boundary.
std::string bounded(std::string text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    // Leaves room for the three bytes of the ellipsis, so the result never exceeds the limit; the
    // limit itself must be at least 3.
    std::size_t end = limit - 3;
    // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back to where that
    // character starts. With a limit of 10 the cut starts at 7; if byte 7 continues a character
    // begun at 6, six bytes stay and the result has nine.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text + "\xE2\x80\xA6"; // "…"
}

} // namespace

// Opens the database on first use. With neither an open database nor a pending path it just
// returns false, so callers must test the result before touching m_db.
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
    // The code is that of the connection's latest call, so fail() has to be called before any
    // other SQLite call replaces it.
    m_error = what + (m_db ? ": " + SqliteErrorText(sqlite3_extended_errcode(m_db)) : std::string());
    if (m_reported)
        return;
    // Set before the callback and even when none is installed. Later failures still update m_error
    // but are not announced while the flag stands.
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
    // Only a stored "0" turns recording off: a missing row, as well as a failed read, counts as
    // enabled.
    return q.step() != SQLITE_ROW || q.text(0) != "0";
}

bool HistoryStore::SetEnabled(bool on)
{
    if (!ready())
        return false;
    bound(kCallTicks);
    // The first call inserts the row and later ones overwrite it, so the key keeps a single value.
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

// Gives the visit this run already has for the device, or inserts one; 0 means the insert failed.
// Time, port and speed matter only for a new visit, so a later change of port does not start
// another. It must run inside the caller's transaction, with a VisitsKept guarding the list.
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
    // On a known device first_seen is left out of the update and so keeps its original value,
    // while model, firmware and last_seen follow this readout.
    Statement up(m_db, "INSERT INTO devices(unique_number, model, firmware, first_seen, last_seen) "
                       "VALUES(?1, ?2, ?3, ?4, ?4) ON CONFLICT(unique_number) DO UPDATE SET "
                       "model=excluded.model, firmware=excluded.firmware, last_seen=excluded.last_seen");
    if (up.bind(1, r.uniqueNumber).bind(2, r.type).bind(3, r.firmware).bind(4, r.time).step() !=
        SQLITE_DONE) {
        fail("zapis odczytu");
        return 0;
    }
    // The id is looked up because the upsert may have updated an existing row, and then the last
    // inserted rowid would not be this device's.
    const std::int64_t device = deviceId(r.uniqueNumber);
    const bool hasVisit = visitFor(device, r.time, r.port, r.speed) != 0;
    Statement ins(m_db,
                  "INSERT INTO readouts(device_id, time, port, speed, type, firmware, mode, unique_number,"
                  " clock, vat_a, vat_b, vat_c, vat_d, vat_e, vat_f, vat_g, uuid, installation)"
                  " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    ins.bind(1, device).bind(2, r.time).bind(3, r.port).bind(4, std::int64_t{r.speed}).bind(5, r.type);
    ins.bind(6, r.firmware).bind(7, r.mode).bind(8, r.uniqueNumber).bind(9, r.clock);
    // The seven rates fill parameters 10 to 16, between the clock at 9 and the identity at 17.
    for (int i = 0; i < 7; ++i)
        ins.bind(10 + i, r.vat[static_cast<std::size_t>(i)]);
    ins.bind(17, NewUuid()).bind(18, Installation());
    // Without a visit the readout is not inserted at all; the early return leaves the visit list
    // to its guard.
    if (!hasVisit || ins.step() != SQLITE_DONE) {
        fail("zapis odczytu");
        return 0;
    }
    const std::int64_t id = sqlite3_last_insert_rowid(m_db);
    if (!t.commit()) {
        fail("zapis odczytu");
        return 0;
    }
    // Only after the commit: from here on later records may name the visit.
    visits.keep();
    m_lastDevice = r.uniqueNumber;
    return id;
}

std::int64_t HistoryStore::RecordOperation(const Operation& op)
{
    // An operation without a number goes to the device of the last readout this store recorded; if
    // there is none either, nothing is written and 0 comes back without an error.
    const std::string number = op.uniqueNumber.empty() ? m_lastDevice : op.uniqueNumber;
    if (!ready() || number.empty() || !Enabled())
        return 0;
    bound(kCallTicks);
    Transaction t(m_db, m_batch);
    VisitsKept visits(m_visits);
    // A transaction that did not begin also gives 0 here, skips the insert below and ends in the
    // one failure check on device.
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
    // Runs before the operation's own insert and in the same transaction, so an operation is never
    // committed without the lines it refers to.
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
    // Read straight after the operation's insert, since encodeExchange() may have inserted lines
    // before it and each of those moved the last rowid.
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

// Appends one id per line, reusing the row of a line already stored. If "a" has id 5 and "b" id 9,
// "a\nb\n" gives 5, 9, while "a\nb" gives 5, 9, 0, so the missing last newline can be restored. An
// empty exchange gives no ids.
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
        // Different lines can share a hash, so the text decides; the search goes on through all
        // rows of that hash until one is equal.
        while (id == 0 && (rc = find.step()) == SQLITE_ROW)
            if (find.text(1) == line)
                id = find.integer(0);
        // The search ends with a row when the line was found and with done when it was not; any
        // other code is an error and must not lead to inserting a duplicate.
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
    // The budget was used up by earlier exchanges, so this one is replaced by a note and none of
    // its lines is read.
    if (budget == 0)
        return "-- wymiana pominięta: wymiany tego urządzenia przekraczają " +
               std::to_string(kMaxExchangesBytes >> 20) + " MiB\n";
    std::unique_ptr<Statement> get; // prepared at the first line the cache does not hold
    std::string exchange;
    std::size_t at = 0;
    while (at < ids.size()) {
        const std::uint64_t id = takeVarint(ids, at);
        // Every line was added with a newline, so the end mark takes the last one off again.
        // Damaged data also ends here, keeping the lines decoded so far.
        if (id == 0) {
            if (!exchange.empty() && exchange.back() == '\n')
                exchange.pop_back();
            break;
        }
        // Clears the top bit, so that even a damaged id becomes a non-negative key.
        const auto key = static_cast<std::int64_t>(id & 0x7FFFFFFFFFFFFFFFull);
        const auto hit = cache ? cache->find(key) : LineCache::iterator();
        std::string line;
        // Without a cache the iterator is only a placeholder; testing the pointer first keeps it
        // from being used.
        if (cache && hit != cache->end()) {
            line = hit->second;
        } else {
            if (!get)
                get = std::make_unique<Statement>(m_db, "SELECT text FROM lines WHERE id=?");
            get->reset();
            get->bind(1, key);
            // An id with no row becomes an empty line, so the lines around it keep their order.
            line = get->step() == SQLITE_ROW ? get->text(0) : std::string();
            // Nothing is evicted: once the cache is full, further lines are read from the database
            // each time. Overlong lines stay out because the count alone would not limit memory.
            if (cache && cache->size() < kLineCacheSize && line.size() <= kMaxFieldBytes)
                cache->emplace(key, line);
        }
        // The 1 is the newline. With a bound of 100 bytes per exchange and 250 left, 95 bytes plus
        // a line of 10 would make 106, so the exchange is cut and the rest of the 250 remains for
        // the next. With only 80 left the budget itself is the limit and drops to 0.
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
    // The budget is unsigned; taking the smaller value keeps it from wrapping round to a huge
    // number.
    budget -= std::min(budget, exchange.size());
    return exchange;
}

bool HistoryStore::BeginBatch()
{
    if (!ready() || m_batch)
        return false;
    bound(kCallTicks);
    // IMMEDIATE takes the write lock at the start, so another writer is met here and not at the
    // first record of the batch.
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

// The columns are read by position, so both device queries must select the same eight in this
// order.
DeviceRow deviceRow(const Statement& q)
{
    const auto field = [&](int column) { return bounded(q.text(column), HistoryStore::kMaxFieldBytes); };
    return {
        q.integer(0),     field(1), field(2), field(3), field(4), field(5), static_cast<int>(q.integer(6)),
        q.integer(7) != 0};
}

// An estimate of what the row holds in memory, the struct plus its texts, used to stop a read that
// grows too large.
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

// The newest device comes first. An empty list with no m_readProblem means that there are no
// devices or that the database is not open.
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
        // Checked after the row was added, so the row that crosses the limit is still returned and
        // counted in the message.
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
    // An unknown device and a failed read both give nullopt; only the failure sets m_readProblem.
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE)
            m_readProblem = "odczyt historii przerwany: " + SqliteErrorText(sqlite3_extended_errcode(m_db));
        return std::nullopt;
    }
    return deviceRow(q);
}

// Gives nullopt for id 0, which stands for no readout, as well as for a row that is missing or
// cannot be read.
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
    // An own operation counts as synchronised up to and including this id: with 120 stored, 120 is
    // and 121 is not. With no server, or a value that is not a number, the position is 0.
    const std::int64_t pushed =
        server.empty() ? 0
                       : std::strtoll(setting("sync." + server + ".push.operations").c_str(), nullptr, 10);
    // The before and after ids of each row, at the same index as in rows; the readouts are fetched
    // after the main query has been stepped through.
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
        // The exchange is left out of this sum because decodeExchange() limits it through its own
        // budget.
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
    // Remembers empty results too, so a missing readout is looked up only once.
    const auto cached = [&](std::int64_t id) {
        const auto it = read.find(id);
        return it != read.end() ? it->second : read.emplace(id, readout(id)).first->second;
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].before = cached(states[i].first);
        rows[i].after = cached(states[i].second);
        // Each row gets its own copy, so a readout shared by several rows counts once for every
        // place that holds it.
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

std::string DefaultHistoryPath()
{
    return settingsWritePath(HistoryStore::kFileName);
}

} // namespace korvel::history
