/*
 * Keeps the history on a PostgreSQL server through libpq, both as one side of a sync and as a
 * store that can be written and listed directly. Open has to succeed first: it connects, checks
 * the schema version and reads the server's identity, while Close drops the connection together
 * with the caches tied to it. Inserts all go through ImportRecords; RecordReadout and
 * RecordOperation each build a single SyncRecord and send it as a batch of one. A sync reads with
 * ExportBound and then ExportRecords, whose positions are txid:seq pairs. Server errors are turned
 * into Polish texts by PgMessage and left in m_error.
 */
#include "history/PgHistoryStore.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <map>

namespace korvel::history {

namespace {

// A connection string without a time limit would wait for the system's own
// TCP time-out (minutes) on an unreachable server.
constexpr const char* kConnectTimeoutSeconds = "10";

// One result, cleared however the caller leaves.
class Result {
public:
    // Takes ownership of the result. Null is accepted, because PQclear ignores it and the
    // accessors that may meet it test for it.
    explicit Result(PGresult* r) : m_r(r) {}
    ~Result() { PQclear(m_r); }
    // A copy would clear the same PGresult twice. Functions can still return a Result by value,
    // since the returned temporary is built in place.
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    bool ok() const
    {
        // PQresultStatus reports a fatal error for null, so calling it before the null test does
        // no harm. PGRES_COPY_IN counts as success because the server is then waiting for data.
        const ExecStatusType s = PQresultStatus(m_r);
        return m_r && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_COPY_IN);
    }
    int rows() const { return m_r ? PQntuples(m_r) : 0; }
    // The row must exist, so callers check rows() first. An SQL NULL reads as an empty string; use
    // null() where the difference matters.
    std::string text(int row, int column) const
    {
        return std::string(PQgetvalue(m_r, row, column),
                           static_cast<std::size_t>(PQgetlength(m_r, row, column)));
    }
    bool null(int row, int column) const { return PQgetisnull(m_r, row, column) != 0; }
    // Results are requested in text form, so numbers arrive as decimal digits. An SQL NULL gives
    // 0.
    std::int64_t integer(int row, int column) const
    {
        return std::strtoll(PQgetvalue(m_r, row, column), nullptr, 10);
    }
    // Empty when the error arose in libpq itself, such as a lost connection, and not in the
    // server; PgMessage then has only the message text to go by.
    std::string sqlState() const
    {
        const char* s = m_r ? PQresultErrorField(m_r, PG_DIAG_SQLSTATE) : nullptr;
        return s ? s : "";
    }
    // Lends the pointer only; this object still clears it.
    PGresult* get() const { return m_r; }

private:
    PGresult* m_r;
};

// Parameters travel apart from the SQL and need no quoting. No types are given, so the server
// infers them, and the SQL casts where text would be wrong, as in $1::uuid. The pointers in values
// refer to params, which outlives the call because PQexecParams waits for the answer.
Result run(PGconn* conn, const std::string& sql, const std::vector<std::string>& params = {})
{
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& p : params)
        values.push_back(p.c_str());
    return Result(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0));
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// A libpq connection string, a URI, or a bare service name.
std::string conninfoOf(const std::string& where)
{
    // An equals sign marks a key=value string and a leading "postgres" marks a URI. What remains
    // is a service name: historia becomes service=historia.
    if (where.find('=') != std::string::npos || where.rfind("postgres", 0) == 0)
        return where;
    return "service=" + where;
}

