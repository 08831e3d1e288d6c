// Arbitrary bytes as the settings file: it is read, written and read again,
// and the second reading gives the same record as the first (what a save
// writes is a fixed point of loading).

#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzTemp.h"
#include "shell/Config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& folder = korvel::fuzz::tempFolder();
    const std::string path = folder + "/config.kvl";
    const std::string saved = folder + "/saved.kvl";
    korvel::fuzz::writeBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));

    ConfigType first;
    LoadConfig(path, first);
    const std::string text = ConfigText(first);
    KORVEL_FUZZ_CHECK(SaveConfig(saved, first));
    KORVEL_FUZZ_CHECK(korvel::fuzz::readBytes(saved) == text);

    ConfigType second;
    KORVEL_FUZZ_CHECK(LoadConfig(saved, second)); // our own file always reads to its end
    KORVEL_FUZZ_CHECK(ConfigText(second) == text);
    return 0;
}
