// The team history against a real PostgreSQL server (see PgServer.h): the
// server's rules for technicians, the messages of a failed connection, and
// the synchronisation of local stores through it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <random>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "PgServer.h"
#include "Processes.h"
#include "history/HistoryStore.h"
#include "history/HistorySync.h"
#include "history/PgHistoryStore.h"

extern char** environ;

using korvel::history::HistoryStore;
using korvel::history::HistorySync;
using korvel::history::PgHistoryStore;
using korvel::history::RecordKind;
using korvel::history::SyncOptions;
using korvel::history::SyncRecord;
using korvel::history::SyncResult;
using korvel::test::PgConnInfo;
using korvel::test::PgServerInfo;
using korvel::test::PgSql;

namespace {

std::string randomName(const char* prefix)
{
    std::random_device device;
    return prefix + std::to_string(device()) + std::to_string(device());
}

korvel::history::Readout readoutOf(const std::string& number, const std::string& time)
{
    korvel::history::Readout r;
    r.time = time;
    r.port = "com3";
    r.speed = 9600;
    r.type = "KORVEL STRADA";
    r.firmware = "1.07";
    r.mode = "Tryb fiskalny.";
    r.uniqueNumber = number;
    r.clock = "2026-12-19 10:00";
    r.vat = {"23.00", "8.00", "5.00", "0.00", "", "", "zw"};
    return r;
}

// Each test works on a database of its own, copied from the prepared one.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = &korvel::test::TestPgServer(KORVEL_SOURCE_DIR "/scripts/history-server-init");
        if (server->dir.empty())
            GTEST_SKIP() << "PostgreSQL tests skipped: " << server->unavailable;
        db = randomName("t_");
        std::string out;
        ASSERT_TRUE(PgSql(*server, "admin", "CREATE DATABASE " + db + " TEMPLATE korvel", &out, "postgres"))
            << out;
        ASSERT_TRUE(
            PgSql(*server, "admin",
                  "UPDATE korvel_history.meta SET value = gen_random_uuid()::text WHERE key = 'store_id'",
                  &out, db))
            << out;
    }
    void TearDown() override
    {
        if (!db.empty())
            PgSql(*server, "admin", "DROP DATABASE IF EXISTS " + db + " WITH (FORCE)", nullptr, "postgres");
    }
    std::string conn(const std::string& user) const { return PgConnInfo(*server, user, db); }

    const PgServerInfo* server = nullptr;
    std::string db;
};

