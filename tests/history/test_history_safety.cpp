// The history file as outside input: several tools opening a new file at
// once, damaged files, files of a newer program or of another program, and
// crafted files that would make a reader hang or hold gigabytes. A refused
// file is left byte for byte as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <latch>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <vector>

#include "history/HistoryStore.h"

namespace {

namespace fs = std::filesystem;
using korvel::history::HistoryStore;
using korvel::history::Operation;
using korvel::history::Readout;

Readout readout(const std::string& number, const std::string& time = "2026-12-18 10:00:00")
{
    Readout r;
    r.time = time;
    r.port = "com3";
    r.speed = 9600;
    r.type = "KORVEL STRADA";
    r.firmware = "2.03";
    r.mode = "Tryb szkoleniowy.";
    r.uniqueNumber = number;
    r.clock = "2026-12-18 10:00";
    r.vat = {"23.00", "8.00", "5.00", "0.00", "nieaktywna", "nieaktywna", "zwolniona"};
    return r;
}

std::string bytesOf(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

[[maybe_unused]] void writeBytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL on the file with a plain connection (no defences), as a crafter would.
void craft(const fs::path& p, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << "\n" << sql;
    sqlite3_free(message);
    sqlite3_close(db);
}

[[maybe_unused]] std::string integrity(const fs::path& p)
{
    sqlite3* db = nullptr;
    sqlite3_open(p.c_str(), &db);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &q, nullptr);
    std::string result =
        sqlite3_step(q) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(q, 0)) : "";
    sqlite3_finalize(q);
    sqlite3_close(db);
    return result;
}

class HistorySafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::path(::testing::TempDir()) /
              ("history-safety-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir / HistoryStore::kFileName;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A history of a few devices, closed (its WAL folded into the file) and
    // switched to the rollback journal, so that the file alone holds it all.
    void makeHistory(int devices = 40)
    {
        {
            HistoryStore h;
            ASSERT_TRUE(h.Open(path.string())) << h.LastError();
            ASSERT_TRUE(h.BeginBatch());
            for (int d = 0; d < devices; ++d) {
                const std::string n = "KRV" + std::to_string(10000 + d);
                h.RecordReadout(readout(n));
                h.RecordOperation({"header", "2026-12-18 10:01:00", "com3", 9600, "ok", n, 0, 0,
                                   "Q " + std::string(200, static_cast<char>('a' + d % 26)) + "\nA ok", ""});
            }
            ASSERT_TRUE(h.EndBatch());
        }
        craft(path, "PRAGMA journal_mode=DELETE");
        ASSERT_FALSE(fs::exists(dir / "history.sqlite-wal"));
    }
    std::vector<std::string> filesInDir() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    fs::path path;
};

TEST_F(HistorySafety, ToolsOpeningANewHistoryAtOnceAllGetItAndKeepTheirRecords)
{
    constexpr int kOpeners = 8;
    for (int round = 0; round < 12; ++round) {
        const fs::path file = dir / ("round" + std::to_string(round) + ".sqlite");
        std::vector<std::unique_ptr<HistoryStore>> stores;
        for (int i = 0; i < kOpeners; ++i)
            stores.push_back(std::make_unique<HistoryStore>());
        std::vector<int> opened(kOpeners, 0);
        std::vector<std::string> errors(kOpeners);
        std::latch start(kOpeners);
        std::vector<std::thread> threads;
        for (int i = 0; i < kOpeners; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                opened[static_cast<std::size_t>(i)] =
                    stores[static_cast<std::size_t>(i)]->Open(file.string());
                errors[static_cast<std::size_t>(i)] = stores[static_cast<std::size_t>(i)]->LastError();
            });
        for (std::thread& t : threads)
            t.join();
        for (int i = 0; i < kOpeners; ++i) {
            ASSERT_TRUE(opened[static_cast<std::size_t>(i)])
                << "round " << round << ", opener " << i << ": " << errors[static_cast<std::size_t>(i)];
            EXPECT_EQ(stores[static_cast<std::size_t>(i)]->SchemaVersion(), HistoryStore::kSchemaVersion);
        }
        // Every opener records into the one database.
        for (int i = 0; i < kOpeners; ++i)
            EXPECT_GT(stores[static_cast<std::size_t>(i)]->RecordReadout(readout("KRV" + std::to_string(i))),
                      0)
                << i;
        EXPECT_EQ(stores[0]->Devices().size(), static_cast<std::size_t>(kOpeners)) << "round " << round;
    }
}

