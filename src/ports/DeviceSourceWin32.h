#pragma once
// The Windows device source: the devices of the "Ports" setup class from the
// Setup API, with their five facts as the system gives them (instance id,
// first hardware id, first compatible id, friendly name, description), and
// the COM map's described entries for ports Windows does not describe (the
// virtual printer's port under Wine, a device named by hand). A friendly name
// without "(COMn)" gets the COM name from the device's registry key
// (PortName), so the port list's parsing runs on it unchanged. Texts come
// from UTF-16 in CP1250.

#include "ports/DeviceSource.h"

namespace korvel {

class DeviceSourceWin32 : public DeviceSource {
public:
    bool list(bool allInstalled, std::vector<DeviceFacts>& out) override;
};

// The COM numbers the system knows now (its DOS device names COM1..COM255).
bool Win32ComPortExists(int number);

} // namespace korvel
