#include "ports/DeviceSourceSysfs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "link/CodePage.h"
#include "link/Ibuffer.h"
#include "platform/FileReader.h"
#include "platform/ProgramFolder.h"
#include "ports/ComMap.h"

namespace korvel {

namespace fs = std::filesystem;

namespace {

// The 8250 driver registers placeholder ttyS ports under this platform
// device; they have no hardware behind them.
constexpr const char* kPlaceholderDevice = "serial8250";
constexpr const char* kUsbFallbackDescription = "Port szeregowy USB";
constexpr const char* kBuiltinDescription = "Port komunikacyjny";
constexpr const char* kOtherDescription = "Port szeregowy";

std::string readAttribute(const fs::path& file)
{
    // An attribute is one short line; its first 256 bytes are all that counts.
    std::string text;
    const FileReadStatus read = ReadRegularFile(file.string(), text, 256);
    if (read != FileReadStatus::Ok && read != FileReadStatus::TooLarge)
        return {};
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\0')) {
        text.pop_back();
    }
    return text;
}

std::string lower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string upper(std::string s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Four hex digits, zero-padded (sysfs gives idVendor as "f15c", bcdDevice as "0410").
std::string hex4(const std::string& s)
{
    std::string t = lower(s);
    if (t.size() < 4)
        t.insert(0, 4 - t.size(), '0');
    return t;
}

bool pathExists(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(p, ec);
}

bool startsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

std::string escapeSerial(const std::string& serial);

// A numeric attribute (hex digits in any kernel) with control bytes as %HH,
// so that an odd file never breaks the one-line identity or facts.
std::string numericAttribute(const fs::path& file)
{
    return escapeSerial(readAttribute(file));
}

// A string descriptor (product, interface) as one line of text: control bytes
// inside it become spaces, since it is shown and recorded as a description.
std::string textAttribute(const fs::path& file)
{
    std::string text = readAttribute(file);
    for (char& c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            c = ' ';
    }
    return text;
}

// Fills the USB facts from the interface and device directories above `dir`.
bool readUsb(fs::path dir, SysfsSerialDevice& d)
{
    fs::path interfaceDir;
    for (int depth = 0; depth < 8 && !dir.empty() && dir != dir.root_path();
         ++depth, dir = dir.parent_path()) {
        if (interfaceDir.empty() && pathExists(dir / "bInterfaceNumber")) {
            interfaceDir = dir;
        } else if (!interfaceDir.empty() && pathExists(dir / "idVendor")) {
            d.usb = true;
            d.vendor = hex4(numericAttribute(dir / "idVendor"));
            d.product = hex4(numericAttribute(dir / "idProduct"));
            d.revision = hex4(numericAttribute(dir / "bcdDevice"));
            d.productText = textAttribute(dir / "product");
            d.interfaceText = textAttribute(interfaceDir / "interface");
            d.serial = readAttribute(dir / "serial");
            d.usbPath = dir.filename().string();
            const std::string count = readAttribute(dir / "bNumInterfaces");
            d.interfaceCount = count.empty() ? 1 : std::max(1, std::atoi(count.c_str()));
            d.interfaceNumber = lower(numericAttribute(interfaceDir / "bInterfaceNumber"));
            if (d.interfaceNumber.empty())
                d.interfaceNumber = "00";
            d.interfaceClass = upper(numericAttribute(interfaceDir / "bInterfaceClass"));
            d.interfaceSubClass = upper(numericAttribute(interfaceDir / "bInterfaceSubClass"));
            d.interfaceProtocol = upper(numericAttribute(interfaceDir / "bInterfaceProtocol"));
            return true;
        }
    }
    return false;
}

std::string fileName(const fs::path& p)
{
    return p.filename().string();
}

std::string canonical(const fs::path& p)
{
    std::error_code ec;
    const fs::path c = fs::weakly_canonical(p, ec);
    return ec ? p.string() : c.string();
}

// "<description> (COMn)". The port list takes the number after the first
// "(COM" of the friendly name, so one inside the description (a product string
// "USB Serial (COM7)") is defused: the number is always the map's.
std::string friendlyNameFor(const std::string& description, int number)
{
    std::string name = description;
    const std::string upperName = upper(name);
    for (std::size_t at = upperName.find("(COM"); at != std::string::npos;
         at = upperName.find("(COM", at + 1))
        name[at] = '[';
    return name + " (COM" + std::to_string(number) + ")";
}

// Control bytes (CR, LF, NUL ...) of a serial number as %HH: the identity is
// one line of the map, and the instance identifier one line of the report.
std::string escapeSerial(const std::string& serial)
{
    std::string out;
    for (const char c : serial) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            out += hex;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// `bySocket`: the serial number is shared with another adapter plugged in now,
// so the instance follows the USB socket as it does without a serial number.
DeviceFacts usbFacts(const SysfsSerialDevice& d, int number, bool bySocket)
{
    DeviceFacts f;
    const std::string vidPid = "VID_" + upper(d.vendor) + "&PID_" + upper(d.product);
    const bool composite = d.interfaceCount > 1;
    const std::string mi = composite ? "&MI_" + upper(d.interfaceNumber) : std::string();
    const std::string serial = escapeSerial(d.serial);
    f.hardwareId = "USB\\" + vidPid + "&REV_" + upper(d.revision) + mi;
    f.compatibleId = "USB\\Class_" + d.interfaceClass + "&SubClass_" + d.interfaceSubClass + "&Prot_" +
                     d.interfaceProtocol;
    // With a serial number the instance follows the adapter; without one it
    // follows the USB socket (bus, port path and interface).
    if (!serial.empty() && !composite && !bySocket) {
        f.instanceId = "USB\\" + vidPid + "\\" + serial;
    } else {
        std::string socket;
        for (char c : d.usbPath) {
            if (c >= '0' && c <= '9')
                socket.push_back(c);
        }
        if (socket.empty())
            socket = "0";
        f.instanceId = "USB\\" + vidPid + mi + "\\" + (serial.empty() || bySocket ? socket : serial) + "&0&" +
                       upper(d.interfaceNumber);
    }
    // Each interface of a composite device (a printer with its journal port)
    // names itself; the product string names the whole device.
    const std::string& text = composite && !d.interfaceText.empty() ? d.interfaceText : d.productText;
    f.description = text.empty() ? kUsbFallbackDescription : Utf8ToCp1250(text);
    f.friendlyName = friendlyNameFor(f.description, number);
    return f;
}

DeviceFacts builtinFacts(const SysfsSerialDevice& d, int number)
{
    DeviceFacts f;
    const std::string id = d.pnpId.empty() ? "SERIAL8250" : upper(d.pnpId);
    f.instanceId = "ACPI\\" + id + "\\" + std::to_string(d.index);
    f.hardwareId = "ACPI\\" + id;
    f.compatibleId = "*PNP0501";
    f.description = kBuiltinDescription;
    f.friendlyName = friendlyNameFor(f.description, number);
    return f;
}

// An entry of the COM map that sysfs does not know (a pseudo-terminal of the
// virtual printer, a device named by hand), or a remembered adapter that is
// not plugged in now.
DeviceFacts mapFacts(const ComMapEntry& e)
{
    DeviceFacts f;
    char number[8];
    std::snprintf(number, sizeof number, "%04d", e.number);
    f.instanceId = "ROOT\\PORTS\\" + std::string(number);
    f.hardwareId = e.hwid;
    f.description =
        !e.desc.empty() ? e.desc : (e.identity.empty() ? kOtherDescription : kUsbFallbackDescription);
    if (f.hardwareId.empty() && !e.identity.empty()) {
        // The identity starts with the adapter's vendor and product.
        const std::size_t a = e.identity.find("vid=");
        const std::size_t b = e.identity.find("pid=");
        if (a != std::string::npos && b != std::string::npos) {
            f.hardwareId = "USB\\VID_" + upper(e.identity.substr(a + 4, 4)) + "&PID_" +
                           upper(e.identity.substr(b + 4, 4));
        }
    }
    f.friendlyName = friendlyNameFor(f.description, e.number);
    return f;
}

} // namespace

std::string Utf8ToCp1250(const std::string& utf8)
{
    return AnsiFromUtf8(utf8);
}

std::vector<SysfsSerialDevice> ScanSysfsSerial(const std::string& sysfsRoot)
{
    std::vector<SysfsSerialDevice> found;
    const fs::path ttyClass = fs::path(sysfsRoot) / "class" / "tty";
    std::error_code ec;
    fs::directory_iterator it(ttyClass, ec);
    if (ec)
        return found;
    for (const fs::directory_entry& entry : it) {
        const std::string name = fileName(entry.path());
        const fs::path deviceLink = entry.path() / "device";
        if (!pathExists(deviceLink))
            continue; // virtual consoles, pseudo-terminals
        SysfsSerialDevice d;
        d.name = name;
        d.devicePath = "/dev/" + name;
        std::error_code cec;
        const fs::path device = fs::canonical(deviceLink, cec);
        if (cec)
            continue;
        if (readUsb(device, d)) {
            found.push_back(d);
            continue;
        }
        if (!startsWith(name, "ttyS"))
            continue;
        const std::string digits = name.substr(4);
        if (digits.empty() ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        // A placeholder port hangs under the 8250 platform device, driven by
        // the 8250 driver, and its UART type reads 0 (unknown).
        std::error_code dec;
        const fs::path driver = fs::canonical(deviceLink / "driver", dec);
        const std::string driverName = dec ? std::string() : fileName(driver);
        const std::string type = readAttribute(entry.path() / "type");
        const bool placeholder =
            fileName(device) == kPlaceholderDevice || driverName.empty() || driverName == kPlaceholderDevice;
        if (placeholder && (type.empty() || type == "0"))
            continue;
        d.index = std::atoi(digits.c_str());
        d.pnpId = numericAttribute(device / "id");
        found.push_back(d);
    }
    std::sort(found.begin(), found.end(),
              [](const SysfsSerialDevice& a, const SysfsSerialDevice& b) { return a.name < b.name; });
    return found;
}

std::string SysfsIdentity(const SysfsSerialDevice& d)
{
    std::string id = "usb:vid=" + d.vendor + ",pid=" + d.product;
    if (!d.serial.empty()) {
        id += ",serial=" + escapeSerial(d.serial);
    } else {
        id += ",path=" + d.usbPath;
    }
    return id + ",if=" + d.interfaceNumber;
}

std::string SysfsSocketIdentity(const SysfsSerialDevice& d)
{
    if (d.serial.empty())
        return SysfsIdentity(d);
    return "usb:vid=" + d.vendor + ",pid=" + d.product + ",serial=" + escapeSerial(d.serial) +
           ",path=" + d.usbPath + ",if=" + d.interfaceNumber;
}

namespace {

// How many USB devices of the scan share the identity of `d`.
std::size_t sharing(const std::vector<SysfsSerialDevice>& devices, const SysfsSerialDevice& d)
{
    const std::string identity = SysfsIdentity(d);
    return static_cast<std::size_t>(
        std::count_if(devices.begin(), devices.end(),
                      [&](const SysfsSerialDevice& o) { return o.usb && SysfsIdentity(o) == identity; }));
}

} // namespace

std::string ResolveSysfsIdentity(const std::string& sysfsRoot, const std::string& identity)
{
    const std::vector<SysfsSerialDevice> devices = ScanSysfsSerial(sysfsRoot);
    for (const SysfsSerialDevice& d : devices) {
        if (!d.usb)
            continue;
        // A socket identity names one adapter; a shared serial identity names
        // none while its twins are plugged in together.
        if (SysfsSocketIdentity(d) == identity || (SysfsIdentity(d) == identity && sharing(devices, d) == 1))
            return d.devicePath;
    }
    return {};
}

void InstallSysfsIdentityResolver(const std::string& sysfsRoot)
{
    ComMap::setIdentityResolver(
        [sysfsRoot](const std::string& identity) { return ResolveSysfsIdentity(sysfsRoot, identity); });
}

namespace {

// The identity each USB device is numbered by (empty for other devices). An
// adapter whose socket was recorded once keeps its socket identity; adapters
// sharing vendor, product, serial number and interface (clones with one
// serial) are told apart by their sockets. The first such adapter without a
// socket entry takes over the number its shared identity had, preferring the
// device the entry was recorded with, so that number stays where it was.
std::vector<std::string> usbIdentities(const std::vector<SysfsSerialDevice>& devices, ComMap& map,
                                       bool& mapChanged)
{
    std::vector<std::string> identities(devices.size());
    std::set<std::string> migrated;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const SysfsSerialDevice& d = devices[i];
        if (!d.usb)
            continue;
        const std::string base = SysfsIdentity(d);
        const std::string socket = SysfsSocketIdentity(d);
        if (socket == base || map.numberForIdentity(socket) >= 1 || sharing(devices, d) == 1) {
            identities[i] = map.numberForIdentity(socket) >= 1 ? socket : base;
            continue;
        }
        identities[i] = socket;
        const int shared = map.numberForIdentity(base);
        if (shared < 1 || migrated.count(base) != 0)
            continue;
        migrated.insert(base);
        const ComMapEntry* entry = map.find(shared);
        const SysfsSerialDevice* heir = nullptr;
        for (const SysfsSerialDevice& o : devices) {
            if (!o.usb || SysfsIdentity(o) != base || map.numberForIdentity(SysfsSocketIdentity(o)) >= 1)
                continue;
            if (heir == nullptr || (entry != nullptr && o.devicePath == entry->device))
                heir = &o;
        }
        if (heir == nullptr || entry == nullptr)
            continue;
        ComMapEntry moved = *entry;
        moved.identity = SysfsSocketIdentity(*heir);
        moved.device = heir->devicePath;
        if (map.set(moved))
            mapChanged = true;
    }
    return identities;
}

} // namespace

DeviceSourceSysfs::DeviceSourceSysfs(std::string sysfsRoot, std::string programFolderPath)
    : m_root(std::move(sysfsRoot)), m_folder(std::move(programFolderPath))
{
}

bool DeviceSourceSysfs::list(bool allInstalled, std::vector<DeviceFacts>& out)
{
    out.clear();
    // The same map the serial backend opens through (the per-user copy when
    // the program folder is not writable), so that numbers always agree.
    ComMap map = m_folder.empty() ? ComMap() : ComMap(m_folder);
    map.load(); // a missing map is an empty one

    std::set<int> listed;
    const auto entryForDevice = [&](const std::string& path) -> const ComMapEntry* {
        const std::string real = canonical(path);
        for (const ComMapEntry& e : map.entries()) {
            if (e.identity.empty() && !e.device.empty() &&
                (e.device == path || canonical(e.device) == real)) {
                return &e;
            }
        }
        return nullptr;
    };

    const std::vector<SysfsSerialDevice> devices = ScanSysfsSerial(m_root);
    // New adapters never take the default number of one of the machine's own ports.
    std::set<int> builtinNumbers;
    for (const SysfsSerialDevice& d : devices) {
        if (!d.usb)
            builtinNumbers.insert(d.index + 1);
    }
    bool mapChanged = false;
    const std::vector<std::string> identities = usbIdentities(devices, map, mapChanged);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const SysfsSerialDevice& d = devices[i];
        int number = 0;
        const ComMapEntry* entry = nullptr;
        bool byIdentity = false;
        if (d.usb) {
            // An adapter keeps the number recorded for its identity; one named
            // by path in the map takes that entry; a new one gets a number.
            const std::string& identity = identities[i];
            number = map.numberForIdentity(identity);
            byIdentity = number >= 1;
            if (number < 1) {
                entry = entryForDevice(d.devicePath);
                if (entry != nullptr) {
                    number = entry->number;
                } else {
                    number = map.assign(identity, d.devicePath, builtinNumbers);
                    byIdentity = number >= 1;
                }
            }
        } else if ((entry = entryForDevice(d.devicePath)) != nullptr) {
            number = entry->number;
        } else {
            number = d.index + 1;
            if (map.find(number) != nullptr)
                number = 0; // the map gives that number to another device
        }
        if (number < 1 || listed.count(number) != 0)
            continue;
        listed.insert(number);
        DeviceFacts f =
            d.usb ? usbFacts(d, number, identities[i] != SysfsIdentity(d)) : builtinFacts(d, number);
        if (byIdentity) {
            // The map remembers what the adapter is, so that the report of all
            // installed ports still tells it while it is unplugged.
            const ComMapEntry* known = map.find(number);
            if (known != nullptr && (known->desc != f.description || known->hwid != f.hardwareId)) {
                ComMapEntry remembered = *known;
                remembered.desc = f.description;
                remembered.hwid = f.hardwareId;
                if (map.set(remembered))
                    mapChanged = true;
            }
        } else {
            // A device named by hand in the map is described as the map says.
            if (entry != nullptr && !entry->desc.empty()) {
                f.description = entry->desc;
                f.friendlyName = friendlyNameFor(f.description, number);
            }
            if (entry != nullptr && !entry->hwid.empty())
                f.hardwareId = entry->hwid;
        }
        out.push_back(std::move(f));
    }
    if (mapChanged)
        map.save();

    // Entries sysfs does not show: present when their device path exists;
    // remembered adapters and vanished paths only with allInstalled.
    for (const ComMapEntry& e : map.entries()) {
        if (e.number < 1 || listed.count(e.number) != 0)
            continue;
        const bool present = e.identity.empty() && !e.device.empty() && pathExists(e.device);
        if (!present && !allInstalled)
            continue;
        if (!present && e.identity.empty() && e.device.empty())
            continue;
        listed.insert(e.number);
        out.push_back(mapFacts(e));
    }
    return true;
}

namespace {
DeviceSourceFactory& factorySlot()
{
    static DeviceSourceFactory factory;
    return factory;
}
} // namespace

std::unique_ptr<DeviceSource> makeDeviceSource()
{
    if (factorySlot())
        return factorySlot()();
    InstallSysfsIdentityResolver("/sys");
    return std::make_unique<DeviceSourceSysfs>("/sys");
}

DeviceSourceFactory setDeviceSourceFactory(DeviceSourceFactory factory)
{
    return std::exchange(factorySlot(), std::move(factory));
}

} // namespace korvel
