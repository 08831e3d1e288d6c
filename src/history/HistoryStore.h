#pragma once
// The service history: every printer the tool has read, keyed by its unique
// number, with each readout and each service operation (time, port, speed,
// result, the readout before it and, where the operation ends with one, the
// readout after it, and the frames exchanged). Kept in an SQLite database
// (WAL mode, a schema version table, migrations from the first version on).
//
// The file is outside input: it is opened defensively (no views, triggers or
// unsafe schema functions, tight limits, every query bounded), checked
// (quick_check) and compared with the schema of its version before anything
// is written or its journal mode is changed, and every size decoded from it
// is bounded. A file that is damaged, of a newer program or not the tool's
// own is refused and left as it was.
//
// Writes are transactions. A write that fails (full disk, a database locked
// by another process, a read-only folder) is reported once through OnFailure
// and never stops the service operation that asked for it: the recording
// calls then return 0 and the tool goes on.

#include <cstddef>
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

// Why the last Open failed.
enum class OpenFailure {
    None,
    CannotOpen, // the file cannot be opened or read (LastError says why)
    Damaged,    // SQLite reports damage: nothing is written, SetAsideDamaged starts anew
    Newer,      // the schema of a newer program
    Foreign,    // not a history of this program (other tables, views, triggers, columns)
};

class HistoryStore final : public HistoryStorage {
public:
    static constexpr int kSchemaVersion = 2;
    static constexpr const char* kFileName = "history.sqlite";
    // Bounds on what one read decodes from the file: one operation's exchange
    // (longer ones end with a line saying they were cut), the exchanges of
    // one Operations call together (the later ones are left out with a line
    // saying so), any other text field, and everything else one read holds
    // (the rows after it are not read; ReadProblem says so).
    static constexpr std::size_t kMaxExchangeBytes = std::size_t{16} << 20;
    static constexpr std::size_t kMaxExchangesBytes = std::size_t{128} << 20;
    static constexpr std::size_t kMaxFieldBytes = 4096;
    static constexpr std::size_t kMaxReadBytes = std::size_t{256} << 20;

    HistoryStore() = default;
    ~HistoryStore() override;
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Opens (creating when missing), checks and migrates the database; false
    // with LastError() (Polish) and LastOpenFailure() when it cannot be
    // opened, is damaged, newer or not a history of this program. An open
    // that meets another tool creating or migrating the same file waits and
    // tries again.
    bool Open(const std::string& path);
    OpenFailure LastOpenFailure() const { return m_openFailure; }
    bool IsDamaged() const { return m_openFailure == OpenFailure::Damaged; }
    // After an Open that found the file damaged: renames it (with its journal
    // files) beside itself, "history-uszkodzona-YYYYMMDD-HHMMSS.sqlite", never
    // over another file, and opens a new history in its place. Returns the
    // name the damaged file now has (empty when it was not damaged or could
    // not be renamed, with LastError).
    std::string SetAsideDamaged();
    // Remembers `path` and opens it (as Open does) at the first call that
    // reads or writes the history; when that open fails, OnOpenFailure is
    // called once and the calls go on as with a closed history.
    void OpenWhenUsed(const std::string& path);
    std::function<void()> OnOpenFailure;
    void Close();
    bool IsOpen() const override { return m_db != nullptr; }
    const std::string& LastError() const override { return m_error; }
    // What the last Devices, Device or Operations call could not read whole
    // (a bound reached, a read error), in Polish; empty when it read all.
    const std::string& ReadProblem() const { return m_readProblem; }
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

    // The progress handler's count, reset at each call of the store.
    struct Progress {
        long ticks = 0;
        long limit = 0;
    };

private:
    // Progress ticks one call of the store may take (about a second of work).
    static constexpr long kCallTicks = 100000;
    enum class Step { Done, Busy, Failed };
    // Opens the database OpenWhenUsed named, if not yet; true when it is open.
    bool ready();
    bool exec(const char* sql);
    // One attempt of Open: open, harden, check, migrate.
    Step openOnce(const std::string& path);
    Step refuse(OpenFailure why, const std::string& text);
    Step sqliteFailure(int rc);
    // Reads the file's version (0: new) and compares its schema with the one
    // this program makes for that version; refuses a newer or foreign file.
    Step checkVersionAndSchema(int& version);
    // Runs the migrations from the stored version on, inside BEGIN IMMEDIATE.
    Step migrate();
    void bound(long ticks);
    void fail(const std::string& what);
    std::int64_t deviceId(const std::string& uniqueNumber);
    std::int64_t visitFor(std::int64_t device, const std::string& time, const std::string& port, int speed);
    std::optional<Readout> readout(std::int64_t id);
    bool encodeExchange(const std::string& exchange, std::string& ids);
    using LineCache = std::unordered_map<std::int64_t, std::string>;
    // `cache` (exports) keeps decoded lines for the next calls.
    std::string decodeExchange(const std::string& ids, std::size_t& budget, LineCache* cache = nullptr);
    std::string setting(const std::string& key);
    bool putSetting(const std::string& key, const std::string& value);
    std::int64_t deviceFor(const SyncRecord& record, const std::string& mine);
    std::int64_t idOf(const char* table, const std::string& uuid);
    bool importRecord(const SyncRecord& record, const std::string& mine);

    sqlite3* m_db = nullptr;
    std::string m_pendingPath; // OpenWhenUsed's path until the first use
    std::string m_path;        // the path of the last Open
    std::string m_error;
    std::string m_readProblem;
    OpenFailure m_openFailure = OpenFailure::None;
    Progress m_progress;
    bool m_reported = false;
    bool m_batch = false;
    LineCache m_lineCache;      // lines decoded by exports (lines are never changed)
    std::string m_installation; // the installation setting, once read
    std::string m_lastDevice;   // unique number of the latest readout
    std::vector<std::pair<std::int64_t, std::int64_t>> m_visits; // device id -> visit id, this run
};

// Where the tool keeps its history: history.sqlite in the settings folder.
std::string DefaultHistoryPath();
// The installation name a new history starts with: user@host.
std::string DefaultInstallationName();

// The Polish name of a recorded operation kind, as the window shows it
// ("header" -> "Nagłówek"); an unknown kind as it is.
std::string OperationName(const std::string& kind);

// A text from the history made safe for a terminal or a text file: valid
// UTF-8 is kept, control bytes (C0 including TAB, CR and LF, DEL, the C1
// controls) and bytes that are not UTF-8 become "[xHH]", as the exchange
// lines show them.
std::string EscapeControls(const std::string& text);

// A Polish sentence for an SQLite result code, with the code for support:
// "brak miejsca na dysku (kod SQLite 13)".
std::string SqliteErrorText(int code);

} // namespace korvel::history