// The text form of COPY: tab between columns, \N for no value.
void copyField(std::string& out, const std::string& value)
{
    // Escapes character by character, so the added backslashes are not escaped again. A value that
    // really is \N goes out as \\N and is not mistaken for a missing one.
    for (char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// The fields must follow the column order of the staging table, because the COPY commands name no
// columns. A null pointer means SQL NULL, while an empty string stays an empty string: "a", null,
// "" gives a, tab, \N, tab, newline.
void copyRow(std::string& out, std::initializer_list<const std::string*> fields)
{
    bool first = true;
    for (const std::string* f : fields) {
        if (!first)
            out += '\t';
        first = false;
        if (f == nullptr)
            out += "\\N";
        else
            copyField(out, *f);
    }
    out += '\n';
}

// A PostgreSQL array literal of texts.
std::string textArray(const std::vector<std::string>& items)
{
    // Each item is quoted, so a comma, an empty text or the word NULL stays an ordinary element.
    // An empty list gives {}, which matches no row in the ANY test.
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ',';
        out += '"';
        for (char c : items[i]) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// A table name cannot be a query parameter, so it is pasted into the SQL; it comes only from these
// fixed strings.
const char* tableOf(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Visit:
        return "visits";
    case RecordKind::Readout:
        return "readouts";
    default:
        return "operations";
    }
}

// recordFrom reads these columns by position, so the two must change together. The first five are
// common to the three kinds, and ExportRecords takes seq from column 0 and txid from column 1 for
// its cursor.
const char* columnsOf(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Visit:
        return "seq, txid::text, uuid::text, installation, unique_number, started, port, speed";
    case RecordKind::Readout:
        return "seq, txid::text, uuid::text, installation, unique_number, time, port, speed, type, firmware,"
               " mode, clock, vat_a, vat_b, vat_c, vat_d, vat_e, vat_f, vat_g";
    default:
        return "seq, txid::text, uuid::text, installation, unique_number, visit_uuid::text, kind, time, port,"
               " speed, result, before_readout::text, after_readout::text, exchange, detail";
    }
}

// A cursor is "txid:seq".
bool splitCursor(const std::string& cursor, std::string& txid, std::string& seq)
{
    // 812:40 splits into 812 and 40. Only the shape is checked here; parts that are not numbers
    // are refused by the casts in the query.
    const std::size_t colon = cursor.find(':');
    if (colon == std::string::npos)
        return false;
    txid = cursor.substr(0, colon);
    seq = cursor.substr(colon + 1);
    return !txid.empty() && !seq.empty();
}

// The first five columns are read alike for each kind; from column 5 on the layout depends on
// kind, as listed in columnsOf.
SyncRecord recordFrom(const Result& r, int row, RecordKind kind)
{
    SyncRecord rec;
    rec.kind = kind;
    rec.uuid = r.text(row, 2);
    rec.installation = r.text(row, 3);
    rec.uniqueNumber = r.text(row, 4);
    if (kind == RecordKind::Visit) {
        rec.time = r.text(row, 5);
        rec.port = r.text(row, 6);
        rec.speed = static_cast<int>(r.integer(row, 7));
    } else if (kind == RecordKind::Readout) {
        rec.time = r.text(row, 5);
        rec.port = r.text(row, 6);
        rec.speed = static_cast<int>(r.integer(row, 7));
        rec.type = r.text(row, 8);
        rec.firmware = r.text(row, 9);
        rec.mode = r.text(row, 10);
        rec.clock = r.text(row, 11);
        // vat_a is column 12, so the seven rates fill columns 12 to 18.
        for (int i = 0; i < 7; ++i)
            rec.vat[static_cast<std::size_t>(i)] = r.text(row, 12 + i);
    } else {
        rec.visitUuid = r.text(row, 5);
        rec.operationKind = r.text(row, 6);
        rec.time = r.text(row, 7);
        rec.port = r.text(row, 8);
        rec.speed = static_cast<int>(r.integer(row, 9));
        rec.result = r.text(row, 10);
        // A missing readout becomes an empty uuid. ImportRecords does the reverse and writes an
        // empty uuid as NULL, so the value survives a transfer in both directions.
        rec.beforeUuid = r.null(row, 11) ? std::string() : r.text(row, 11);
        rec.afterUuid = r.null(row, 12) ? std::string() : r.text(row, 12);
        rec.exchange = r.text(row, 13);
        rec.detail = r.text(row, 14);
    }
    return rec;
}

// libpq prints notices to stderr by default. Dropping them keeps out the "already exists,
// skipping" notice that CREATE TEMP TABLE IF NOT EXISTS can raise on a repeated batch.
void quietNotices(void*, const char*) {}

} // namespace

const char* const kPasswordInConninfo =
    "Napis połączenia z serwerem historii zawiera hasło, a program nie przechowuje haseł: usuń je i zapisz "
    "w pliku ~/.pgpass (albo w pliku, który wskazuje PGPASSFILE).";

// libpq does the parsing, so key=value strings and URIs are both understood. PQconninfoParse fills
// in no defaults, hence only a password written in the string itself counts, not one from the
// environment or a password file.
bool ConninfoHasPassword(const std::string& where)
{
    const std::string conninfo = conninfoOf(where);
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr);
    if (options == nullptr)
        return false; // not a connection string: Open says why
    bool found = false;
    // The option array ends with an entry whose keyword is null. An empty password value is
    // treated as none.
    for (const PQconninfoOption* o = options; o->keyword; ++o)
        if (std::string(o->keyword) == "password" && o->val && *o->val)
            found = true;
    PQconninfoFree(options);
    return found;
}

