#pragma once
// UsbClass: the sorted list of the system's serial ports (KorvelPortsType
// records), with what the system says about the device behind each port and
// whether it is one of the printer family's USB interfaces (deviceCode > 0).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/Ibuffer.h"
#include "ports/DeviceSource.h"

struct KorvelPortsType {
    std::int32_t key = 0;          // sort key: portNumber
    std::int32_t revision = 0;     // decimal after "REV_"; shown as revision / 100
    std::int32_t deviceCode = 0;   // 0..7, from the description
    std::int32_t vendorId = 0;     // hexadecimal after "VID_"
    std::int32_t portNumber = 0;   // decimal after "(COM" in the friendly name
    std::int64_t systemNumber = 0; // built from the instance identifier
    std::int32_t deviceNumber = 0; // last "&" part of the instance identifier
    std::string configPid;         // second "&" part of the hardware identifier
    std::string instanceId;        // upper-cased
    std::string portName;          // "com" + portNumber
    std::string hardwareId;        // upper-cased
    std::string compatibleId;
    std::string description;
};

// Pure parsing of one device's facts into a record (portNumber 0: no COM port).
KorvelPortsType ParsePortRecord(const korvel::DeviceFacts& facts);
// Device code of a description (any letter case).
int DeviceCodeOf(const std::string& description);

class UsbClass {
public:
    UsbClass(); // uses makeDeviceSource() at each Enumerate
    explicit UsbClass(std::unique_ptr<korvel::DeviceSource> source);
    ~UsbClass();
    UsbClass(const UsbClass&) = delete;
    UsbClass& operator=(const UsbClass&) = delete;

    // false: present devices only; true: every installed device.
    bool allClasses = false;

    bool Enumerate();
    int Count() const { return static_cast<int>(m_ports.size()); }
    const KorvelPortsType* At(int index) const;
    const KorvelPortsType* FindByNumber(int n) const;
    const KorvelPortsType* FindByName(const char* name) const;
    void AppendReport();

    const iBuffer& reportText() const { return m_reportText; }
    const iBuffer& errorText() const { return m_errorText; }
    bool errorFlag() const { return m_errorFlag; }
    void SetErrorFlag() { m_errorFlag = true; }

private:
    void insert(std::unique_ptr<KorvelPortsType> record);
    void appendError(std::initializer_list<const char*> lines);

    std::vector<std::unique_ptr<KorvelPortsType>> m_ports;
    iBuffer m_reportText;
    iBuffer m_errorText;
    bool m_errorFlag = false;
    std::unique_ptr<korvel::DeviceSource> m_source; // null: a fresh default one per Enumerate
    std::string m_property;                         // the last property value read
};

// The program-wide port list, filled by the main window's port search.
UsbClass& PortList();
