#include "PortRegistration.h"

#include <cstdio>

#include "ports/ComMap.h"

namespace korvel::sim {

std::string usbHardwareId(int vendorId, int productId) {
    char b[64];
    std::snprintf(b, sizeof b, "USB\\VID_%04X&PID_%04X&REV_0100", vendorId & 0xFFFF, productId & 0xFFFF);
    return b;
}

int registerPort(const PortEntry& entry, std::string& error) {
    korvel::ComMap map(entry.folder);
    if (!map.load()) {
        error = "Nie można odczytać pliku " + map.path();
        return 0;
    }
    int number = entry.number;
    if (number == 0) {
        number = korvel::ComMap::kFirstAssigned;
        while (map.find(number) != nullptr) ++number;
    }
    if (number < 1 || number > korvel::ComMap::kMaxNumber) {
        error = "Nieprawidłowy numer portu: " + std::to_string(number);
        return 0;
    }
    korvel::ComMapEntry e;
    e.number = number;
    e.device = entry.device;
    e.desc = entry.desc;
    e.hwid = entry.hwid;
    if (!map.set(e) || !map.save()) {
        error = "Nie można zapisać pliku " + map.path();
        return 0;
    }
    return number;
}

bool unregisterPort(const std::string& folder, int number, const std::string& device) {
    korvel::ComMap map(folder);
    if (!map.load()) return false;
    const korvel::ComMapEntry* e = map.find(number);
    if (e == nullptr || e->device != device) return false;
    return map.remove(number) && map.save();
}

}  // namespace korvel::sim