// The first matching test wins, so the order matters. Newer libpq versions begin connection errors
// with "connection to server", even when the cause is a wrong password; that phrase is therefore
// tested last, after the specific causes. While connecting there is no SQLSTATE, so the text
// decides and no code is added. The raw message is not passed on to the user.
std::string PgMessage(const std::string& m, const std::string& state)
{
    const std::string code = state.empty() ? std::string() : " (kod " + state + ")";
    if (state == "42501" || contains(m, "row-level security") || contains(m, "permission denied"))
        return "Serwer historii odmówił: ten użytkownik może tylko dopisywać rekordy własnej instalacji "
               "i je czytać" +
               code + ".";
    if (state == "28P01" || contains(m, "password authentication failed"))
        return "Serwer historii odrzucił hasło użytkownika (sprawdź plik ~/.pgpass albo PGPASSFILE)" + code +
               ".";
    if (contains(m, "no password supplied") || contains(m, "fe_sendauth"))
        return "Serwer historii wymaga hasła, a nie ma go w pliku ~/.pgpass ani w pliku PGPASSFILE.";
    if (state == "28000" || contains(m, "no pg_hba.conf entry") || contains(m, "does not exist"))
        return "Serwer historii nie przyjął tego użytkownika albo tej bazy danych" + code + ".";
    if (state == "3D000")
        return "Na serwerze historii nie ma takiej bazy danych" + code + ".";
    if (contains(m, "SSL") || contains(m, "certificate"))
        return "Nie udało się nawiązać bezpiecznego połączenia z serwerem historii (certyfikat serwera albo "
               "ustawienie sslmode).";
    if (contains(m, "invalid connection option") || contains(m, "missing \"=\"") ||
        contains(m, "invalid URI") || contains(m, "definition of service"))
        return "Błędny opis połączenia z serwerem historii (napis połączenia albo nazwa usługi).";
    // rfind with position 0 is a prefix test: 08 is the class of connection exceptions, and 57P
    // covers shutdown codes such as 57P01. "connection to server" together with "lost" has to be
    // caught here, before the broader test below reads it as a server that cannot be reached.
    if (state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0 ||
        contains(m, "server closed the connection") || contains(m, "terminating connection") ||
        contains(m, "no connection to the server") ||
        (contains(m, "connection to server") && contains(m, "lost")))
        return "Połączenie z serwerem historii zostało przerwane" + code + ".";
    if (contains(m, "could not connect") || contains(m, "Connection refused") ||
        contains(m, "No such file") || contains(m, "could not translate host name") ||
        contains(m, "timeout") || contains(m, "timed out") || contains(m, "connection to server"))
        return "Nie można połączyć się z serwerem historii (serwer nie odpowiada albo jego adres jest "
               "błędny).";
    return "Serwer historii zgłosił błąd" + (code.empty() ? std::string(" (bez kodu)") : code) + ".";
}

PgHistoryStore::~PgHistoryStore()
{
    Close();
}

// Can be called repeatedly. The caches go with the connection because their seq numbers and visits
// belong to one server. m_error is left alone, since Open sets it before calling Close on its
// failure paths.
void PgHistoryStore::Close()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_version = 0;
    m_visits.clear();
    m_readouts.clear();
    m_lastDevice.clear();
}

