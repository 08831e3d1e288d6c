// The team history against a real PostgreSQL server (see PgServer.h): the
// server's rules for technicians, the messages of a failed connection, and
// the synchronisation of local stores through it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <random>

#include "PgServer.h"
#include "history/PgHistoryStore.h"

using korvel::history::PgHistoryStore;
using korvel::history::RecordKind;
using korvel::history::SyncRecord;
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
    };
    for (const Case& c : cases) {
        PgHistoryStore s;
        EXPECT_FALSE(s.Open(c.conninfo, "jan@laptop")) << c.what;
        EXPECT_NE(s.LastError().find(c.expected), std::string::npos) << c.what << ": " << s.LastError();
        EXPECT_FALSE(s.IsOpen());
    }
}

} // namespace
