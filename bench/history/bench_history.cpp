// The service history at size: 10,000 devices with 100 operations each.
// Prints the database size, then times (medians over repeats) opening the
// store and listing the devices, reading one device's operations with their
// before and after states, and the history window's show plus the choice of
// a device (offscreen). Run: build/bench/history/bench_history [FOLDER]
// (FOLDER keeps the database between runs; default a temporary folder).

#include <QApplication>
#include <QTableWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "history/Historia.h"
#include "history/HistoryStore.h"

namespace {

constexpr int kDevices = 10000;
constexpr int kOperationsPerDevice = 100;
constexpr int kRepeats = 15;

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string number(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "KRV%08d", i);
    return buf;
}

// Fills the database through SQL in one transaction: the store's own
// recording commits every operation, which is what the tool wants and far
// too slow for a million rows of test data.
void fill(const std::string& path)
{
    {
        korvel::history::HistoryStore schema;
        schema.Open(path);
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* dev = nullptr;
    sqlite3_stmt* visit = nullptr;
    sqlite3_stmt* readout = nullptr;
    sqlite3_stmt* op = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO devices(id, unique_number, model, firmware, first_seen, last_seen)"
                       " VALUES(?, ?, 'KORVEL STRADA', '2.03', '2025-01-02 08:00:00', '2026-12-18 10:00:00')",
                       -1, &dev, nullptr);
    sqlite3_prepare_v2(
        db,
        "INSERT INTO visits(id, device_id, started, port, speed) VALUES(?, ?, '2026-01-01', 'com3', 9600)",
        -1, &visit, nullptr);
    sqlite3_prepare_v2(
        db,
        "INSERT INTO readouts(id, device_id, time, port, speed, type, firmware, mode, unique_number,"
        " clock, vat_a, vat_b, vat_c, vat_d, vat_e, vat_f, vat_g) VALUES(?, ?, '2026-01-01 10:00:00',"
        " 'com3', 9600, 'KORVEL STRADA', '2.03', 'Tryb szkoleniowy.', ?, '2026-01-01 10:00',"
        " '23.00', '8.00', '5.00', '0.00', 'nieaktywna', 'nieaktywna', 'zwolniona')",
        -1, &readout, nullptr);
    sqlite3_prepare_v2(
        db,
        "INSERT INTO operations(device_id, visit_id, kind, time, port, speed, result, before_readout,"
        " after_readout, exchange) VALUES(?, ?, 'header', '2026-01-01 10:01:00', 'com3', 9600, 'ok',"
        " ?, ?, 'Q 1B 50 30 3B 31 ... 1B 5C')",
        -1, &op, nullptr);
    std::int64_t readoutId = 0;
    for (int d = 1; d <= kDevices; ++d) {
        const std::string n = number(d);
        sqlite3_bind_int(dev, 1, d);
        sqlite3_bind_text(dev, 2, n.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(dev);
        sqlite3_reset(dev);
        sqlite3_bind_int(visit, 1, d);
        sqlite3_bind_int(visit, 2, d);
        sqlite3_step(visit);
        sqlite3_reset(visit);
        for (int o = 0; o < kOperationsPerDevice; ++o) {
            sqlite3_bind_int64(readout, 1, ++readoutId);
            sqlite3_bind_int(readout, 2, d);
            sqlite3_bind_text(readout, 3, n.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(readout);
            sqlite3_reset(readout);
            sqlite3_bind_int(op, 1, d);
            sqlite3_bind_int(op, 2, d);
            sqlite3_bind_int64(op, 3, readoutId);
            sqlite3_bind_int64(op, 4, readoutId);
            sqlite3_step(op);
            sqlite3_reset(op);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    for (sqlite3_stmt* s : {dev, visit, readout, op})
        sqlite3_finalize(s);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    namespace fs = std::filesystem;
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "korvel-bench-history";
    fs::create_directories(folder);
    const std::string path = (folder / korvel::history::HistoryStore::kFileName).string();
    if (!fs::exists(path)) {
        const auto start = std::chrono::steady_clock::now();
        fill(path);
        std::printf("filled %d devices x %d operations in %.0f ms\n", kDevices, kOperationsPerDevice,
                    msSince(start));
    }
    std::printf("database size: %.1f MB\n", static_cast<double>(fs::file_size(path)) / 1e6);

    std::vector<double> open, list, one, window;
    THistoriaForm form;
    form.SetHistoryPath(path);
    for (int r = 0; r < kRepeats; ++r) {
        auto start = std::chrono::steady_clock::now();
        korvel::history::HistoryStore store;
        store.Open(path);
        open.push_back(msSince(start));
        start = std::chrono::steady_clock::now();
        const auto devices = store.Devices();
        list.push_back(msSince(start));
        start = std::chrono::steady_clock::now();
        const auto ops = store.Operations(number(1 + (r * 677) % kDevices));
        one.push_back(msSince(start));
        if (devices.size() != kDevices || ops.size() != kOperationsPerDevice)
            std::printf("unexpected counts: %zu devices, %zu operations\n", devices.size(), ops.size());

        start = std::chrono::steady_clock::now();
        form.show();
        form.SelectDevice(r % kDevices);
        app.processEvents();
        window.push_back(msSince(start));
        form.close();
    }
    std::printf("open the store:              %7.2f ms (median of %d)\n", median(open), kRepeats);
    std::printf("list 10,000 devices:         %7.2f ms\n", median(list));
    std::printf("one device's 100 operations: %7.2f ms\n", median(one));
    std::printf("window show + a device:      %7.2f ms\n", median(window));
    return 0;
}
