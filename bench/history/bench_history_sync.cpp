// The team history at size, against a PostgreSQL server of its own (durable:
// fsync on) over the local Unix socket: a full push of 10,000 devices x 100
// operations into an empty server, an incremental sync of 100 new operations
// into a server that holds them all, and the window's queries against that
// server (the device list, one device's operations; medians over repeats).
// Run: build/bench/history/bench_history_sync [FOLDER [--no-fsync]] (FOLDER
// keeps the filled local history between runs, as bench_history does; each
// run syncs a copy of it; --no-fsync runs the server without fsync, to tell
// its disk time from the rest).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "HistoryFill.h"
#include "PgServer.h"
#include "history/HistoryStore.h"
#include "history/HistorySync.h"
#include "history/PgHistoryStore.h"

using namespace korvel::bench;

namespace {

constexpr int kRepeats = 15;
constexpr int kIncrement = 100;

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "korvel-bench-history";
    fs::create_directories(folder);
    const std::string filled = (folder / korvel::history::HistoryStore::kFileName).string();
    if (!fs::exists(filled)) {
        const auto start = std::chrono::steady_clock::now();
        fill(filled);
        std::printf("filled %d devices x %d operations in %.0f ms\n", kDevices, kOperationsPerDevice,
                    msSince(start));
    }
    // A copy, upgraded and checkpointed before the clock starts.
    const std::string path = (folder / "sync-copy.sqlite").string();
    fs::remove(path);
    fs::remove(path + "-wal");
    fs::remove(path + "-shm");
    fs::copy_file(filled, path);
    korvel::history::HistoryStore local;
    if (!local.Open(path)) {
        std::printf("cannot open %s: %s\n", path.c_str(), local.LastError().c_str());
        return 1;
    }

    std::string error;
    const korvel::test::PgServerInfo server =
        korvel::test::StartPgServer(KORVEL_SOURCE_DIR "/scripts/history-server-init", error,
                                    !(argc > 2 && std::string(argv[2]) == "--no-fsync"));
    if (server.dir.empty() || !error.empty()) {
        std::printf("no PostgreSQL server: %s%s\n", server.unavailable.c_str(), error.c_str());
        korvel::test::StopPgServer(server);
        return server.unavailable.empty() ? 1 : 0;
    }
    korvel::test::PgSql(server, "admin",
                        "INSERT INTO korvel_history.installations VALUES ('" + local.Installation() +
                            "', 'jan')");
    const std::string conninfo = korvel::test::PgConnInfo(server, "jan");
    int status = 0;
    {
        korvel::history::PgHistoryStore pg;
        if (!pg.Open(conninfo, local.Installation())) {
            std::printf("cannot connect: %s\n", pg.LastError().c_str());
            korvel::test::StopPgServer(server);
            return 1;
        }
        auto start = std::chrono::steady_clock::now();
        korvel::history::SyncResult r = korvel::history::HistorySync(local, pg).Run();
        std::printf("full push (10,000 x 100):    %9.0f ms, %zu records%s%s\n", msSince(start), r.pushed,
                    r.ok ? "" : ", failed: ", r.error.c_str());
        status |= r.ok ? 0 : 1;

        for (int i = 0; i < kIncrement; ++i)
            local.RecordOperation(
                {"daily-report", "2026-12-19 10:00:00", "com3", 9600, "ok", number(1 + i * 97 % kDevices), 0,
                 0, "<com3><,> Zapytanie: [x1B]P1;26;12;19#r" + std::to_string(i) + "[x1B]\\\n", ""});
        start = std::chrono::steady_clock::now();
        r = korvel::history::HistorySync(local, pg).Run();
        std::printf("incremental sync (100 ops):  %9.1f ms, %zu records%s%s\n", msSince(start), r.pushed,
                    r.ok ? "" : ", failed: ", r.error.c_str());
        status |= r.ok && r.pushed >= kIncrement ? 0 : 1;

        std::vector<double> list, one;
        for (int k = 0; k < kRepeats; ++k) {
            start = std::chrono::steady_clock::now();
            const auto devices = pg.Devices();
            list.push_back(msSince(start));
            start = std::chrono::steady_clock::now();
            const auto ops = pg.Operations(number(1 + (k * 677) % kDevices));
            one.push_back(msSince(start));
            if (devices.size() != kDevices || ops.size() < kOperationsPerDevice)
                std::printf("unexpected counts: %zu devices, %zu operations\n", devices.size(), ops.size());
        }
        std::printf("server: list 10,000 devices: %9.2f ms (median of %d)\n", median(list), kRepeats);
        std::printf("server: one device's ops:    %9.2f ms\n", median(one));
    }
    local.Close();
    korvel::test::StopPgServer(server);
    fs::remove(path);
    fs::remove(path + "-wal");
    fs::remove(path + "-shm");
    return status;
}
