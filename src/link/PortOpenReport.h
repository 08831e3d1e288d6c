#pragma once
// Why a port did not open, told the way a technician can act on it, in
// Polish: the one explanation of a failed open (permission, busy, missing,
// not a serial device) for the windows, the search report and korvel-cli.
// The facts come from ports/PortOpenMessage.h (DiagnosePortOpen), which reads
// the system; FormatPortOpenMessage words them and is pure.
//
// The windows' exchanges (PrinterExchange) call reportPortOpenFailure when
// the printer's port did not open; the program installs a reporter that
// shows the message (InstallPortOpenMessages). Without one, nothing is told.

#include <functional>
#include <string>

#include "link/SerialLine.h"

class FastCom;

namespace korvel {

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
};

// The message for the facts (UTF-8, one paragraph, no line break).
std::string FormatPortOpenMessage(const PortOpenFacts& facts);

// `port` is the port object whose open failed, `portName` the name the
// technician chose ("com3").
using PortOpenReporter = std::function<void(const FastCom& port, const std::string& portName)>;
void setPortOpenReporter(PortOpenReporter reporter);
void reportPortOpenFailure(const FastCom& port, const std::string& portName);

} // namespace korvel