TEST_F(HistorySafety, FilesTheToolRefusesAreLeftByteForByteAsTheyWere)
{
    struct Case {
        const char* name;
        const char* sql; // applied to a history of this program
        const char* says;
    };
    const Case cases[] = {
        {"a newer program's schema", "UPDATE schema_version SET version=99", "nowszej wersji"},
        {"another program's database", "DROP TABLE schema_version; DROP TABLE devices", "nie jest historią"},
        {"devices as a view over an endless query",
         "DROP TABLE devices; CREATE VIEW devices(id, unique_number, model, firmware, first_seen, last_seen,"
         " operations) AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n)"
         " SELECT x, x, '', '', '', '', 0 FROM n",
         "nie jest historią"},
        {"a trigger", "CREATE TRIGGER t AFTER INSERT ON readouts BEGIN DELETE FROM operations; END",
         "nie jest historią"},
        {"a missing column", "ALTER TABLE operations DROP COLUMN detail", "nie jest historią"},
        {"an added column", "ALTER TABLE devices ADD COLUMN note TEXT", "nie jest historią"},
        {"an added table", "CREATE TABLE extra(x)", "nie jest historią"},
        {"an index of another shape",
         "DROP INDEX operations_by_device; CREATE INDEX operations_by_device "
         "ON operations(kind)",
         "nie jest historią"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        makeHistory(3);
        craft(path, c.sql);
        const std::string before = bytesOf(path);
        const auto filesBefore = filesInDir();
        {
            HistoryStore h;
            EXPECT_FALSE(h.Open(path.string()));
            EXPECT_FALSE(h.IsOpen());
            EXPECT_NE(h.LastError().find(c.says), std::string::npos) << h.LastError();
            EXPECT_EQ(h.RecordReadout(readout("KRV1")), 0);
            EXPECT_TRUE(h.Devices().empty());
        }
        EXPECT_TRUE(bytesOf(path) == before) << "the file was changed";
        EXPECT_EQ(filesInDir(), filesBefore);
    }
}

TEST_F(HistorySafety, ADamagedHistoryIsToldWrittenToNeverAndSetAsideOnlyWhenAsked)
{
    struct Case {
        const char* name;
        void (*damage)(const fs::path&);
    };
    const Case cases[] = {
        {"cut by 1000 bytes", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 1000); }},
        {"2000 garbage bytes inside a page",
         [](const fs::path& p) {
             std::string b = bytesOf(p);
             ASSERT_GT(b.size(), 4u * 4096u);
             for (std::size_t i = 0; i < 2000; ++i)
                 b[3 * 4096 + 40 + i] = static_cast<char>((i * 131 + 7) & 0xFF);
             writeBytes(p, b);
         }},
        {"not a database at all", [](const fs::path& p) { writeBytes(p, std::string(8192, 'x')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        makeHistory();
        c.damage(path);
        const std::string damaged = bytesOf(path);
        {
            HistoryStore h;
            int told = 0;
            h.OnOpenFailure = [&] { ++told; };
            h.OpenWhenUsed(path.string());
            EXPECT_EQ(h.RecordReadout(readout("KRV1")), 0);
            EXPECT_EQ(h.RecordOperation({"vat", "t", "com3", 9600, "ok", "KRV1", 0, 0, "", ""}), 0);
            EXPECT_FALSE(h.SetEnabled(false));
            EXPECT_EQ(told, 1);
            EXPECT_TRUE(h.IsDamaged());
            EXPECT_NE(h.LastError().find("uszkodzon"), std::string::npos) << h.LastError();
        }
        EXPECT_TRUE(bytesOf(path) == damaged) << "the damaged file was written to";
        EXPECT_EQ(filesInDir(), std::vector<std::string>{HistoryStore::kFileName});

        // Asked to, the store keeps the damaged file beside under a new name
        // and starts a new history in its place.
        HistoryStore h;
        EXPECT_FALSE(h.Open(path.string()));
        const std::string aside = h.SetAsideDamaged();
        ASSERT_FALSE(aside.empty()) << h.LastError();
        EXPECT_NE(fs::path(aside).filename().string().find("uszkodzona"), std::string::npos) << aside;
        EXPECT_EQ(fs::path(aside).parent_path(), dir);
        EXPECT_TRUE(bytesOf(aside) == damaged);
        ASSERT_TRUE(h.IsOpen());
        EXPECT_GT(h.RecordReadout(readout("KRV1")), 0);
        EXPECT_EQ(h.Devices().size(), 1u);
        h.Close();
        EXPECT_EQ(integrity(path), "ok");
        // Setting aside is asked of a damaged file only.
        EXPECT_EQ(h.SetAsideDamaged(), "");
    }
}

TEST_F(HistorySafety, DecodedSizesAreBoundedWhateverTheFileHolds)
{
    makeHistory(1);
    // One line of 65,536 bytes and an exchange naming it 2,000 times
    // (128 MiB decoded), and a readout whose type is 100,000 bytes long.
    std::string ids;
    for (int i = 0; i < 2000; ++i)
        ids += "\xFF\xFF\x0F"; // the varint of 0x3FFFF
    std::string hex;
    for (unsigned char ch : ids) {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[ch >> 4];
        hex += digits[ch & 15];
    }
    craft(path, "INSERT INTO lines(id, hash, text) VALUES(262143, 0, printf('%.*c', 65536, 'x'));"
                "UPDATE operations SET exchange=X'" +
                    hex +
                    "';"
                    "UPDATE readouts SET type=printf('%.*c', 100000, 't');"
                    "UPDATE operations SET before_readout=(SELECT id FROM readouts)");
    HistoryStore h;
    ASSERT_TRUE(h.Open(path.string())) << h.LastError();
    const auto ops = h.Operations("KRV10000");
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_LE(ops[0].exchange.size(), HistoryStore::kMaxExchangeBytes + 200);
    EXPECT_NE(ops[0].exchange.find("ucięta"), std::string::npos);
    ASSERT_TRUE(ops[0].before.has_value());
    EXPECT_LE(ops[0].before->type.size(), HistoryStore::kMaxFieldBytes);

    // Many operations naming that exchange: the whole read stays bounded.
    craft(path, "INSERT INTO operations(device_id, visit_id, kind, time, port, speed, result, exchange)"
                " SELECT device_id, visit_id, kind, time, port, speed, result, exchange FROM operations,"
                " (SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5"
                " UNION ALL SELECT 6 UNION ALL SELECT 7 UNION ALL SELECT 8 UNION ALL SELECT 9 UNION ALL"
                " SELECT 10 UNION ALL SELECT 11)");
    const auto many = h.Operations("KRV10000");
    ASSERT_EQ(many.size(), 12u);
    std::size_t total = 0;
    for (const auto& op : many)
        total += op.exchange.size();
    EXPECT_LE(total, HistoryStore::kMaxExchangesBytes + 12 * 200);
    EXPECT_NE(many.back().exchange.find("pominięta"), std::string::npos);
}

} // namespace
