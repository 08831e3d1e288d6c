#pragma once
// Registers the virtual printer's pseudo-terminal as comN in a program
// folder's ports.kvl, with a description and hardware id so that discovery
// lists it like a USB interface of the family, and removes the entry again.

#include <string>

namespace korvel::sim {

struct PortEntry {
    std::string folder;
    int number = 0; // 0: the lowest free number from 3 up
    std::string device;
    std::string desc; // empty: a plain port without USB facts
    std::string hwid;
};

// Adds the entry, keeping the other lines of the file; returns the number
// used, or 0 with `error` set.
int registerPort(const PortEntry& entry, std::string& error);
// Removes comN if it still names `device`.
bool unregisterPort(const std::string& folder, int number, const std::string& device);
// "USB\VID_vvvv&PID_pppp&REV_0100".
std::string usbHardwareId(int vendorId, int productId);

} // namespace korvel::sim