// Drops an earlier connection, then checks step by step; a failed step sets m_error and leaves the
// store closed. m_version is set only after the checks, so it stays 0 after a failure.
bool PgHistoryStore::Open(const std::string& where, const std::string& installation)
{
    Close();
    m_error.clear();
    m_installation = installation;
    // Checked before connecting, so a string holding a password is not used even once.
    if (ConninfoHasPassword(where)) {
        m_error = kPasswordInConninfo;
        return false;
    }
    const std::string conninfo = conninfoOf(where);
    // A network that goes away mid-sync is noticed (TCP keepalives) rather
    // than waited on for ever; the connection string may set its own.
    const char* keys[] = {"connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "application_name", "dbname",          nullptr};
    // Values pair with keys by position, and both arrays end with null. dbname comes last so that
    // settings inside conninfo override the defaults before it. With these defaults a silent
    // connection is given up after about 30 + 3 * 10 = 60 seconds.
    const char* values[] = {kConnectTimeoutSeconds, "1",    "30", "10", "3", "korvel-serwis",
                            conninfo.c_str(),       nullptr};
    // The final 1 makes libpq expand dbname as a connection string; without it the whole text
    // would be taken for the name of a database.
    m_conn = PQconnectdbParams(keys, values, 1);
    // A failed attempt still returns an object, which holds the message, so the text must be read
    // before Close frees it. Null means that memory ran out.
    if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK) {
        const std::string message = m_conn ? PQerrorMessage(m_conn) : "out of memory";
        m_error = PgMessage(message, {});
        Close();
        return false;
    }
    PQsetNoticeProcessor(m_conn, &quietNotices, nullptr);
    // The first query also shows whether the schema exists and this user may read it.
    Result version = run(m_conn, "SELECT max(version) FROM korvel_history.schema_version");
    if (!version.ok()) {
        // These codes mean a missing table, a missing schema and a missing privilege. They are
        // handled here because PgMessage would explain 42501 as a refused write, which misleads at
        // this point.
        const std::string state = version.sqlState();
        m_error =
            state == "42P01" || state == "3F000" || state == "42501"
                ? "Na tym serwerze nie ma historii serwisowej albo ten użytkownik nie ma do niej dostępu "
                  "(administrator uruchamia scripts/history-server-init)."
                : PgMessage(PQerrorMessage(m_conn), state);
        Close();
        return false;
    }
    // max over an empty table still returns one row, holding NULL; that counts as version 0.
    const int v = version.rows() == 1 && !version.null(0, 0) ? static_cast<int>(version.integer(0, 0)) : 0;
    // The version must be equal: a newer schema is refused just like an older one, since the
    // column lists here fit one layout.
    if (v != kSchemaVersion) {
        m_error = "Serwer historii ma schemat w wersji " + std::to_string(v) +
                  ", której ten program nie zna (zna wersję " + std::to_string(kSchemaVersion) +
                  "); synchronizacja nie została wykonana.";
        Close();
        return false;
    }
    Result id = run(m_conn, "SELECT value FROM korvel_history.meta WHERE key='store_id'");
    if (!id.ok() || id.rows() != 1) {
        m_error = "Serwer historii nie podaje swojej tożsamości (tabela meta); schemat jest niekompletny.";
        Close();
        return false;
    }
    m_storeId = id.text(0, 0);
    m_version = v;
    command("SET client_min_messages = warning");
    // A batch waits for a lock on the server at most this long, then fails
    // (and the next sync repeats it) rather than hanging the sync.
    command("SET statement_timeout = '120s'");
    return true;
}

// Uses PQexec because it accepts several statements in one string, as kStage needs; PQexecParams
// takes only one. The connection must be open. On failure the reason is left in m_error.
bool PgHistoryStore::command(const char* sql)
{
    Result r(PQexec(m_conn, sql));
    if (r.ok())
        return true;
    m_error = PgMessage(PQerrorMessage(m_conn), r.sqlState());
    return false;
}

// Without a connection, or when the query fails, the list is empty.
std::vector<std::string> PgHistoryStore::DeviceNumbers()
{
    std::vector<std::string> numbers;
    if (!m_conn)
        return numbers;
    Result r = run(m_conn, "SELECT unique_number FROM korvel_history.devices ORDER BY unique_number");
    for (int i = 0; i < r.rows(); ++i)
        numbers.push_back(r.text(i, 0));
    return numbers;
}

std::string PgHistoryStore::ExportBound()
{
    if (!m_conn)
        return {};
    // Every transaction below the snapshot's xmin has ended: rows read up to
    // it are complete, and a later insert always lands above it.
    Result r = run(m_conn, "SELECT pg_snapshot_xmin(pg_current_snapshot())::text");
    if (!r.ok() || r.rows() != 1) {
        m_error = PgMessage(PQerrorMessage(m_conn), r.sqlState());
        return {};
    }
    // With an xmin of 900 the bound is 900:0. A row at 899:57 is inside it, while one at 900:58
    // lies above and waits for a later sync.
    return r.text(0, 0) + ":0";
}

