#pragma once
// Where an exchange tells that its port did not open. The windows' exchanges
// (PrinterExchange) call reportPortOpenFailure when the printer's OpenPort
// failed; the program installs a reporter that explains the failure to the
// technician (ports/PortOpenMessage.h). Without one, nothing is told.

#include <functional>
#include <string>

class FastCom;

namespace korvel {

// `port` is the port object whose open failed, `portName` the name the
// technician chose ("com3").
using PortOpenReporter = std::function<void(const FastCom& port, const std::string& portName)>;
void setPortOpenReporter(PortOpenReporter reporter);
void reportPortOpenFailure(const FastCom& port, const std::string& portName);

} // namespace korvel
