#include <windows.h>

#include "ports/ComMap.h"
#include "ports/PortOpenMessage.h"

// What Windows tells about a port that did not open: whether the system has
// a COM port of that number (its DOS device name). Windows keeps the COM
// numbers itself, so there is no map entry or device group to name.

namespace korvel {

PortOpenFacts DiagnosePortOpen(const std::string& portName, LineFailure failure, const std::string& detail)
{
    PortOpenFacts f;
    f.portName = portName;
    f.failure = failure;
    f.detail = detail;
    f.systemNames = true;
    f.number = ComMap::numberOfName(portName);
    ComMap map;
    map.load();
    f.mapFile = map.path();
    if (f.number < 1) {
        f.device = portName;
        return f;
    }
    const std::wstring dosName = L"COM" + std::to_wstring(f.number);
    wchar_t target[1024];
    f.deviceExists = ::QueryDosDeviceW(dosName.c_str(), target, 1024) != 0;
    f.charDevice = f.deviceExists;
    return f;
}

} // namespace korvel
