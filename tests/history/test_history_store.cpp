/*
 * Runs the service history store against a real SQLite file and judges it by what can be read
 * back: a second store on the same path, the CSV export, or a raw sqlite3 connection. The store
 * tests share a fixture that gives each its own folder and path. Most open a store, record a
 * readout so that a device exists, record operations, then query by device number. Calls that
 * record return an id above 0 on success and 0 when nothing was stored. The last two tests check
 * the text helpers without any store.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "history/HistoryStore.h"

namespace {

using korvel::history::HistoryStore;
using korvel::history::Operation;
using korvel::history::Readout;

// Gives a test an empty folder and the path of a database that does not exist yet. The store is
// opened by the test itself, because some tests check what happens before or without an open.
class HistoryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep test processes that run side by side apart, for
        // example history-4711-TheSwitchIsKeptInTheDatabase.
        dir = std::filesystem::path(::testing::TempDir()) /
              ("history-" + std::to_string(::getpid()) + "-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // An earlier process may have had the same id and left its folder behind; a database found
        // there would add devices and visits to the counts.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        path = (dir / HistoryStore::kFileName).string();
    }
    void TearDown() override
    {
        // The error_code overloads report failures without throwing, so cleanup cannot turn a
        // finished test into a failed one. Owner rights come back first because a folder without
        // write permission would keep its files from being removed.
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir, ec);
    }
    // Builds a complete readout in which only device number, mode and time vary. The tests rely on
    // the fixed parts too: vat has seven entries, and index 6 is "zwolniona".
    static Readout readout(const std::string& number, const std::string& mode, const std::string& time)
    {
        Readout r;
        r.time = time;
        r.port = "com3";
        r.speed = 9600;
        r.type = "KORVEL STRADA";
        r.firmware = "2.03";
        r.mode = mode;
        r.uniqueNumber = number;
        r.clock = "2026-12-18 10:00";
        r.vat = {"23.00", "8.00", "5.00", "0.00", "nieaktywna", "nieaktywna", "zwolniona"};
        return r;
    }
    static std::string integrity(const std::string& file)
    {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &q, nullptr);
        // The text belongs to the statement, so it is copied into a string before sqlite3_finalize
        // frees it.
        std::string result =
            sqlite3_step(q) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(q, 0)) : "";
        sqlite3_finalize(q);
        sqlite3_close(db);
        return result;
    }

    std::filesystem::path dir;
    std::string path;
};

TEST_F(HistoryFixture, AFiscalizationIsKeptWithItsBeforeAndAfterStatesAcrossRuns)
{
    {
        // This store ends with the block, so everything checked below has come from the file and
        // not from memory.
        HistoryStore h;
        ASSERT_TRUE(h.Open(path)) << h.LastError();
        EXPECT_EQ(h.SchemaVersion(), HistoryStore::kSchemaVersion);
        const auto before =
            h.RecordReadout(readout("KRV00012345", "Tryb szkoleniowy.", "2026-12-18 10:00:00"));
        ASSERT_GT(before, 0);
        // The two numbers are readout ids: before points at the readout just stored, and 0 means
        // there is no after state, which is read back as an empty optional.
        Operation header{"header", "2026-12-18 10:01:00", "com3", 9600, "ok", "", before,
                         0,        "Q 1B 50 ...",         ""};
        EXPECT_GT(h.RecordOperation(header), 0);
        const auto after = h.RecordReadout(readout("KRV00012345", "Tryb fiskalny.", "2026-12-18 10:05:00"));
        // Reuses the first readout as the before state, so one readout serves two operations.
        Operation fiscal{"fiscalization", "2026-12-18 10:05:00", "com3", 9600, "ok", "", before,
                         after,           "Q ...\nA ...",        ""};
        EXPECT_GT(h.RecordOperation(fiscal), 0);
    }
    HistoryStore h;
    ASSERT_TRUE(h.Open(path));
    const auto devices = h.Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].uniqueNumber, "KRV00012345");
    EXPECT_EQ(devices[0].firstSeen, "2026-12-18 10:00:00");
    EXPECT_EQ(devices[0].lastSeen, "2026-12-18 10:05:00");
    EXPECT_EQ(devices[0].operations, 2);
    const auto ops = h.Operations("KRV00012345");
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].kind, "header");
    EXPECT_EQ(ops[1].kind, "fiscalization");
    // Both operations were recorded through one store object, hence one visit, although their
    // times differ.
    EXPECT_EQ(ops[0].visit, ops[1].visit);
    // Stops here if either state is missing, since the next lines dereference both optionals.
    ASSERT_TRUE(ops[1].before && ops[1].after);
    EXPECT_EQ(ops[1].before->mode, "Tryb szkoleniowy.");
    EXPECT_EQ(ops[1].after->mode, "Tryb fiskalny.");
    EXPECT_EQ(ops[1].after->vat[6], "zwolniona");
    EXPECT_EQ(ops[1].exchange, "Q ...\nA ...");
    EXPECT_FALSE(ops[0].after.has_value());
    EXPECT_EQ(integrity(path), "ok");
}

TEST_F(HistoryFixture, EveryRunOfTheToolOpensANewVisit)
{
    for (int run = 0; run < 2; ++run) {
        HistoryStore h;
        ASSERT_TRUE(h.Open(path));
        // The loop number becomes the last digit of the day: 2026-12-10 for run 0 and 2026-12-11
        // for run 1.
        h.RecordReadout(
            readout("KRV1", "Tryb szkoleniowy.", "2026-12-1" + std::to_string(run) + " 09:00:00"));
        // The operation names no device and no states; it is found under KRV1 below because the
        // readout before it set the device. Recording it first would break that link.
        h.RecordOperation({"clock", "t", "com3", 9600, "ok", "", 0, 0, "", ""});
    }
    HistoryStore h;
    ASSERT_TRUE(h.Open(path));
    const auto ops = h.Operations("KRV1");
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_NE(ops[0].visit, ops[1].visit);
}

TEST_F(HistoryFixture, TheSwitchIsKeptInTheDatabase)
{
    {
        HistoryStore h;
        ASSERT_TRUE(h.Open(path));
        EXPECT_TRUE(h.Enabled());
        EXPECT_TRUE(h.SetEnabled(false));
        // While the switch is off the call returns 0 and leaves no device behind, as the reopened
        // store shows.
        EXPECT_EQ(h.RecordReadout(readout("KRV1", "m", "t")), 0);
    }
    HistoryStore h;
    ASSERT_TRUE(h.Open(path));
    EXPECT_FALSE(h.Enabled());
    EXPECT_TRUE(h.Devices().empty());
}

TEST_F(HistoryFixture, ALockedDatabaseIsReportedOnceAndTheOperationGoesOn)
{
    HistoryStore h;
    ASSERT_TRUE(h.Open(path));
    // Stored before the lock is taken, so the operations below have a device to belong to.
    h.RecordReadout(readout("KRV1", "m", "t0"));
    std::vector<std::string> reports;
    h.OnFailure = [&](const std::string& text) { reports.push_back(text); };

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // Holds the lock from a second connection, so the store's writes get SQLITE_BUSY until the
    // ROLLBACK.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(h.RecordOperation({"vat", "t1", "com3", 9600, "ok", "", 0, 0, "", ""}), 0);
    EXPECT_EQ(h.RecordOperation({"vat", "t2", "com3", 9600, "ok", "", 0, 0, "", ""}), 0);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    ASSERT_EQ(reports.size(), 1u);
    // The part in the inner brackets is the sentence SqliteErrorText gives for code 5, preceded by
    // the step that failed.
    EXPECT_EQ(reports[0],
              "Nie udało się zapisać historii serwisowej (zapis operacji: historia jest zajęta przez "
              "inny program (kod SQLite 5)). Praca z drukarką trwa dalej bez zapisu historii.");
    // A failed write does not switch the store off: the same object records again once the lock is
    // gone, without a new Open.
    EXPECT_GT(h.RecordOperation({"vat", "t3", "com3", 9600, "ok", "", 0, 0, "", ""}), 0);
}

TEST_F(HistoryFixture, ADatabaseOfANewerProgramOrAnotherFileIsRefused)
{
    {
        HistoryStore h;
        // Opening once creates the schema, so there is a version row for the UPDATE below to
        // change.
        ASSERT_TRUE(h.Open(path));
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "UPDATE schema_version SET version=99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    HistoryStore h;
    EXPECT_FALSE(h.Open(path));
    EXPECT_FALSE(h.IsOpen());

    const std::string junk = (dir / "junk.sqlite").string();
    FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("this is not a database, only text that is long enough to be read as a header......", f);
    std::fclose(f);
    EXPECT_FALSE(h.Open(junk));
}

TEST_F(HistoryFixture, OpenWhenUsedTouchesTheDiskAtTheFirstRecordAndTellsAFailureOnce)
{
    // Counts over all three stores of this test: still 0 after the first, and 1 only after the
    // folder case.
    int failures = 0;
    {
        HistoryStore h;
        h.OnOpenFailure = [&] { ++failures; };
        h.OpenWhenUsed(path);
        // OpenWhenUsed only remembers the path; the file appears with the first record.
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_GT(h.RecordReadout(readout("KRV1", "Tryb szkoleniowy.", "t0")), 0);
        EXPECT_TRUE(h.IsOpen());
        ASSERT_EQ(h.Devices().size(), 1u);
    }
    EXPECT_EQ(failures, 0);
    {
        // A closed store forgets the open it was waiting for.
        HistoryStore h;
        h.OpenWhenUsed((dir / "other.sqlite").string());
        h.Close();
        EXPECT_EQ(h.RecordReadout(readout("KRV1", "Tryb szkoleniowy.", "t1")), 0);
        EXPECT_FALSE(std::filesystem::exists(dir / "other.sqlite"));
    }
    // A folder in place of the file: every call goes on without a history,
    // the failure is told at the first of them only.
    const std::filesystem::path folder = dir / "folder.sqlite";
    std::filesystem::create_directories(folder);
    HistoryStore h;
    h.OnOpenFailure = [&] { ++failures; };
    h.OpenWhenUsed(folder.string());
    EXPECT_EQ(h.RecordReadout(readout("KRV1", "Tryb szkoleniowy.", "t0")), 0);
    EXPECT_TRUE(h.Devices().empty());
    // With no database to ask, the switch reads as off, whereas a freshly created database reads
    // as on.
    EXPECT_FALSE(h.Enabled());
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(h.LastError().empty());
}

TEST_F(HistoryFixture, CsvQuotesWhatNeedsQuoting)
{
    HistoryStore h;
    ASSERT_TRUE(h.Open(path));
    h.RecordReadout(readout("KRV1", "Tryb szkoleniowy.", "t0"));
    // The comma and the quotes in the result force quoting: the field is wrapped in quotes and
    // each inner quote is doubled. The three empty fields after it are before, after and details.
    h.RecordOperation(
        {"header", "2026-12-18 10:00:00", "com3", 9600, "odmowa, \"linia 2\"", "", 0, 0, "", ""});
    const std::string csv = h.ExportCsv("KRV1");
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "numer unikatowy,czas,operacja,port,prędkość,wynik,stan przed,stan po,szczegóły");
    EXPECT_NE(csv.find("KRV1,2026-12-18 10:00:00,Nagłówek,com3,9600,\"odmowa, \"\"linia 2\"\"\",,,\r\n"),
              std::string::npos)
        << csv;
}

// RFC 4180 records: fields split at commas outside quotes, "" inside quotes.
std::vector<std::vector<std::string>> parseCsv(const std::string& csv)
{
    // Starts with one row holding one empty cell, so rows.back().back() is valid from the first
    // character. For a,"b""c" the cells become a and b"c.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (quoted) {
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"')
                rows.back().back() += csv[++i];
            else if (c == '"')
                quoted = false;
            else
                rows.back().back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
            // Skips the LF of the pair; a CR or LF standing alone outside quotes stays in the cell
            // as data.
            ++i;
            rows.emplace_back(1);
        } else {
            rows.back().back() += c;
        }
    }
    // The CRLF that ends the last record has already opened a new row, which is dropped here.
    // Empty input therefore gives no rows.
    if (rows.back().size() == 1 && rows.back()[0].empty())
        rows.pop_back();
    return rows;
}

TEST_F(HistoryFixture, CsvCellsAreDefusedAndControlBytesEscaped)
{
    HistoryStore h;
    ASSERT_TRUE(h.Open(path));
    Readout r = readout("=1+2+cmd|'x", "Tryb\x1B[2J szkoleniowy.\r\n", "t0");
    h.RecordReadout(r);
    // Before is 1, the id of the first readout in a fresh database, so the state column gets
    // filled with the mode that holds control bytes.
    h.RecordOperation({"vat", "2026-12-18 10:00:00", "com3", 9600, "-5", "", 1, 0, "", "@SUM(A1)"});
    h.RecordOperation({"file", "2026-12-18 10:01:00", "com3", 9600, "+ok\tx", "", 0, 0, "", "a.bin\r\nb,c"});
    // The lookup takes the number as recorded; the apostrophe is added only in the exported cell.
    const auto rows = parseCsv(h.ExportCsv("=1+2+cmd|'x"));
    // One header and two operations. Line breaks inside the values are escaped and so do not split
    // a record.
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows)
        EXPECT_EQ(row.size(), 9u);
    // A spreadsheet may run a cell that starts with =, +, - or @ as a formula; the leading
    // apostrophe makes it text.
    EXPECT_EQ(rows[1][0], "'=1+2+cmd|'x");
    EXPECT_EQ(rows[1][2], "Stawki VAT");
    EXPECT_EQ(rows[1][5], "'-5");
    // rfind from position 0 tests the prefix only, leaving open what the export appends after the
    // mode.
    EXPECT_EQ(rows[1][6].rfind("Tryb[x1B][2J szkoleniowy.[x0D][x0A] ", 0), 0u) << rows[1][6];
    EXPECT_EQ(rows[1][8], "'@SUM(A1)");
    EXPECT_EQ(rows[2][2], "Plik");
    EXPECT_EQ(rows[2][5], "'+ok[x09]x");
    EXPECT_EQ(rows[2][8], "a.bin[x0D][x0A]b,c");
}

TEST(HistoryTexts, ControlBytesAreEscapedAndUtf8IsKept)
{
    // Bytes that are controls or not valid UTF-8 become [xNN], one bracket per byte. Some literals
    // are split because a hex escape takes in every hex digit that follows, so \x9B and 31m must
    // not touch.
    const std::pair<std::string, std::string> cases[] = {
        {"KRV00012345", "KRV00012345"},
        {"Nagłówek żółć", "Nagłówek żółć"},
        {"a\tb\r\nc", "a[x09]b[x0D][x0A]c"},
        {"\x1B[2J", "[x1B][2J"},
        {"\x1B]0;tytuł\x07", "[x1B]]0;tytuł[x07]"},
        {"x\x7F", "x[x7F]"},
        {"\xC2\x9B"
         "31m",
         "[xC2][x9B]31m"}, // C1 CSI
        {"\x9B"
         "31m",
         "[x9B]31m"},                        // a stray byte
        {"\xFF\xC5", "[xFF][xC5]"},          // not UTF-8, a cut sequence
        {"\xC0\xAF", "[xC0][xAF]"},          // overlong
        {"\xED\xA0\x80", "[xED][xA0][x80]"}, // a surrogate
        {"\xF0\x9F\x96\xA8", "\xF0\x9F\x96\xA8"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(korvel::history::EscapeControls(in), out) << in;
}

TEST(HistoryTexts, SqliteResultsArePolishSentencesWithTheirCode)
{
    // 778 is an extended code, 10 + 3 * 256: the sentence is that of the general I/O error 10,
    // while the number shown stays the full one. SQLITE_ERROR gets the general sentence.
    const std::pair<int, const char*> cases[] = {
        {SQLITE_NOTADB, "plik historii jest uszkodzony albo nie jest bazą danych (kod SQLite 26)"},
        {SQLITE_CORRUPT, "plik historii jest uszkodzony (kod SQLite 11)"},
        {SQLITE_READONLY, "plik historii jest tylko do odczytu (kod SQLite 8)"},
        {SQLITE_BUSY, "historia jest zajęta przez inny program (kod SQLite 5)"},
        {SQLITE_FULL, "brak miejsca na dysku (kod SQLite 13)"},
        {SQLITE_CANTOPEN, "nie można otworzyć pliku historii (kod SQLite 14)"},
        {SQLITE_IOERR_WRITE, "błąd odczytu lub zapisu na dysku (kod SQLite 778)"},
        {SQLITE_ERROR, "błąd bazy danych historii (kod SQLite 1)"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(korvel::history::SqliteErrorText(code), text);
}

} // namespace
