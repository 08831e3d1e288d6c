#pragma once
// The Linux device source: serial devices read from sysfs (USB adapters with
// their vendor, product, revision, product string and serial number; built-in
// ports with hardware behind them) and the COM map's entries, given in the
// forms the port list parses. Never opens a port.
//
// Forms of the facts:
//   USB adapter   instance USB\VID_vvvv&PID_pppp\<serial> (without a serial
//                 number, or on a composite device: ...[&MI_ii]\<serial or
//                 port path digits>&0&<interface>), hardware id
//                 USB\VID_vvvv&PID_pppp&REV_rrrr[&MI_ii], compatible id
//                 USB\Class_cc&SubClass_ss&Prot_pp, description = the product
//                 string (on a composite device the interface's own string,
//                 where it has one), friendly name "<description> (COMn)" with
//                 any "(COM" inside the description defused, so the number
//                 parsed from it is always the map's
//   built-in port instance ACPI\<PNP id>\<n>, hardware id ACPI\<PNP id>,
//                 description "Port komunikacyjny"
//   COM map entry instance ROOT\PORTS\<nnnn>, hardware id and description
//                 from comN.hwid and comN.desc
// COM numbers: an adapter keeps the number the map records for its identity
// (a new one is given the lowest free number from 3 up and recorded, with its
// description and hardware id, so that the report of all installed ports
// still tells what it is while it is unplugged); adapters that share one
// serial number are numbered by USB socket; an entry naming the device path
// gives its number; ttyS<n> is com<n+1>.

#include <string>
#include <vector>

#include "ports/DeviceSource.h"

namespace korvel {

// One serial device found under a sysfs root.
struct SysfsSerialDevice {
    std::string name;       // ttyUSB0, ttyACM1, ttyS0
    std::string devicePath; // /dev/<name>
    bool usb = false;
    // USB adapters (four lower-case hex digits for vendor, product, revision).
    std::string vendor, product, revision;
    std::string productText;   // the product string, UTF-8 as sysfs holds it
    std::string interfaceText; // the interface's own string (composite devices name each port)
    std::string serial;
    std::string usbPath;         // bus-port path of the USB device, e.g. 1-2.3
    std::string interfaceNumber; // two hex digits
    std::string interfaceClass, interfaceSubClass, interfaceProtocol;
    int interfaceCount = 1;
    // Built-in ports: the index n of ttyS<n> and the hardware identifier the
    // firmware gives (e.g. PNP0501), if any.
    int index = -1;
    std::string pnpId;
};

// Serial devices with hardware behind them under `sysfsRoot` (normally "/sys"),
// sorted by name. Placeholder ttyS ports without a device are left out.
std::vector<SysfsSerialDevice> ScanSysfsSerial(const std::string& sysfsRoot);

// The identity the COM map records an adapter by: vendor, product, serial
// number and interface, or the USB port path when there is no serial number.
// Control bytes of the serial number appear as %HH.
std::string SysfsIdentity(const SysfsSerialDevice& device);
// The identity by USB socket as well: vendor, product, serial number, port
// path and interface. Adapters that share a serial number (clones) are
// numbered by it, and keep it once recorded.
std::string SysfsSocketIdentity(const SysfsSerialDevice& device);

// Device path of the adapter with that identity under `sysfsRoot`; empty when
// it is not plugged in now.
std::string ResolveSysfsIdentity(const std::string& sysfsRoot, const std::string& identity);

// Makes the COM map resolve identity entries through sysfs at every open.
void InstallSysfsIdentityResolver(const std::string& sysfsRoot = "/sys");

class DeviceSourceSysfs : public DeviceSource {
public:
    // `programFolderPath` empty: the program folder in force at each list().
    explicit DeviceSourceSysfs(std::string sysfsRoot = "/sys", std::string programFolderPath = {});
    bool list(bool allInstalled, std::vector<DeviceFacts>& out) override;

private:
    std::string m_root;
    std::string m_folder;
};

// Converts UTF-8 (as sysfs and the COM map hold texts) to CP1250.
std::string Utf8ToCp1250(const std::string& utf8);

} // namespace korvel