TEST_F(ServerTest, TechnicianMayInsertAndReadOnlyInOwnName)
{
    PgHistoryStore jan;
    ASSERT_TRUE(jan.Open(conn("jan"), "jan@laptop")) << jan.LastError();
    const std::int64_t before = jan.RecordReadout(readoutOf("KRV1", "2026-12-19 10:00:00"));
    ASSERT_GT(before, 0) << jan.LastError();
    ASSERT_GT(jan.RecordOperation({"header", "2026-12-19 10:01:00", "com3", 9600, "ok", "KRV1", before, 0,
                                   "<com3> Zapytanie: x\n", ""}),
              0)
        << jan.LastError();
    ASSERT_EQ(jan.Devices().size(), 1u);
    EXPECT_EQ(jan.Devices()[0].operations, 1);
    EXPECT_FALSE(jan.Devices()[0].fromOthers);

    // What the server refuses, each on its own connection as jan.
    struct Case {
        const char* what;
        const char* sql;
    } const refused[] = {
        {"update", "UPDATE korvel_history.operations SET result = 'zmienione'"},
        {"delete", "DELETE FROM korvel_history.operations"},
        {"truncate", "TRUNCATE korvel_history.operations"},
        {"device summary", "UPDATE korvel_history.devices SET operations = 0"},
        {"another installation",
         "INSERT INTO korvel_history.visits (uuid, installation, unique_number, started, port, speed)"
         " VALUES (gen_random_uuid(), 'anna@laptop', 'KRV1', '2026-12-19 11:00:00', 'com1', 9600)"},
        {"own installation table", "INSERT INTO korvel_history.installations VALUES ('anna@laptop', 'jan')"},
        {"server's order",
         "INSERT INTO korvel_history.visits (txid, uuid, installation, unique_number, started, port, speed)"
         " VALUES ('1', gen_random_uuid(), 'jan@laptop', 'KRV1', '2026-12-19 11:00:00', 'com1', 9600)"},
    };
    for (const Case& c : refused) {
        std::string out;
        EXPECT_FALSE(PgSql(*server, "jan", c.sql, &out, db)) << c.what;
    }
    std::string count;
    ASSERT_TRUE(
        PgSql(*server, "admin", "SELECT count(*), min(result) FROM korvel_history.operations", &count, db));
    EXPECT_EQ(count, "1|ok\n");

    // The store's own insert in another's name, and a technician with no installation.
    SyncRecord visit;
    visit.kind = RecordKind::Visit;
    visit.uuid = korvel::history::NewUuid();
    visit.installation = "anna@laptop";
    visit.uniqueNumber = "KRV1";
    visit.time = "2026-12-19 12:00:00";
    EXPECT_FALSE(jan.ImportRecords({visit}, {}));
    EXPECT_NE(jan.LastError().find("odmówił"), std::string::npos) << jan.LastError();
    PgHistoryStore ewa;
    ASSERT_TRUE(ewa.Open(conn("ewa"), "ewa@laptop")) << ewa.LastError();
    EXPECT_EQ(ewa.RecordReadout(readoutOf("KRV2", "2026-12-19 10:00:00")), 0);
    EXPECT_EQ(ewa.Devices().size(), 1u); // reading is allowed
}