// Reads one page of records and sets next to the position of its last row, to be passed as
// query.after for the following page. When the page is empty next is left untouched, so the caller
// keeps its position. On failure records is empty.
bool PgHistoryStore::ExportRecords(const ExportQuery& query, std::vector<SyncRecord>& records,
                                   std::string& next)
{
    records.clear();
    if (!m_conn) {
        m_error = "Brak połączenia z serwerem historii.";
        return false;
    }
    std::string sql = std::string("SELECT ") + columnsOf(query.kind) + " FROM korvel_history." +
                      tableOf(query.kind) + " WHERE true";
    std::vector<std::string> params;
    // Adds the value and returns its placeholder in one step: the first call gives $1, the second
    // $2. Each placeholder therefore fits its value even if the calls within one expression run in
    // another order.
    const auto param = [&](const std::string& value) {
        params.push_back(value);
        return "$" + std::to_string(params.size());
    };
    std::string txid, seq;
    if (!query.after.empty()) {
        if (!splitCursor(query.after, txid, seq)) {
            m_error = "Uszkodzony stan synchronizacji.";
            return false;
        }
        // Pairs compare by txid first and then by seq: after 812:40 both 812:41 and 813:5 follow.
        // The strict comparison keeps the last row of the previous page out. The casts make it
        // numeric; as text, 99 would rank above 100.
        sql += " AND (txid, seq) > (" + param(txid) + "::xid8, " + param(seq) + "::bigint)";
    }
    if (!query.bound.empty()) {
        if (!splitCursor(query.bound, txid, seq)) {
            m_error = "Uszkodzony stan synchronizacji.";
            return false;
        }
        // The upper end is inclusive, and an empty bound leaves the page open at the top.
        sql += " AND (txid, seq) <= (" + param(txid) + "::xid8, " + param(seq) + "::bigint)";
    }
    if (!query.onlyInstallation.empty())
        sql += " AND installation = " + param(query.onlyInstallation);
    if (!query.exceptInstallation.empty())
        sql += " AND installation <> " + param(query.exceptInstallation);
    // With allDevices false an empty device list selects nothing, rather than everything.
    if (!query.allDevices)
        sql += " AND unique_number = ANY(" + param(textArray(query.devices)) + "::text[])";
    // The order must be the same pair the cursor compares. With another order, LIMIT could cut off
    // rows that lie before the new cursor, and later pages would skip them.
    sql += " ORDER BY txid, seq LIMIT " + std::to_string(query.limit);
    Result r = run(m_conn, sql, params);
    if (!r.ok()) {
        m_error = PgMessage(PQerrorMessage(m_conn), r.sqlState());
        return false;
    }
    records.reserve(static_cast<std::size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i)
        records.push_back(recordFrom(r, i, query.kind));
    if (r.rows() > 0)
        next = r.text(r.rows() - 1, 1) + ":" + r.text(r.rows() - 1, 0);
    return true;
}

