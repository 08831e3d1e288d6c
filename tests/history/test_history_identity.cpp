// Records that can be merged: the upgrade of a schema-1 history gives every
// old record its identity once and keeps every row; new records get theirs
// when they are written.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

#include "Processes.h"
#include "history/HistoryStore.h"

namespace {

using korvel::history::HistoryStore;

// A history as version 1 of the tool wrote it: two devices, their visits,
// readouts and three operations whose exchanges name shared lines.
const char* const kSchema1 =
    "CREATE TABLE schema_version (version INTEGER NOT NULL);"
    "INSERT INTO schema_version VALUES (1);"
    "CREATE TABLE devices (id INTEGER PRIMARY KEY, unique_number TEXT NOT NULL UNIQUE,"
    " model TEXT NOT NULL DEFAULT '', firmware TEXT NOT NULL DEFAULT '', first_seen TEXT NOT NULL,"
    " last_seen TEXT NOT NULL, operations INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE visits (id INTEGER PRIMARY KEY, device_id INTEGER NOT NULL REFERENCES devices(id),"
    " started TEXT NOT NULL, port TEXT NOT NULL, speed INTEGER NOT NULL);"
    "CREATE TABLE readouts (id INTEGER PRIMARY KEY, device_id INTEGER NOT NULL REFERENCES devices(id),"
    " time TEXT NOT NULL, port TEXT NOT NULL, speed INTEGER NOT NULL, type TEXT NOT NULL, firmware TEXT NOT "
    "NULL,"
    " mode TEXT NOT NULL, unique_number TEXT NOT NULL, clock TEXT NOT NULL, vat_a TEXT NOT NULL,"
    " vat_b TEXT NOT NULL, vat_c TEXT NOT NULL, vat_d TEXT NOT NULL, vat_e TEXT NOT NULL, vat_f TEXT NOT "
    "NULL,"
    " vat_g TEXT NOT NULL);"
    "CREATE TABLE operations (id INTEGER PRIMARY KEY, device_id INTEGER NOT NULL REFERENCES devices(id),"
    " visit_id INTEGER NOT NULL REFERENCES visits(id), kind TEXT NOT NULL, time TEXT NOT NULL,"
    " port TEXT NOT NULL, speed INTEGER NOT NULL, result TEXT NOT NULL,"
    " before_readout INTEGER REFERENCES readouts(id), after_readout INTEGER REFERENCES readouts(id),"
    " exchange BLOB NOT NULL, detail TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX operations_by_device ON operations(device_id, id);"
    "CREATE INDEX readouts_by_device ON readouts(device_id, id);"
    "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE lines (id INTEGER PRIMARY KEY, hash INTEGER NOT NULL, text TEXT NOT NULL);"
    "CREATE INDEX lines_by_hash ON lines(hash);"
    "INSERT INTO devices VALUES (1, 'KRV00000001', 'KORVEL STRADA', '1.07', '2025-01-02 10:00:00',"
    " '2025-03-04 11:00:00', 2);"
    "INSERT INTO devices VALUES (2, 'KRV00000002', 'KORVEL QX-7', '1.02', '2025-02-02 09:00:00',"
    " '2025-02-02 09:00:00', 1);"
    "INSERT INTO visits VALUES (1, 1, '2025-01-02 10:00:00', 'com3', 9600), (2, 2, '2025-02-02 09:00:00',"
    " 'com1', 19200), (3, 1, '2025-03-04 11:00:00', 'com3', 9600);"
    "INSERT INTO readouts VALUES (1, 1, '2025-01-02 10:00:00', 'com3', 9600, 'KORVEL STRADA', '1.07',"
    " 'Tryb fiskalny.', 'KRV00000001', '2025-01-02 10:00', '23.00', '8.00', '5.00', '0.00', '', '', 'zw'),"
    " (2, 2, '2025-02-02 09:00:00', 'com1', 19200, 'KORVEL QX-7', '1.02', 'Tryb szkoleniowy.', 'KRV00000002',"
    " '2025-02-02 09:00', '23.00', '8.00', '5.00', '0.00', '', '', 'zw');"
    "INSERT INTO lines VALUES (1, 11, '<com3> Zapytanie: [x1B]P0#s25[x1B]\\'), (2, 22, '<com3> Odpowiedź: "
    "ok');"
    "INSERT INTO operations VALUES (1, 1, 1, 'header', '2025-01-02 10:01:00', 'com3', 9600, 'ok', 1, NULL,"
    " x'0102', ''), (2, 2, 2, 'vat', '2025-02-02 09:05:00', 'com1', 19200, 'nie wysłano', 2, NULL, x'01', "
    "''),"
    " (3, 1, 3, 'file', '2025-03-04 11:02:00', 'com3', 9600, 'ok', NULL, NULL, x'020100', 'status.bin');";

// Returns the first column of the first row, or -1 when the statement fails or gives no row, so a
// failed query cannot pass for a count of zero.
int count(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
}

// Collects the first column of all rows. A NULL becomes an empty string, so the number of rows is
// kept and a missing identity fails the pattern check; a statement that cannot be prepared gives
// an empty list.
std::vector<std::string> texts(sqlite3* db, const char* sql)
{
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            // SQLite may reuse the text's memory on the next step, so it is copied at once.
            out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
    sqlite3_finalize(st);
    return out;
}

// Builds a schema-1 file by plain SQL, lets the store upgrade it on opening, and compares the rows
// with what was put in. A second opening and one new record then show that the old identities stay
// and that new ones are added beside them.
TEST(HistoryIdentity, SchemaOneUpgradeGivesEveryRecordItsIdentityOnceAndKeepsEveryRow)
{
    korvel::test::TempDir dir;
    const std::string path = (dir.path / "history.sqlite").string();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // The old tables are made without the store, which would create the current schema.
        ASSERT_EQ(sqlite3_exec(db, kSchema1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // Kept outside the blocks, because the identities read after the upgrade are compared again
    // after the second opening.
    std::vector<std::string> firstIds;
    {
        HistoryStore store;
        // Opening is what performs the upgrade; nothing else has to be called.
        ASSERT_TRUE(store.Open(path)) << store.LastError();
        EXPECT_EQ(store.SchemaVersion(), 2);
        // The old file names no installation, so the upgrade fills in the default name.
        EXPECT_EQ(store.Installation(), korvel::history::DefaultInstallationName());
        EXPECT_FALSE(store.StoreId().empty());
        const auto ops = store.Operations("KRV00000001");
        // Device 1 owns the operations with ids 1 and 3, so ops[1] is the file operation; id 2
        // belongs to the other device.
        ASSERT_EQ(ops.size(), 2u);
        EXPECT_EQ(ops[0].kind, "header");
        EXPECT_EQ(ops[0].exchange, "<com3> Zapytanie: [x1B]P0#s25[x1B]\\\n<com3> Odpowiedź: ok\n");
        ASSERT_TRUE(ops[0].before.has_value());
        EXPECT_EQ(ops[0].before->mode, "Tryb fiskalny.");
        EXPECT_EQ(ops[1].exchange, "<com3> Odpowiedź: ok\n<com3> Zapytanie: [x1B]P0#s25[x1B]\\");
        EXPECT_EQ(ops[1].detail, "status.bin");
        EXPECT_EQ(ops[1].installation, korvel::history::DefaultInstallationName());
        // Records from before the upgrade have not been shared yet, and below they must not count
        // as coming from another installation.
        EXPECT_FALSE(ops[1].synced);
        EXPECT_EQ(store.Devices().size(), 2u);
        EXPECT_FALSE(store.Devices()[0].fromOthers);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // These counts match the rows kSchema1 inserts. They are read by plain SQL, so a row the store
    // would not show is missed here too if it was lost.
    EXPECT_EQ(count(db, "SELECT count(*) FROM devices"), 2);
    EXPECT_EQ(count(db, "SELECT count(*) FROM visits"), 3);
    EXPECT_EQ(count(db, "SELECT count(*) FROM readouts"), 2);
    EXPECT_EQ(count(db, "SELECT count(*) FROM operations"), 3);
    EXPECT_EQ(count(db, "SELECT count(*) FROM lines"), 2);
    // UNION ALL keeps equal values, where UNION would drop them and hide a repeated identity.
    firstIds = texts(db, "SELECT uuid FROM visits UNION ALL SELECT uuid FROM readouts"
                         " UNION ALL SELECT uuid FROM operations");
    // Three visits, two readouts and three operations: 3 + 2 + 3 = 8.
    ASSERT_EQ(firstIds.size(), 8u);
    // The "4" opening the third group marks a random UUID, and 8, 9, a or b opening the fourth
    // marks the standard variant. Old records get this form, new ones the form checked further
    // down.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (const std::string& id : firstIds)
        EXPECT_TRUE(std::regex_match(id, uuid)) << id;
    // A set drops repeats, so equal sizes mean that no two records share an identity, across the
    // three tables as well.
    EXPECT_EQ(std::set<std::string>(firstIds.begin(), firstIds.end()).size(), firstIds.size());
    EXPECT_EQ(texts(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    sqlite3_close(db);

    // Opened again: the identities stay; a new record gets its own.
    HistoryStore again;
    // The file is at version 2 by now, so this opening must not give out identities a second time.
    ASSERT_TRUE(again.Open(path));
    korvel::history::Readout r;
    r.time = "2026-12-19 10:00:00";
    r.uniqueNumber = "KRV00000002";
    r.type = "KORVEL QX-7";
    // Recording a readout for the known second device also starts a visit, but stores no
    // operation.
    ASSERT_GT(again.RecordReadout(r), 0);
    // Closed first, so that the plain SQL below reads a file the store has finished with.
    again.Close();
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const auto ids = texts(db, "SELECT uuid FROM visits UNION ALL SELECT uuid FROM readouts"
                               " UNION ALL SELECT uuid FROM operations");
    // The visit with the highest id is the one just made.
    const auto newest = texts(db, "SELECT uuid FROM visits ORDER BY id DESC LIMIT 1");
    sqlite3_close(db);
    // The eight identities from before plus one visit and one readout make 10.
    ASSERT_EQ(ids.size(), 10u);
    // The "7" marks a UUID that begins with its time of creation, so new records can be told from
    // upgraded ones, which carry a "4" in that place.
    const std::regex made("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    // A fatal check, since the next line reads the first element.
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_TRUE(std::regex_match(newest[0], made)) << "a new visit's identity: " << newest[0];
    // The old identities are looked up by value, so their order in the new result does not matter.
    for (const std::string& id : firstIds)
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id << " changed";
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

} // namespace