TEST_F(ServerTest, FailedConnectionsSayWhy)
{
    // A pgpass file with a wrong password for jan.
    const std::string wrongPass = server->dir + "/wrong-pgpass";
    {
        FILE* f = std::fopen(wrongPass.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("*:*:*:jan:zle-haslo\n", f);
        std::fclose(f);
    }
    ASSERT_EQ(::chmod(wrongPass.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string conninfo;
        const char* expected;
    } const cases[] = {
        {"wrong password", "host=" + server->socket + " dbname=" + db + " user=jan passfile=" + wrongPass,
         "odrzucił hasło"},
        {"no password", "host=" + server->socket + " dbname=" + db + " user=jan passfile=/nonexistent",
         "wymaga hasła"},
        {"unreachable", "host=/nonexistent-korvel dbname=" + db + " user=jan", "Nie można połączyć się"},
        {"unknown schema", conn("jan").replace(conn("jan").find(db), db.size(), "korvel_v9"), "w wersji 9"},
        {"no history", conn("admin").replace(conn("admin").find(db), db.size(), "postgres"),
         "nie ma historii serwisowej"},
        {"bad connection string", "host=" + server->socket + " nosuchoption=1", "Błędny opis połączenia"},
        {"password in the string", conn("jan") + " password=jan-haslo", "nie przechowuje haseł"},
        {"password in a URI", "postgresql://jan:jan-haslo@localhost/" + db, "nie przechowuje haseł"},
    };
    for (const Case& c : cases) {
        PgHistoryStore s;
        EXPECT_FALSE(s.Open(c.conninfo, "jan@laptop")) << c.what;
        EXPECT_NE(s.LastError().find(c.expected), std::string::npos) << c.what << ": " << s.LastError();
        EXPECT_FALSE(s.IsOpen());
    }
}

// A technician's local store in a folder of its own.
struct Technician {
    Technician(const std::string& name) : installation(name)
    {
        path = (dir.path / "history.sqlite").string();
        store = std::make_unique<HistoryStore>();
        EXPECT_TRUE(store->Open(path)) << store->LastError();
        EXPECT_TRUE(store->SetInstallation(name));
    }
    // Readouts and operations of these devices, each operation at its own minute.
    void record(const std::vector<std::string>& devices, int operations, const std::string& hour,
                const std::string& model = "KORVEL STRADA")
    {
        for (const std::string& d : devices) {
            korvel::history::Readout r = readoutOf(d, "2026-12-19 " + hour + ":00:00");
            r.type = model;
            const std::int64_t before = store->RecordReadout(r);
            ASSERT_GT(before, 0) << store->LastError();
            for (int i = 0; i < operations; ++i) {
                const std::string minute = (i % 60 < 10 ? "0" : "") + std::to_string(i % 60);
                ASSERT_GT(store->RecordOperation({"header", "2026-12-19 " + hour + ":" + minute + ":00",
                                                  "com3", 9600, "ok", d, before, 0,
                                                  "<com3> Zapytanie: " + d + " " + std::to_string(i) +
                                                      "\n<com3> Odpowiedź: [x1B]P1#E0[x1B]\\\n",
                                                  ""}),
                          0);
            }
        }
    }
    int count(const char* sql) const
    {
        sqlite3* db = nullptr;
        int n = -1;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return n;
    }
    std::string integrity() const
    {
        sqlite3* db = nullptr;
        std::string result;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return result;
    }

    korvel::test::TempDir dir;
    std::string installation;
    std::string path;
    std::unique_ptr<HistoryStore> store;
};

class SyncTest : public ServerTest {
protected:
    SyncResult sync(Technician& t, const std::string& user, SyncOptions options = {})
    {
        PgHistoryStore pg;
        if (!pg.Open(conn(user), t.installation)) {
            SyncResult failed;
            failed.error = pg.LastError();
            return failed;
        }
        return HistorySync(*t.store, pg).Run(options);
    }
    int serverCount(const std::string& sql)
    {
        std::string out;
        EXPECT_TRUE(PgSql(*server, "admin", sql, &out, db)) << out;
        return std::atoi(out.c_str());
    }
};

const korvel::history::DeviceRow* findDevice(const std::vector<korvel::history::DeviceRow>& rows,
                                             const std::string& number)
{
    for (const auto& d : rows)
        if (d.uniqueNumber == number)
            return &d;
    return nullptr;
}

TEST_F(SyncTest, TwoTechniciansSeeTheUnionAndASecondSyncTransfersNothing)
{
    Technician jan("jan@laptop");
    Technician anna("anna@laptop");
    jan.record({"KRVA", "KRVB"}, 2, "10");
    anna.record({"KRVB"}, 3, "11", "KORVEL STRADA X");
    anna.record({"KRVC"}, 1, "09");

    for (Technician* t : {&jan, &anna, &jan}) {
        const SyncResult r = sync(*t, t == &jan ? "jan" : "anna");
        ASSERT_TRUE(r.ok) << r.error;
    }
    EXPECT_EQ(serverCount("SELECT count(*) FROM korvel_history.operations"), 2 + 2 + 3 + 1);

    const auto janDevices = jan.store->Devices();
    ASSERT_EQ(janDevices.size(), 2u) << "only the devices jan knows come down";
    const auto* b = findDevice(janDevices, "KRVB");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->operations, 5);
    EXPECT_TRUE(b->fromOthers);
    EXPECT_EQ(b->model, "KORVEL STRADA X") << "model of the latest readout";
    EXPECT_EQ(b->firstSeen, "2026-12-19 10:00:00");
    EXPECT_EQ(b->lastSeen, "2026-12-19 11:00:00");
    EXPECT_FALSE(findDevice(janDevices, "KRVA")->fromOthers);
    int fromAnna = 0;
    for (const auto& op : jan.store->Operations("KRVB")) {
        EXPECT_TRUE(op.synced);
        fromAnna += op.installation == "anna@laptop";
        EXPECT_FALSE(op.uuid.empty());
    }
    EXPECT_EQ(fromAnna, 3);
    const auto annaB = anna.store->Operations("KRVB");
    ASSERT_EQ(annaB.size(), 5u);
    ASSERT_TRUE(annaB[0].before.has_value()) << "the readout before an operation comes with it";
    EXPECT_EQ(annaB[0].before->time.substr(0, 13), annaB[0].time.substr(0, 13));
    EXPECT_EQ(anna.store->Devices().size(), 2u);

    // A second sync on both sides transfers nothing.
    for (Technician* t : {&jan, &anna}) {
        const SyncResult r = sync(*t, t == &jan ? "jan" : "anna");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.pushed, 0u);
        EXPECT_EQ(r.pulled, 0u);
    }

    // A new operation is unsynchronised until the next sync; --all brings every device.
    jan.record({"KRVA"}, 1, "12");
    const auto unsynced = jan.store->Operations("KRVA");
    EXPECT_FALSE(unsynced.back().synced);
    SyncOptions all;
    all.allDevices = true;
    const SyncResult r = sync(jan, "jan", all);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pushed, 2u); // the readout and the operation (the visit of this run went up before)
    EXPECT_TRUE(jan.store->Operations("KRVA").back().synced);
    ASSERT_NE(findDevice(jan.store->Devices(), "KRVC"), nullptr);
    EXPECT_EQ(jan.store->Operations("KRVC").size(), 1u);
    EXPECT_EQ(jan.integrity(), "ok");
}