// Adds a batch in a single transaction, so either the whole batch is stored or nothing of it. The
// rows are sorted by kind into COPY text, copied into staging tables and inserted from there.
// Records whose uuid is already present are passed over and do not count as errors. The unnamed
// second argument is ignored.
bool PgHistoryStore::ImportRecords(const std::vector<SyncRecord>& records,
                                   const std::vector<std::pair<std::string, std::string>>&)
{
    if (!m_conn) {
        m_error = "Brak połączenia z serwerem historii.";
        return false;
    }
    if (records.empty())
        return true;
    // Staging tables of this session take the batch by COPY; one INSERT a
    // table then adds what the server lacks, checked by the row policies.
    static const char* const kStage =
        "CREATE TEMP TABLE IF NOT EXISTS korvel_stage_visits (uuid text, installation text,"
        " unique_number text, started text, port text, speed integer) ON COMMIT DELETE ROWS;"
        "CREATE TEMP TABLE IF NOT EXISTS korvel_stage_readouts (uuid text, installation text,"
        " unique_number text, time text, port text, speed integer, type text, firmware text, mode text,"
        " clock text, vat_a text, vat_b text, vat_c text, vat_d text, vat_e text, vat_f text, vat_g text)"
        " ON COMMIT DELETE ROWS;"
        "CREATE TEMP TABLE IF NOT EXISTS korvel_stage_operations (uuid text, installation text,"
        " unique_number text, visit_uuid text, kind text, time text, port text, speed integer, result text,"
        " before_readout text, after_readout text, exchange text, detail text) ON COMMIT DELETE ROWS";
    // Indexed like kCopy and data: 0 visits, 1 readouts, 2 operations. The staging tables hold
    // uuids as text, so the cast here rejects a malformed one and fails the batch. seq and txid
    // are not listed, because the server's tables supply them.
    static const char* const kInsert[] = {
        "INSERT INTO korvel_history.visits (uuid, installation, unique_number, started, port, speed)"
        " SELECT uuid::uuid, installation, unique_number, started, port, speed FROM korvel_stage_visits"
        " ON CONFLICT (uuid) DO NOTHING",
        "INSERT INTO korvel_history.readouts (uuid, installation, unique_number, time, port, speed, type,"
        " firmware, mode, clock, vat_a, vat_b, vat_c, vat_d, vat_e, vat_f, vat_g)"
        " SELECT uuid::uuid, installation, unique_number, time, port, speed, type, firmware, mode, clock,"
        " vat_a, vat_b, vat_c, vat_d, vat_e, vat_f, vat_g FROM korvel_stage_readouts"
        " ON CONFLICT (uuid) DO NOTHING",
        "INSERT INTO korvel_history.operations (uuid, installation, unique_number, visit_uuid, kind, time,"
        " port, speed, result, before_readout, after_readout, exchange, detail)"
        " SELECT uuid::uuid, installation, unique_number, visit_uuid::uuid, kind, time, port, speed, result,"
        " before_readout::uuid, after_readout::uuid, exchange, detail FROM korvel_stage_operations"
        " ON CONFLICT (uuid) DO NOTHING",
    };
    // Without column lists COPY expects the column order of kStage, which the copyRow calls below
    // must follow.
    static const char* const kCopy[] = {
        "COPY korvel_stage_visits FROM STDIN",
        "COPY korvel_stage_readouts FROM STDIN",
        "COPY korvel_stage_operations FROM STDIN",
    };
    // The text is built before BEGIN, so the transaction lasts no longer than the sending. The
    // kinds may come mixed; each kind keeps its order within its own buffer.
    std::string data[3];
    for (const SyncRecord& r : records) {
        const std::string speed = std::to_string(r.speed);
        switch (r.kind) {
        case RecordKind::Visit:
            copyRow(data[0], {&r.uuid, &r.installation, &r.uniqueNumber, &r.time, &r.port, &speed});
            break;
        case RecordKind::Readout:
            copyRow(data[1], {&r.uuid, &r.installation, &r.uniqueNumber, &r.time, &r.port, &speed, &r.type,
                              &r.firmware, &r.mode, &r.clock, &r.vat[0], &r.vat[1], &r.vat[2], &r.vat[3],
                              &r.vat[4], &r.vat[5], &r.vat[6]});
            break;
        case RecordKind::Operation:
            copyRow(data[2],
                    {&r.uuid, &r.installation, &r.uniqueNumber, &r.visitUuid, &r.operationKind, &r.time,
                     &r.port, &speed, &r.result, r.beforeUuid.empty() ? nullptr : &r.beforeUuid,
                     r.afterUuid.empty() ? nullptr : &r.afterUuid, &r.exchange, &r.detail});
            break;
        }
    }
    if (!command("BEGIN"))
        return false;
    // Keeps the first error, because a ROLLBACK that fails would overwrite m_error through
    // command. On a lost connection there is nothing to send: the server undoes the open
    // transaction itself. Returns false so that callers can return its result directly.
    const auto abort = [&] {
        const std::string error = m_error;
        if (PQstatus(m_conn) == CONNECTION_OK)
            command("ROLLBACK");
        m_error = error;
        return false;
    };
    // The tables last for the session and are emptied at each commit, so a batch starts with empty
    // ones. If the transaction that created them is rolled back they vanish, and the next batch
    // creates them again.
    if (!command(kStage))
        return abort();
    // Parents first: visits, then readouts, then the operations naming them.
    for (int t = 0; t < 3; ++t) {
        if (data[t].empty())
            continue;
        Result copy(PQexec(m_conn, kCopy[t]));
        // ok() would be too loose here: data may be sent only once the server has entered COPY
        // mode.
        if (PQresultStatus(copy.get()) != PGRES_COPY_IN) {
            m_error = PgMessage(PQerrorMessage(m_conn), copy.sqlState());
            return abort();
        }
        // A null message in PQputCopyEnd ends the copy normally; a text there would make the
        // server abort it.
        if (PQputCopyData(m_conn, data[t].data(), static_cast<int>(data[t].size())) != 1 ||
            PQputCopyEnd(m_conn, nullptr) != 1) {
            m_error = PgMessage(PQerrorMessage(m_conn), {});
            return abort();
        }
        bool copied = true;
        std::string state;
        // The outcome of the COPY arrives only after its end has been sent, so a malformed row is
        // reported here and not while sending. PQgetResult must be called until it returns null,
        // which ends the command.
        while (PGresult* end = PQgetResult(m_conn)) {
            Result e(end);
            if (PQresultStatus(end) != PGRES_COMMAND_OK) {
                copied = false;
                state = e.sqlState();
            }
        }
        if (!copied) {
            m_error = PgMessage(PQerrorMessage(m_conn), state);
            return abort();
        }
        if (!command(kInsert[t]))
            return abort();
    }
    // If the connection breaks during COMMIT, the client cannot tell whether the batch was stored.
    // Sending it again is harmless, because ON CONFLICT skips the uuids already there.
    if (!command("COMMIT"))
        return abort();
    return true;
}

