#pragma once
// Finding and connecting the printer: ProbePort tries one port at one speed
// and tells what answered, FindPrinter chooses the ports and speeds to try,
// ConnectPrinter is the main window's connect action, and
// ReadPrinterIntoWindow reads the printer's data into named fields.

#include <string>

#include "link/Drukarka.h"
#include "link/Fastcom.h"
#include "platform/Dialogs.h"
#include "platform/Form.h"
#include "ports/Usbclass.h"

// Results of ProbePort and FindPrinter.
constexpr int kProbeFiscalPrinter = 1;
constexpr int kProbeCopyDevice = 2; // electronic copy device
constexpr int kProbeLumina = 3;
constexpr int kProbeNoAnswer = -1;    // port did not open / nothing usable answered
constexpr int kProbeWrongDevice = -2; // a discovered port's device did not identify itself
constexpr int kProbeNeverQuiet = -3;  // the line did not fall quiet within 2 s

// Longest port name the main window holds (longer names are refused).
constexpr std::size_t kConnectionPortNameLimit = 50;

// The main window's state that ConnectPrinter reads and writes. The main
// window implements it; tests use a plain double.
class ConnectionState {
public:
    virtual ~ConnectionState() = default;
    // Current port name, e.g. "com3" (at most kConnectionPortNameLimit bytes).
    virtual std::string& PortName() = 0;
    // Current speed in baud; -1 means none.
    virtual int& Speed() = 0;
    virtual bool& FiscalFlag() = 0;
    // '1' or '2'.
    virtual char& PrinterGeneration() = 0;
    // The main printer object.
    virtual DrukarkaClass& Printer() = 0;
    // The window's controls by name: ComboCom, AktualnyCom, EFiskalny,
    // ETypDrukarki and the readout fields (ETypDrukarki, EWersjaSoftu,
    // EFiskalny, EVatA..EVatG, ENumerPF, ECzasDrukarki).
    virtual korvel::Form& Fields() = 0;
    virtual korvel::Dialogs& Dialogs() = 0;
    // Title of the window's message boxes (UTF-8).
    virtual std::string Caption() = 0;
    // Enables or disables the controls for the fiscal flag now in FiscalFlag().
    virtual void ApplyFiscalFlag() = 0;
    // Connects Printer().Log() to the log monitor and the Answer field.
    virtual void ConnectLog() = 0;
};

// Tries one port at one speed. `record` (may be null) is a discovered port;
// without one `name` is opened and the plain path identifies the device.
// Leaves `port` closed. The busy line names the port and speed meanwhile.
int ProbePort(FastCom& port, const std::string& name, int speed, const KorvelPortsType* record);

// Probes the named port (its record first, then 9600, 19200, 38400 baud) or,
// when `name` is empty, every port of PortList() with the family's vendor
// identifier. On success (> 0) `name` and `speed` are set and, with a window,
// its ComboCom shows the port. Works on copies of the records it uses, so a
// port search during a probe cannot pull them away.
int FindPrinter(ConnectionState* window, std::string& name, int& speed);

// The main window's connect action. Does nothing (returns 0) while the main
// printer object is in an exchange, and holds it in an exchange while it runs
// (a PrinterExchange); the tool shows itself busy meanwhile, except while the
// message about an electronic copy device waits for the user.
int ConnectPrinter(ConnectionState& window);

// Reads type, version, mode, VAT rates, unique number and clock into the
// fields of `window` (UTF-8 texts). 1 when every step succeeded, otherwise
// minus the number of failed steps; -1 at once for an empty name. With
// `logLike` the exchange goes to that printer object's log targets, under its
// question/answer switch (the main window's: the log monitor shows it), and
// the readout is reported to that printer object's service history.
int ReadPrinterIntoWindow(korvel::Form& window, const std::string& name, int speed,
                          DrukarkaClass* logLike = nullptr);