// Kills the runner after `lines` batches plus a few milliseconds.
void runAndKill(const std::string& database, const std::string& conninfo, int lines, int extraMs)
{
    korvel::test::TempDir out;
    const std::string outFile = (out.path / "out").string();
    std::vector<std::string> argv{KORVEL_SYNC_RUNNER, database, conninfo, "5"};
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const std::string text = korvel::test::readFile(outFile);
        if (std::count(text.begin(), text.end(), '\n') >= lines)
            break;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            FAIL() << "the sync ended before it could be killed";
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(extraMs));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

TEST_F(SyncTest, SyncKilledMidBatchAndServerRestartedMidSyncLoseNothing)
{
    Technician anna("anna@laptop");
    anna.record({"KRV1", "KRV2", "KRV3"}, 40, "08");
    ASSERT_TRUE(sync(anna, "anna").ok);
    Technician jan("jan@laptop");
    std::vector<std::string> devices;
    for (int i = 0; i < 30; ++i)
        devices.push_back("KRV" + std::to_string(i));
    jan.record(devices, 30, "10");
    jan.store->Close(); // the runner is another process

    // Killed on the client side at several points, pulls included.
    for (const auto& [lines, ms] : {std::pair{1, 0}, {5, 3}, {17, 1}, {38, 7}, {42, 2}})
        runAndKill(jan.path, conn("jan"), lines, ms);
    EXPECT_EQ(jan.integrity(), "ok");

    // The server restarted in the middle of the next one.
    ASSERT_TRUE(jan.store->Open(jan.path));
    {
        PgHistoryStore pg;
        ASSERT_TRUE(pg.Open(conn("jan"), jan.installation)) << pg.LastError();
        HistorySync s(*jan.store, pg);
        int batches = 0;
        s.OnProgress = [&](const korvel::history::SyncProgress&) {
            if (++batches == 3) {
                EXPECT_TRUE(korvel::test::RestartPgServer(*server));
            }
            return true;
        };
        SyncOptions small;
        small.batchSize = 25;
        const SyncResult r = s.Run(small);
        EXPECT_FALSE(r.ok) << "the restart cut the connection";
        EXPECT_FALSE(r.error.empty());
    }
    const SyncResult last = sync(jan, "jan");
    ASSERT_TRUE(last.ok) << last.error;
    EXPECT_EQ(serverCount("SELECT count(*) FROM korvel_history.operations"), 30 * 30 + 3 * 40);
    EXPECT_EQ(serverCount("SELECT count(*) FROM korvel_history.readouts"), 30 + 3);
    EXPECT_EQ(serverCount("SELECT count(*) FROM korvel_history.visits"), 30 + 3);
    EXPECT_EQ(serverCount("SELECT sum(operations) FROM korvel_history.devices"), 30 * 30 + 3 * 40);
    EXPECT_EQ(jan.count("SELECT count(*) FROM operations"), 30 * 30 + 3 * 40);
    EXPECT_EQ(jan.count("SELECT count(DISTINCT uuid) FROM operations"), 30 * 30 + 3 * 40);
    EXPECT_EQ(jan.count("SELECT count(*) FROM readouts"), 30 + 3);
    EXPECT_EQ(jan.count("SELECT sum(operations) FROM devices"), 30 * 30 + 3 * 40);
    EXPECT_EQ(jan.integrity(), "ok");
    const SyncResult again = sync(jan, "jan");
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.pushed + again.pulled, 0u);
}

