// The service history at size: 10,000 devices with 100 operations each.
// Prints the database size, then times (medians over repeats) opening the
// store and listing the devices, reading one device's operations with their
// before and after states, and the history window's show plus the choice of
// a device (offscreen). Run: build/bench/history/bench_history [FOLDER]
// (FOLDER keeps the database between runs; default a temporary folder).

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "HistoryFill.h"
#include "history/Historia.h"
#include "history/HistoryStore.h"

using namespace korvel::bench;

namespace {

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
        if (form.DeviceCount() != kDevices)
            std::printf("the window shows %d devices\n", form.DeviceCount());
        window.push_back(msSince(start));
        form.close();
    }
    std::printf("open the store:              %7.2f ms (median of %d)\n", median(open), kRepeats);
    std::printf("list 10,000 devices:         %7.2f ms\n", median(list));
    std::printf("one device's 100 operations: %7.2f ms\n", median(one));
    std::printf("window show + a device:      %7.2f ms\n", median(window));
    return 0;
}
