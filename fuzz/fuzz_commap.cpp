// Arbitrary bytes as ports.kvl: the map is loaded, saved and loaded again;
// the second map has the same entries, resolves every name the same way,
// and saves to the same bytes. Names taken from the input are resolved too.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTemp.h"
#include "ports/ComMap.h"

namespace {

// An entry with every field empty ("com4=") says nothing and resolves by the
// default rule either way; a save leaves it out.
std::vector<korvel::ComMapEntry> meaningful(const korvel::ComMap& map)
{
    std::vector<korvel::ComMapEntry> out;
    for (const korvel::ComMapEntry& e : map.entries()) {
        if (!e.device.empty() || !e.desc.empty() || !e.hwid.empty() || !e.identity.empty())
            out.push_back(e);
    }
    return out;
}

bool sameEntries(const korvel::ComMap& a, const korvel::ComMap& b)
{
    const auto x = meaningful(a);
    const auto y = meaningful(b);
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].number != y[i].number || x[i].device != y[i].device || x[i].desc != y[i].desc ||
            x[i].hwid != y[i].hwid || x[i].identity != y[i].identity)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string& folder = korvel::fuzz::tempFolder();
    const std::string path = folder + "/" + korvel::ComMap::kFileName;
    korvel::fuzz::writeBytes(path, bytes);

    korvel::ComMap first(folder);
    KORVEL_FUZZ_CHECK(first.load()); // the file exists and is readable
    for (std::size_t i = 1; i < first.entries().size(); ++i) {
        KORVEL_FUZZ_CHECK(first.entries()[i - 1].number < first.entries()[i].number);
    }
    KORVEL_FUZZ_CHECK(first.save());
    const std::string savedOnce = korvel::fuzz::readBytes(path);

    korvel::ComMap second(folder);
    KORVEL_FUZZ_CHECK(second.load() && sameEntries(first, second));
    KORVEL_FUZZ_CHECK(second.save() && korvel::fuzz::readBytes(path) == savedOnce);

    std::vector<std::string> names = {"com1",       "COM3", "\\\\.\\com12", "com0", "com", "com99999",
                                      "/dev/ttyS0", "",     "\\\\.\\COM200"};
    for (const korvel::ComMapEntry& e : first.entries())
        names.push_back("com" + std::to_string(e.number));
    // Each input line is a name to resolve as well.
    std::size_t pos = 0;
    for (int n = 0; n < 32 && pos < bytes.size(); ++n) {
        const std::size_t end = std::min(bytes.find('\n', pos), bytes.size());
        names.emplace_back(bytes.substr(pos, end - pos));
        pos = end + 1;
    }
    for (const std::string& name : names) {
        KORVEL_FUZZ_CHECK(first.resolve(name) == second.resolve(name));
        const int number = korvel::ComMap::numberOfName(name);
        KORVEL_FUZZ_CHECK(number >= 0);
        second.numberForIdentity(name);
    }
    return 0;
}
