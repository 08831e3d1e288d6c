// Arbitrary bytes as the history database file: it is opened (a file that is
// not a history database is refused, never trusted), and when it opens its
// devices, their operations and the CSV export are read.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzTemp.h"
#include "history/HistoryStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = korvel::fuzz::tempFolder() + "/history.sqlite";
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(path + suffix, ec);
    korvel::fuzz::writeBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));

    korvel::history::HistoryStore store;
    if (!store.Open(path)) {
        KORVEL_FUZZ_CHECK(!store.LastError().empty());
        return 0;
    }
    store.SchemaVersion();
    store.Enabled();
    int devices = 0;
    for (const korvel::history::DeviceRow& d : store.Devices()) {
        if (++devices > 50)
            break;
        store.Device(d.uniqueNumber);
        store.Operations(d.uniqueNumber);
        store.ExportCsv(d.uniqueNumber);
    }
    store.Close();
    return 0;
}