// Every row of a history file, to tell that a failed sync left it as it was.
std::string dump(const std::string& path)
{
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return "cannot open";
    for (const char* table :
         {"devices", "visits", "readouts", "operations", "lines", "settings", "schema_version"}) {
        sqlite3_stmt* st = nullptr;
        const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY 1";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            continue;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* t = sqlite3_column_text(st, c);
                out += t ? reinterpret_cast<const char*>(t) : "NULL";
                out += '|';
            }
            out += '\n';
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

TEST_F(SyncTest, CliSyncSaysWhyItFailedLeavesTheLocalStoreAndShowsTheInstallation)
{
    Technician jan("jan@laptop");
    jan.record({"KRV7"}, 2, "10");
    jan.store->Close();
    const std::string folder = jan.dir.path.string();
    const std::string before = dump(jan.path);
    const std::string wrongPass = (jan.dir.path / "wrong-pgpass").string();
    {
        FILE* f = std::fopen(wrongPass.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("*:*:*:jan:zle-haslo\n", f);
        std::fclose(f);
    }
    ASSERT_EQ(::chmod(wrongPass.c_str(), 0600), 0);
    std::string v9 = conn("jan");
    v9.replace(v9.find(db), db.size(), "korvel_v9");
    struct Case {
        const char* what;
        std::string server;
        const char* expected;
    } const cases[] = {
        {"wrong password", "host=" + server->socket + " dbname=" + db + " user=jan passfile=" + wrongPass,
         "odrzucił hasło"},
        {"unreachable", "host=/nonexistent-korvel dbname=" + db + " user=jan", "Nie można połączyć się"},
        {"unknown schema", v9, "w wersji 9"},
    };
    for (const Case& c : cases) {
        const auto r = korvel::test::runCli({"history", "sync", "--server", c.server, "--folder", folder});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("Historia lokalna nie została zmieniona."), std::string::npos) << r.err;
        EXPECT_EQ(dump(jan.path), before) << c.what;
    }
    const auto none = korvel::test::runCli({"history", "sync", "--folder", folder});
    EXPECT_EQ(none.status, 2) << "no server given nor kept";

    const auto first = korvel::test::runCli({"history", "sync", "--server", conn("jan"), "--folder", folder});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "wysłano rekordów: 4, pobrano rekordów: 0\n");
    // The server is kept: the next sync needs no option, and transfers nothing.
    const auto second = korvel::test::runCli({"history", "sync", "--folder", folder});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "wysłano rekordów: 0, pobrano rekordów: 0\n");

    const auto listing = korvel::test::runCli({"history", "KRV7", "--folder", folder});
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_NE(listing.out.find("\tok\tjan@laptop\tna serwerze\n"), std::string::npos) << listing.out;
}

} // namespace
