#pragma once
// Why a port did not open, told the way a technician can act on it, in
// Polish. DiagnosePortOpen gathers what the system can tell about the port
// (the device the COM map gives it, the group that owns the device, the
// program whose lock holds it, from /proc/locks); FormatPortOpenMessage turns
// those facts into the message and is pure. The windows and korvel-cli both
// use these, so they say the same.

#include <string>

#include "link/SerialLine.h"

class FastCom;

namespace korvel {

class Dialogs;

struct PortOpenFacts {
    std::string portName; // as the technician named it: "com3" or a device path
    LineFailure failure = LineFailure::None;
    std::string detail;    // the system's own message
    int number = 0;        // the COM number of the name, 0 for a device path
    std::string mapFile;   // the COM map in force (ports.kvl)
    bool mapEntry = false; // the map has an entry for the number
    std::string identity;  // the USB identity the entry records (an adapter)
    std::string device;    // the device the name resolves to (empty: none)
    bool deviceExists = false;
    bool charDevice = false;    // the device is a character device
    std::string owner;          // user owning the device (empty: unknown)
    std::string group;          // group owning the device (empty: unknown)
    bool groupMayUse = true;    // the device's mode lets its group read and write
    std::string user;           // the user running the program
    bool inGroupOnFile = false; // the user belongs to the group in the user database
    bool inGroupNow = false;    // the running session already has that group
    int holderPid = 0;          // process holding a lock on the device (0: unknown)
    std::string holderName;     // its program name (/proc/<pid>/comm)
    // The system numbers its COM ports itself (Windows): no map entry to mend.
    bool systemNames = false;
};

// Reads what the system says about the port now. `portName` is the name
// asked for; a COM name made up for a device path (korvel-cli --port
// /dev/...) is shown as the path.
PortOpenFacts DiagnosePortOpen(const std::string& portName, LineFailure failure, const std::string& detail);

// The message for the facts (UTF-8, one paragraph, no line break).
std::string FormatPortOpenMessage(const PortOpenFacts& facts);

// Both steps for a port object whose open just failed.
std::string PortOpenMessage(const FastCom& port, const std::string& portName);

// The process that holds a lock (flock, POSIX or OFD) on the file with this
// device and inode, read from a /proc/locks text; 0 when none.
int LockHolderPid(const std::string& procLocks, unsigned long long deviceMajor,
                  unsigned long long deviceMinor, unsigned long long inode);

// Makes the windows' exchanges explain a port that did not open in a message
// box titled `caption` (the main window installs it; null removes it).
void InstallPortOpenMessages(Dialogs* dialogs, const std::string& caption);

} // namespace korvel
