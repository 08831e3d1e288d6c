/*
 * Lists serial ports in two passes. The first walks the Setup API's device set for the Ports class
 * and turns each device's UTF-16 properties into CP1250 facts, adding a "(COMn)" from the registry
 * where the friendly name has no number. The second adds COM map entries that carry a description
 * or hardware id and whose number the first pass did not meet. The set of numbers already listed
 * links the passes, so the device pass has to run first and its facts win over the map's.
 */
#include "ports/DeviceSourceWin32.h"

// windows.h before the Setup API headers, which need its types.
#include <windows.h>

#include <setupapi.h>

#include <cstdio>
#include <set>
#include <stdexcept>

#include "ports/ComMap.h"

namespace korvel {

namespace {

// The code page of the 8-bit texts of the port list.
constexpr UINT kTextCodePage = 1250;
constexpr DWORD kInstanceIdRoom = 2048;

// Converts in two calls, the first measuring and the second filling. The length is passed
// explicitly, so no terminator is counted in the result.
std::string narrow(const wchar_t* text, std::size_t length)
{
    // WideCharToMultiByte treats a zero length as an error, so empty text is answered here.
    if (length == 0)
        return {};
    const int n =
        ::WideCharToMultiByte(kTextCodePage, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(kTextCodePage, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

// The first string of a property (a multi-string gives its first); empty
// when the device does not have the property.
std::string property(HDEVINFO list, SP_DEVINFO_DATA& device, DWORD which)
{
    DWORD type = 0;
    DWORD size = 0;
    ::SetupDiGetDeviceRegistryPropertyW(list, &device, which, &type, nullptr, 0, &size);
    // The first call only asks for the size; a property the device lacks leaves it at 0.
    if (size == 0)
        return {};
    // The size is in bytes. The two extra zeroed characters end the text even if the registry data
    // has no terminator: "COM3" stored with one is 10 bytes, so 7 characters are reserved.
    std::vector<wchar_t> value(size / sizeof(wchar_t) + 2, L'\0');
    if (!::SetupDiGetDeviceRegistryPropertyW(list, &device, which, &type,
                                             reinterpret_cast<BYTE*>(value.data()), size, nullptr))
        return {};
    if (type != REG_SZ && type != REG_MULTI_SZ && type != REG_EXPAND_SZ)
        return {};
    // Stopping at the first zero is what picks the first string of a multi-string.
    return narrow(value.data(), wcsnlen(value.data(), value.size()));
}

// The COM name the port driver keeps in the device's key ("COM3"), or empty.
std::string portName(HDEVINFO list, SP_DEVINFO_DATA& device)
{
    HKEY key = ::SetupDiOpenDevRegKey(list, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    // SetupDiOpenDevRegKey reports failure with INVALID_HANDLE_VALUE, not null.
    if (key == INVALID_HANDLE_VALUE || key == nullptr)
        return {};
    wchar_t value[64] = {};
    // One character is held back from the query, so the zeroed buffer stays terminated whatever is
    // read.
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    std::string name;
    if (::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
        name = narrow(value, wcsnlen(value, 63));
    ::RegCloseKey(key);
    return name;
}

// Changes ASCII letters only and keeps the length, so a position found in the upper-case copy is
// valid in the original text too.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The port number after "(COM" of a friendly name, as the port list reads it.
int friendlyNumber(const std::string& friendlyName)
{
    const std::string u = upper(friendlyName);
    const std::size_t at = u.find("(COM");
    if (at == std::string::npos)
        return 0;
    // Skips the parenthesis: "Adapter (com7)" hands "COM7)" to the COM map's parser.
    return ComMap::numberOfName(u.substr(at + 1));
}

// A described COM map entry, in the form the Linux source gives it too.
DeviceFacts mapFacts(const ComMapEntry& e)
{
    DeviceFacts f;
    char number[8];
    std::snprintf(number, sizeof number, "%04d", e.number);
    f.instanceId = "ROOT\\PORTS\\" + std::string(number);
    f.hardwareId = e.hwid;
    // An entry may have a hardware id alone, so a description is supplied here.
    f.description = e.desc.empty() ? std::string("Port szeregowy") : e.desc;
    std::string name = f.description;
    const std::string u = upper(name);
    // The number is read from the first "(COM", so earlier ones are broken up: entry 7 described
    // as "Foo (COM3)" becomes "Foo [COM3) (COM7)". The description fact keeps its own text.
    for (std::size_t at = u.find("(COM"); at != std::string::npos; at = u.find("(COM", at + 1))
        name[at] = '[';
    f.friendlyName = name + " (COM" + std::to_string(e.number) + ")";
    return f;
}

} // namespace

bool Win32ComPortExists(int number)
{
    if (number < 1)
        return false;
    const std::wstring dosName = L"COM" + std::to_wstring(number);
    wchar_t target[1024];
    return ::QueryDosDeviceW(dosName.c_str(), target, 1024) != 0;
}

// Returns false when the class or the device set cannot be obtained, but throws when enumeration
// breaks off midway; out may then hold the devices read so far.
bool DeviceSourceWin32::list(bool allInstalled, std::vector<DeviceFacts>& out)
{
    out.clear();
    GUID portsClass{};
    DWORD required = 0;
    if (!::SetupDiClassGuidsFromNameExW(L"Ports", &portsClass, 1, &required, nullptr, nullptr) ||
        required == 0)
        return false;
    // Without DIGCF_PRESENT the set also takes in devices that are not plugged in now.
    const DWORD flags = allInstalled ? DIGCF_ALLCLASSES : DIGCF_PRESENT;
    HDEVINFO list = ::SetupDiGetClassDevsExW(&portsClass, nullptr, nullptr, flags, nullptr, nullptr, nullptr);
    if (list == INVALID_HANDLE_VALUE)
        return false;
    std::set<int> listed;
    try {
        for (DWORD index = 0;; ++index) {
            SP_DEVINFO_DATA device{};
            // The Setup API checks cbSize to recognise the structure and refuses the call if it is
            // not set.
            device.cbSize = sizeof device;
            if (!::SetupDiEnumDeviceInfo(list, index, &device)) {
                // Running out of items is the normal end of the loop; another error must not pass
                // for a complete list.
                if (::GetLastError() == ERROR_NO_MORE_ITEMS)
                    break;
                throw std::runtime_error("SetupDiEnumDeviceInfo");
            }
            wchar_t id[kInstanceIdRoom] = {};
            if (!::SetupDiGetDeviceInstanceIdW(list, &device, id, kInstanceIdRoom, nullptr))
                continue;
            DeviceFacts f;
            f.instanceId = narrow(id, wcsnlen(id, kInstanceIdRoom));
            f.hardwareId = property(list, device, SPDRP_HARDWAREID);
            f.compatibleId = property(list, device, SPDRP_COMPATIBLEIDS);
            f.friendlyName = property(list, device, SPDRP_FRIENDLYNAME);
            f.description = property(list, device, SPDRP_DEVICEDESC);
            if (friendlyNumber(f.friendlyName) < 1) {
                const std::string com = portName(list, device);
                if (ComMap::numberOfName(com) > 0)
                    f.friendlyName =
                        (f.friendlyName.empty() ? f.description : f.friendlyName) + " (" + com + ")";
            }
            // Read again because the name may just have gained its "(COMn)"; it also has to happen
            // before f is moved away.
            const int number = friendlyNumber(f.friendlyName);
            if (number > 0)
                listed.insert(number);
            out.push_back(std::move(f));
        }
    } catch (...) {
        ::SetupDiDestroyDeviceInfoList(list);
        // The device set is a plain handle without a destructor, so it is freed here before the
        // exception goes on.
        throw;
    }
    ::SetupDiDestroyDeviceInfoList(list);

    // Ports Windows does not describe, as the COM map describes them.
    ComMap map;
    map.load();
    for (const ComMapEntry& e : map.entries()) {
        if (e.number < 1 || listed.count(e.number) != 0 || (e.desc.empty() && e.hwid.empty()))
            continue;
        if (!allInstalled && !Win32ComPortExists(e.number))
            continue;
        // Recording the number also keeps a second map entry with the same number out.
        listed.insert(e.number);
        out.push_back(mapFacts(e));
    }
    return true;
}

std::unique_ptr<DeviceSource> makePlatformDeviceSource()
{
    return std::make_unique<DeviceSourceWin32>();
}

} // namespace korvel
