#pragma once
// DeviceSource: what the system knows of its serial ports, in the forms the
// port list parses (the Windows device setup layer's five facts per device).
// The Linux source reads sysfs and the COM map; tests install a list of facts.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvel {

// The five facts of one device of the ports class, as 8-bit (CP1250) texts.
struct DeviceFacts {
    std::string instanceId;   // e.g. USB\VID_F15C&PID_0002\6&1A2B3C4D&0&2
    std::string hardwareId;   // first hardware identifier, e.g. USB\VID_F15C&PID_0002&REV_0410
    std::string compatibleId; // first compatible identifier
    std::string friendlyName; // e.g. "Korvel STRADA USB (COM3)"
    std::string description;  // device description
};

class DeviceSource {
public:
    virtual ~DeviceSource() = default;
    // Fills `out` with the devices of the ports class: present ones only, or
    // every installed one (also those the COM map remembers but that are not
    // plugged in now). False when the list could not be obtained at all.
    // May throw; the port list turns that into its failure messages.
    virtual bool list(bool allInstalled, std::vector<DeviceFacts>& out) = 0;
};

// The source used by a port list created without one: the sysfs source over
// "/sys" and the program folder's COM map, unless a factory was installed.
std::unique_ptr<DeviceSource> makeDeviceSource();
using DeviceSourceFactory = std::function<std::unique_ptr<DeviceSource>()>;
// Installs a factory (tests); an empty one restores the sysfs source.
DeviceSourceFactory setDeviceSourceFactory(DeviceSourceFactory factory); // returns the one before

// A fixed list of facts (tests, tools).
class FixedDeviceSource : public DeviceSource {
public:
    FixedDeviceSource() = default;
    FixedDeviceSource(std::vector<DeviceFacts> present, std::vector<DeviceFacts> absent = {})
        : m_present(std::move(present)), m_absent(std::move(absent))
    {
    }
    bool list(bool allInstalled, std::vector<DeviceFacts>& out) override
    {
        out = m_present;
        if (allInstalled)
            out.insert(out.end(), m_absent.begin(), m_absent.end());
        return true;
    }

private:
    std::vector<DeviceFacts> m_present;
    std::vector<DeviceFacts> m_absent;
};

} // namespace korvel