// Returns the device's visit for this connection and creates it on first use. Later calls reuse it
// whatever time, port and speed they pass, so the visit keeps the values of the first record. An
// empty string means that it could not be stored.
std::string PgHistoryStore::visitFor(const std::string& uniqueNumber, const std::string& time,
                                     const std::string& port, int speed)
{
    const auto it = m_visits.find(uniqueNumber);
    if (it != m_visits.end())
        return it->second;
    SyncRecord visit;
    visit.kind = RecordKind::Visit;
    visit.uuid = NewUuid();
    visit.installation = m_installation;
    visit.uniqueNumber = uniqueNumber;
    visit.time = time;
    visit.port = port;
    visit.speed = speed;
    if (!ImportRecords({visit}, {}))
        return {};
    // Remembered only once the server has committed it; after a failure the next call tries again
    // with a new uuid.
    m_visits[uniqueNumber] = visit.uuid;
    return visit.uuid;
}

// Stores the visit, if needed, and then the readout in separate transactions, so a visit can
// remain without its readout. Returns the server's seq, or 0 on failure.
std::int64_t PgHistoryStore::RecordReadout(const Readout& r)
{
    if (!m_conn || r.uniqueNumber.empty())
        return 0;
    // Only success matters here: a readout row has no visit column, but its visit has to exist
    // first.
    if (visitFor(r.uniqueNumber, r.time, r.port, r.speed).empty())
        return 0;
    SyncRecord rec;
    rec.kind = RecordKind::Readout;
    rec.uuid = NewUuid();
    rec.installation = m_installation;
    rec.uniqueNumber = r.uniqueNumber;
    rec.time = r.time;
    rec.port = r.port;
    rec.speed = r.speed;
    rec.type = r.type;
    rec.firmware = r.firmware;
    rec.mode = r.mode;
    rec.clock = r.clock;
    rec.vat = r.vat;
    if (!ImportRecords({rec}, {}))
        return 0;
    // The insert goes through the staging table and returns no number, so the new row is looked up
    // by its uuid.
    Result id = run(m_conn, "SELECT seq FROM korvel_history.readouts WHERE uuid = $1::uuid", {rec.uuid});
    if (!id.ok() || id.rows() != 1)
        return 0;
    // Lets a following operation that carries no device number be assigned to the device read
    // last.
    m_lastDevice = r.uniqueNumber;
    // Callers refer to readouts by seq, while operations on the server refer to them by uuid; this
    // map translates for RecordOperation.
    m_readouts[id.integer(0, 0)] = rec.uuid;
    return id.integer(0, 0);
}

// An operation without a number belongs to the device of the last successful readout. If there was
// none since Open, nothing is stored and 0 is returned.
std::int64_t PgHistoryStore::RecordOperation(const Operation& op)
{
    const std::string number = op.uniqueNumber.empty() ? m_lastDevice : op.uniqueNumber;
    if (!m_conn || number.empty())
        return 0;
    SyncRecord rec;
    rec.kind = RecordKind::Operation;
    rec.visitUuid = visitFor(number, op.time, op.port, op.speed);
    if (rec.visitUuid.empty())
        return 0;
    // Only readouts recorded over this connection are known. Another seq gives an empty uuid,
    // which ImportRecords stores as NULL, so the operation is kept without that link.
    const auto uuidOf = [&](std::int64_t seq) -> std::string {
        const auto it = m_readouts.find(seq);
        return it == m_readouts.end() ? std::string() : it->second;
    };
    rec.uuid = NewUuid();
    rec.installation = m_installation;
    rec.uniqueNumber = number;
    rec.operationKind = op.kind;
    rec.time = op.time;
    rec.port = op.port;
    rec.speed = op.speed;
    rec.result = op.result;
    rec.beforeUuid = uuidOf(op.beforeReadout);
    rec.afterUuid = uuidOf(op.afterReadout);
    rec.exchange = op.exchange;
    rec.detail = op.detail;
    if (!ImportRecords({rec}, {}))
        return 0;
    Result id = run(m_conn, "SELECT seq FROM korvel_history.operations WHERE uuid = $1::uuid", {rec.uuid});
    return id.ok() && id.rows() == 1 ? id.integer(0, 0) : 0;
}

namespace {

// The last column asks whether the device has records from elsewhere: with $1 = A, installations
// {A} gives false and {A,B} gives true. $1 is taken by the own installation, so further conditions
// start at $2.
constexpr const char* kDeviceColumns =
    "SELECT unique_number, model, firmware, first_seen, last_seen, operations,"
    " NOT (installations <@ ARRAY[$1::text]) FROM korvel_history.devices";

// The id is just the position in this result, counted from 1, and changes with the order of the
// list; uniqueNumber is what identifies the device.
DeviceRow deviceFrom(const Result& r, int i)
{
    DeviceRow d;
    d.id = i + 1;
    d.uniqueNumber = r.text(i, 0);
    d.model = r.text(i, 1);
    d.firmware = r.text(i, 2);
    d.firstSeen = r.text(i, 3);
    d.lastSeen = r.text(i, 4);
    d.operations = static_cast<int>(r.integer(i, 5));
    // In text form PostgreSQL sends booleans as t and f.
    d.fromOthers = r.text(i, 6) == "t";
    return d;
}

} // namespace

