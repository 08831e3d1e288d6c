#pragma once
// What the system can tell about a port that did not open: DiagnosePortOpen
// gathers the facts of link/PortOpenReport.h (the device the COM map gives
// the port, the group that owns the device, the program whose lock holds it,
// from /proc/locks), which FormatPortOpenMessage words. The windows (through
// the exchange's report) and korvel-cli both use these, so they say the same.

#include <string>

#include "link/PortOpenReport.h"
#include "link/SerialLine.h"

class FastCom;

namespace korvel {

class Dialogs;

// Reads what the system says about the port now. `portName` is the name
// asked for; a COM name made up for a device path (korvel-cli --port
// /dev/...) is shown as the path.
PortOpenFacts DiagnosePortOpen(const std::string& portName, LineFailure failure, const std::string& detail);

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
