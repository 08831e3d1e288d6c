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

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace korvel::history {

// The printer's state as the readout shows it.
struct Readout {
    std::string time; // yyyy-MM-dd HH:mm:ss of the computer
    std::string port;
    int speed = 0;
    std::string type;
    std::string firmware;
    std::string mode;
    std::string uniqueNumber;
    std::string clock;
    std::array<std::string, 7> vat; // A..G as shown
};

// One service operation as it is recorded.
struct Operation {
    std::string kind; // "readout", "header", "vat", "clock", "daily-report", ...
    std::string time; // yyyy-MM-dd HH:mm:ss of the computer
    std::string port;
    int speed = 0;
    std::string result;             // "ok", or what went wrong
    std::string uniqueNumber;       // empty: the device of the latest readout
    std::int64_t beforeReadout = 0; // 0: none; otherwise a RecordReadout result
    std::int64_t afterReadout = 0;
    std::string exchange; // the recorded exchange, one line per frame
    std::string detail;   // e.g. the name of the file sent
};

struct DeviceRow {
    std::int64_t id = 0;
    std::string uniqueNumber;
    std::string model;
    std::string firmware;
    std::string firstSeen;
    std::string lastSeen;
    int operations = 0;
};

struct OperationRow {
    std::int64_t id = 0;
    std::int64_t visit = 0;
    std::string kind;
    std::string time;
    std::string port;
    int speed = 0;
    std::string result;
    std::optional<Readout> before;
    std::optional<Readout> after;
    std::string exchange;
    std::string detail;
};

class HistoryStore {
public:
    static constexpr int kSchemaVersion = 1;
    static constexpr const char* kFileName = "history.sqlite";

    HistoryStore() = default;
    ~HistoryStore();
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
    bool IsOpen() const { return m_db != nullptr; }
    const std::string& LastError() const { return m_error; }
    // The schema version the open database has.
    int SchemaVersion();

    // The switch kept in the database itself (on by default). While it is
    // off nothing is recorded.
    bool Enabled();
    bool SetEnabled(bool on);

    // Records a readout: the device is added or its model, firmware and
    // last-seen time updated, and the first record of a device in this run of
    // the tool opens its visit. Returns the readout's id, 0 when not recorded.
    std::int64_t RecordReadout(const Readout& readout);
    // Records an operation of the device it names (or of the latest readout's
    // device); returns its id, 0 when not recorded.
    std::int64_t RecordOperation(const Operation& operation);

    // Devices with their operation counts, the most recently seen first.
    std::vector<DeviceRow> Devices();
    std::optional<DeviceRow> Device(const std::string& uniqueNumber);
    // A device's operations in the order they were recorded.
    std::vector<OperationRow> Operations(const std::string& uniqueNumber);
    // A device's history as CSV (RFC 4180, UTF-8, CR LF), one operation a row.
    std::string ExportCsv(const std::string& uniqueNumber);

    // Many records in one transaction (an import, the benchmark's fill):
    // the records between the two calls are committed together.
    bool BeginBatch();
    bool EndBatch();

    // Called once, on the first failed write, with a Polish message.
    std::function<void(const std::string&)> OnFailure;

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
    std::string decodeExchange(const std::string& ids);

    sqlite3* m_db = nullptr;
    std::string m_pendingPath; // OpenWhenUsed's path until the first use
    std::string m_error;
    bool m_reported = false;
    bool m_batch = false;
    std::string m_lastDevice;                                    // unique number of the latest readout
    std::vector<std::pair<std::int64_t, std::int64_t>> m_visits; // device id -> visit id, this run
};

// Where the tool keeps its history: history.sqlite in the settings folder.
std::string DefaultHistoryPath();

} // namespace korvel::history