// The latest seen device comes first. The unique number settles ties, so devices with equal times
// keep a fixed order.
std::vector<DeviceRow> PgHistoryStore::Devices()
{
    std::vector<DeviceRow> rows;
    if (!m_conn)
        return rows;
    Result r = run(m_conn, std::string(kDeviceColumns) + " ORDER BY last_seen DESC, unique_number DESC",
                   {m_installation});
    rows.reserve(static_cast<std::size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i)
        rows.push_back(deviceFrom(r, i));
    return rows;
}

// An unknown number and a failed query both give no value.
std::optional<DeviceRow> PgHistoryStore::Device(const std::string& uniqueNumber)
{
    if (!m_conn)
        return std::nullopt;
    Result r = run(m_conn, std::string(kDeviceColumns) + " WHERE unique_number = $2",
                   {m_installation, uniqueNumber});
    if (r.rows() != 1)
        return std::nullopt;
    return deviceFrom(r, 0);
}

// Runs two queries and joins them in memory: the device's readouts are loaded once into a map by
// uuid, then each operation picks its states before and after from it. This avoids a query for
// each operation.
std::vector<OperationRow> PgHistoryStore::Operations(const std::string& uniqueNumber)
{
    std::vector<OperationRow> rows;
    if (!m_conn)
        return rows;
    std::map<std::string, Readout> readouts;
    {
        // The inner block frees this result before the second query runs; the map holds its own
        // copies.
        Result r = run(m_conn,
                       "SELECT uuid::text, time, port, speed, type, firmware, mode, unique_number, clock,"
                       " vat_a, vat_b, vat_c, vat_d, vat_e, vat_f, vat_g FROM korvel_history.readouts"
                       " WHERE unique_number = $1",
                       {uniqueNumber});
        for (int i = 0; i < r.rows(); ++i) {
            Readout o;
            o.time = r.text(i, 1);
            o.port = r.text(i, 2);
            o.speed = static_cast<int>(r.integer(i, 3));
            o.type = r.text(i, 4);
            o.firmware = r.text(i, 5);
            o.mode = r.text(i, 6);
            o.uniqueNumber = r.text(i, 7);
            o.clock = r.text(i, 8);
            for (int v = 0; v < 7; ++v)
                o.vat[static_cast<std::size_t>(v)] = r.text(i, 9 + v);
            readouts.emplace(r.text(i, 0), std::move(o));
        }
    }
    // The LEFT JOIN keeps an operation whose visit is not found and gives it visit 0. Missing
    // readouts come as empty strings, which match no key in the map. Rows follow seq, the order in
    // which the server numbered them.
    Result r = run(m_conn,
                   "SELECT o.seq, coalesce(v.seq, 0), o.kind, o.time, o.port, o.speed, o.result,"
                   " coalesce(o.before_readout::text, ''), coalesce(o.after_readout::text, ''), o.exchange,"
                   " o.detail, o.uuid::text, o.installation FROM korvel_history.operations o"
                   " LEFT JOIN korvel_history.visits v ON v.uuid = o.visit_uuid"
                   " WHERE o.unique_number = $1 ORDER BY o.seq",
                   {uniqueNumber});
    // Copies the readout, because two operations may share one: the state after the first can be
    // the state before the next.
    const auto state = [&](const std::string& uuid) -> std::optional<Readout> {
        const auto it = readouts.find(uuid);
        return it == readouts.end() ? std::nullopt : std::optional<Readout>(it->second);
    };
    rows.reserve(static_cast<std::size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i) {
        OperationRow row;
        row.id = r.integer(i, 0);
        row.visit = r.integer(i, 1);
        row.kind = r.text(i, 2);
        row.time = r.text(i, 3);
        row.port = r.text(i, 4);
        row.speed = static_cast<int>(r.integer(i, 5));
        row.result = r.text(i, 6);
        row.before = state(r.text(i, 7));
        row.after = state(r.text(i, 8));
        row.exchange = r.text(i, 9);
        row.detail = r.text(i, 10);
        row.uuid = r.text(i, 11);
        row.installation = r.text(i, 12);
        // A row read from the server is there by definition, so no query is needed to tell.
        row.synced = true;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace korvel::history
