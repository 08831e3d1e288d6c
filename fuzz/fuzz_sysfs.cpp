// Arbitrary bytes as the sysfs facts of two USB adapters and one built-in
// port: a tree in the sysfs layout is generated from them (attributes of any
// bytes, CR, LF and NUL included, or missing), scanned, listed as device
// facts with the COM map in a temporary folder, and parsed into port
// records. Facts are one line each and the map stays a map of lines.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "FuzzTemp.h"
#include "ports/ComMap.h"
#include "ports/DeviceSourceSysfs.h"
#include "ports/Usbclass.h"

namespace fs = std::filesystem;

namespace {

using Input = FuzzInput;

constexpr const char* kDeviceAttributes[] = {"idVendor", "idProduct", "bcdDevice",
                                             "product",  "serial",    "bNumInterfaces"};
constexpr const char* kInterfaceAttributes[] = {"bInterfaceNumber", "interface", "bInterfaceClass",
                                                "bInterfaceSubClass", "bInterfaceProtocol"};

void put(const fs::path& file, const std::string& bytes)
{
    korvel::fuzz::writeBytes(file.string(), bytes);
}

void link(const fs::path& target, const fs::path& at)
{
    std::error_code ec;
    fs::create_directory_symlink(target, at, ec);
}

// One adapter: ttyUSB<n> below interface :1.<n> of USB device `usbDir` (or
// ttyACM<n> as the interface itself when acm is set).
void adapter(Input& in, const fs::path& root, const fs::path& usbDir, int n, bool acm)
{
    const unsigned missing = in.byte() | (unsigned{in.byte()} << 8);
    fs::create_directories(usbDir);
    int bit = 0;
    for (const char* name : kDeviceAttributes) {
        const std::string value = in.text();
        if ((missing & (1u << bit++)) == 0)
            put(usbDir / name, value);
    }
    const fs::path iface = usbDir / (usbDir.filename().string() + ":1." + std::to_string(n));
    fs::create_directories(iface);
    for (const char* name : kInterfaceAttributes) {
        const std::string value = in.text();
        if ((missing & (1u << bit++)) == 0)
            put(iface / name, value);
    }
    const std::string tty = (acm ? "ttyACM" : "ttyUSB") + std::to_string(n);
    fs::path device = iface;
    if (!acm) {
        device = iface / tty;
        fs::create_directories(device);
    }
    fs::create_directories(root / "class" / "tty" / tty);
    link(device, root / "class" / "tty" / tty / "device");
}

bool oneLine(const std::string& s)
{
    return s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// Texts the map gives back as they were typed into it may hold any byte but
// a line feed.
bool noLineFeed(const std::string& s)
{
    return s.find('\n') == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in{std::string_view(reinterpret_cast<const char*>(data), size)};
    const fs::path base = korvel::fuzz::tempFolder();
    const fs::path root = base / "sys";
    const fs::path folder = base / "program";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    const fs::path bus = root / "devices" / "pci0000:00" / "usb1";

    const std::uint8_t shape = in.byte();
    adapter(in, root, bus / "1-2", 0, false);
    // The second adapter: another interface of the same device (composite),
    // or a device of its own, driven as ttyUSB or ttyACM.
    adapter(in, root, (shape & 1) != 0 ? bus / "1-2" : bus / "1-3", 1, (shape & 2) != 0);
    if ((shape & 4) != 0) {
        const fs::path port = root / "devices" / "pnp0" / "00:01";
        fs::create_directories(port / "tty" / "ttyS0");
        put(port / "id", in.text());
        fs::create_directories(root / "bus" / "pnp" / "drivers" / "serial");
        link(root / "bus" / "pnp" / "drivers" / "serial", port / "driver");
        fs::create_directories(root / "class" / "tty" / "ttyS0");
        link(port / "tty" / "ttyS0", root / "class" / "tty" / "ttyS0" / "device");
        put(root / "class" / "tty" / "ttyS0" / "type", in.text());
    }
    if ((shape & 8) != 0)
        put(folder / korvel::ComMap::kFileName, std::string(in.rest));

    const std::vector<korvel::SysfsSerialDevice> scanned = korvel::ScanSysfsSerial(root.string());
    KORVEL_FUZZ_CHECK(scanned.size() <= 3);
    for (const korvel::SysfsSerialDevice& d : scanned) {
        KORVEL_FUZZ_CHECK(!d.name.empty() && d.devicePath == "/dev/" + d.name);
        KORVEL_FUZZ_CHECK(!d.usb ||
                          (oneLine(korvel::SysfsIdentity(d)) && oneLine(korvel::SysfsSocketIdentity(d))));
    }

    for (const bool all : {false, true}) {
        korvel::DeviceSourceSysfs source(root.string(), folder.string());
        std::vector<korvel::DeviceFacts> facts;
        KORVEL_FUZZ_CHECK(source.list(all, facts));
        for (const korvel::DeviceFacts& f : facts) {
            KORVEL_FUZZ_CHECK(oneLine(f.instanceId));
            KORVEL_FUZZ_CHECK(noLineFeed(f.hardwareId));
            KORVEL_FUZZ_CHECK(noLineFeed(f.friendlyName));
            KORVEL_FUZZ_CHECK(noLineFeed(f.description));
        }
        UsbClass list(std::make_unique<korvel::FixedDeviceSource>(facts));
        KORVEL_FUZZ_CHECK(list.Enumerate());
        list.AppendReport();
    }

    // The map the listing recorded reads back as the same entries.
    korvel::ComMap map(folder.string());
    KORVEL_FUZZ_CHECK(map.load());
    korvel::ComMap again(folder.string());
    if (map.save()) {
        again.load();
        KORVEL_FUZZ_CHECK(again.entries().size() == map.entries().size());
        for (std::size_t i = 0; i < map.entries().size(); ++i) {
            const korvel::ComMapEntry& a = map.entries()[i];
            const korvel::ComMapEntry& b = again.entries()[i];
            KORVEL_FUZZ_CHECK(a.number == b.number && a.desc == b.desc && a.hwid == b.hwid &&
                              a.identity == b.identity);
        }
    }
    for (const korvel::SysfsSerialDevice& d : scanned) {
        if (d.usb)
            korvel::ResolveSysfsIdentity(root.string(), korvel::SysfsSocketIdentity(d));
    }
    return 0;
}
