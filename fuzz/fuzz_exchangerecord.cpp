// Arbitrary bytes as a recorded exchange file: parsed into entries (or
// refused with a reason), split into questions and answers, and every entry
// written back as a line that parses to the same entry.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTemp.h"
#include "logs/ExchangeRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<korvel::RecordEntry> entries;
    std::string error;
    if (!korvel::ParseExchangeRecord(text, entries, error)) {
        KORVEL_FUZZ_CHECK(!error.empty());
        return 0;
    }
    korvel::ExchangesOf(entries);

    std::string written = "# KORVEL zapis wymiany 1\r\n";
    for (const korvel::RecordEntry& e : entries)
        written += korvel::RecordLine(e) + "\r\n";
    std::vector<korvel::RecordEntry> again;
    KORVEL_FUZZ_CHECK(korvel::ParseExchangeRecord(written, again, error));
    KORVEL_FUZZ_CHECK(again.size() == entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        KORVEL_FUZZ_CHECK(again[i].kind == entries[i].kind && again[i].bytes == entries[i].bytes &&
                          again[i].name == entries[i].name && again[i].speed == entries[i].speed);
    }
    return 0;
}
