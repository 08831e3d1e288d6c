// Arbitrary bytes as the facts of discovered devices: lines of five fields
// (instance id, hardware id, compatible id, friendly name, description)
// separated by TAB, parsed into port records, listed, found and reported.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ports/Usbclass.h"

namespace {

// Each line gives one record, an empty line included; missing fields stay empty and those after
// the fifth are dropped. "a TAB b" gives a, b and three empty fields, and a final line feed adds
// no record.
std::vector<korvel::DeviceFacts> parseFacts(std::string_view bytes)
{
    std::vector<korvel::DeviceFacts> devices;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // The npos case stands apart because npos + 1 wraps to 0, which would keep the same bytes
        // and loop forever.
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        std::string fields[5];
        for (std::string& f : fields) {
            const std::size_t tab = line.find('\t');
            f = std::string(line.substr(0, tab));
            line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        }
        devices.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return devices;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<korvel::DeviceFacts> devices =
        parseFacts(std::string_view(reinterpret_cast<const char*>(data), size));

    for (const korvel::DeviceFacts& d : devices) {
        const KorvelPortsType r = ParsePortRecord(d);
        if (r.deviceCode < 0 || r.deviceCode > 7)
            __builtin_trap();
        // The code in the record must follow from the description alone, whatever the ids say.
        if (r.deviceCode != DeviceCodeOf(d.description))
            __builtin_trap();
    }

    UsbClass list(std::make_unique<korvel::FixedDeviceSource>(devices));
    if (!list.Enumerate())
        __builtin_trap();
    for (int i = 0; i < list.Count(); ++i) {
        const KorvelPortsType* r = list.At(i);
        // Listed records have a port number of at least 1, and the key repeats it, so the order
        // checked below is by port number.
        if (r == nullptr || r->portNumber < 1 || r->key != r->portNumber)
            __builtin_trap();
        // Equal neighbours pass, so two devices may share a port number.
        if (i > 0 && list.At(i - 1)->key > r->key)
            __builtin_trap();
        // Only a hit is required, as with duplicates the record found may be another one.
        if (list.FindByNumber(r->portNumber) == nullptr)
            __builtin_trap();
        if (list.FindByName(r->portName.c_str()) == nullptr)
            __builtin_trap();
    }
    // Count() is one past the last record, and 0 for an empty list; both ends must give null.
    if (list.At(list.Count()) != nullptr || list.At(-1) != nullptr)
        __builtin_trap();
    list.AppendReport();
    if (list.Count() == 0 && list.reportText().Length() != 0)
        __builtin_trap();
    return 0;
}
