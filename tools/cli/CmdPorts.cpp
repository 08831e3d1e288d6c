// Port subcommands of korvel-cli: ports (the ports report), find (the printer
// search) and read (the printer readout into named fields).

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Cli.h"
#include "connection/Fiscalbiblio.h"
#include "connection/SearchReport.h"
#include "link/Conversion.h"
#include "link/Fastcom.h"
#include "platform/Form.h"
#include "platform/MapForm.h"
#include "ports/DeviceSourceSysfs.h"
#include "ports/PortsReport.h"
#include "ports/Usbclass.h"

namespace {

constexpr const char* kSysfsOption = "--sysfs";
constexpr const char* kDefaultSysfs = "/sys";

// Discovery reads this sysfs root (tests give an empty or recorded tree).
void useSysfsRoot(const CliOptions& options)
{
    const auto it = options.values.find(kSysfsOption);
    const std::string root = it != options.values.end() ? it->second : kDefaultSysfs;
    korvel::InstallSysfsIdentityResolver(root);
    korvel::setDeviceSourceFactory([root] { return std::make_unique<korvel::DeviceSourceSysfs>(root); });
}

int runPorts(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {"--all"}, {kSysfsOption}))
        return CliUsageError("ports", options.error);
    if (!options.positional.empty())
        return CliUsageError("ports", "nadmiarowy argument " + options.positional[0]);
    useSysfsRoot(options);
    // The same lines the ports report window lists.
    const korvel::PortsReport report = korvel::MakePortsReport(options.flags.count("--all") != 0);
    if (report.errorFlag)
        std::fputs(korvel::Utf8FromAnsi(report.errorText).c_str(), stderr);
    for (const std::u16string& line : report.lines) {
        const std::string text = korvel::ReportLineUtf8(line) + "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    if (!report.enumerated) {
        CliError("ports", "nie udało się odczytać listy portów");
        return kCliNoAnswer;
    }
    if (report.count == 0)
        CliError("ports", "nie znaleziono portów szeregowych");
    return kCliOk;
}

int runFind(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {"--explain"}, {kSysfsOption}))
        return CliUsageError("find", options.error);
    if (!options.positional.empty())
        return CliUsageError("find", "nadmiarowy argument " + options.positional[0]);
    useSysfsRoot(options);
    std::string name;
    if (!options.port.empty()) {
        name = CliResolvePort(options.port);
        if (name.empty())
            return CliUsageError("find", "błędna nazwa portu \"" + options.port + "\"");
    }
    const std::string asked = name;
    PortList().allClasses = false;
    PortList().Enumerate();
    int speed = 0;
    // The probe tells what it does; the report is built from that, never by probing again.
    korvel::ProbeRecorder recorder;
    int r = 0;
    {
        korvel::ScopedProbeObserver observing(&recorder);
        r = FindPrinter(nullptr, name, speed);
    }
    std::printf("wynik: %d (%s)\n", r, korvel::ProbeResultText(r));
    if (options.flags.count("--explain")) {
        std::printf("Raport wyszukiwania:\n");
        for (const std::string& line : korvel::SearchReportLines(recorder.attempts()))
            std::printf("%s\n", line.c_str());
    }
    if (r <= 0) {
        std::printf("nie znaleziono drukarki\n");
        // A named port that never opened says why (busy, no permission, missing...).
        const auto& attempts = recorder.attempts();
        if (!asked.empty() && !attempts.empty() &&
            std::all_of(attempts.begin(), attempts.end(),
                        [](const korvel::ProbeAttempt& a) { return !a.opened; }))
            CliError("find",
                     "nie można otworzyć portu " + options.port + ": " + attempts.front().openMessage);
        return kCliNoAnswer;
    }
    // A device path was given a COM number of this run only: show the path.
    const bool devicePath = !asked.empty() && name == asked && options.port.find('/') != std::string::npos;
    std::printf("port: %s\nprędkość: %d\n", devicePath ? options.port.c_str() : name.c_str(), speed);
    return kCliOk;
}

// The readout's fields as a plain map, printed in the order of the window.
class FieldList : public korvel::MapForm {
public:
    FieldList()
    {
        for (const char* n : kNames)
            add(n);
    }
    void print() const
    {
        for (const char* n : kNames)
            std::printf("%s=%s\n", n, fieldText(n).c_str());
    }

private:
    static constexpr const char* kNames[] = {"ETypDrukarki", "EWersjaSoftu", "EFiskalny", "EVatA",
                                             "EVatB",        "EVatC",        "EVatD",     "EVatE",
                                             "EVatF",        "EVatG",        "ENumerPF",  "ECzasDrukarki"};
};

int runRead(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options))
        return CliUsageError("read", options.error);
    if (!options.positional.empty())
        return CliUsageError("read", "nadmiarowy argument " + options.positional[0]);
    korvel::InstallSysfsIdentityResolver(kDefaultSysfs);
    // The port must open before the readout, so that a port that never
    // opened is told apart from a line lost during the readout.
    {
        DrukarkaClass check;
        StderrLogSink sink;
        if (const int rc = CliOpenPrinter("read", options, check, sink); rc != kCliOk)
            return rc;
    }
    const std::string name = CliResolvePort(options.port);
    FieldList fields;
    const int r = ReadPrinterIntoWindow(fields, name, options.speed);
    fields.print();
    if (r == 1)
        return kCliOk;
    // The readout's own printer is gone; a device that has vanished since
    // (the port no longer opens) went away during the readout.
    FastCom again;
    again.SetBaudRate(options.speed);
    const bool reopened = again.OpenByName(name.c_str());
    const korvel::LineFailure failure = again.LastFailure();
    again.Close();
    if (!reopened && (failure == korvel::LineFailure::NotFound || failure == korvel::LineFailure::Lost)) {
        CliError("read", "połączenie z drukarką zostało przerwane w trakcie odczytu (urządzenie odłączone?)");
    } else {
        CliError("read", "nieudane kroki odczytu: " + std::to_string(-r));
    }
    return kCliNoAnswer;
}

const bool registeredPorts = RegisterCliCommand(
    {"ports",
     "ports [--all] [--folder KATALOG] [--sysfs KATALOG]: raport portów szeregowych (--all: także "
     "niepodłączone; --sysfs: katalog sysfs zamiast /sys)",
     &runPorts});
const bool registeredFind = RegisterCliCommand(
    {"find",
     "find [--port NAZWA] [--explain] [--folder KATALOG] [--sysfs KATALOG]: szuka drukarki na porcie (9600, "
     "19200, 38400 bodów) lub na interfejsach USB rodziny; wypisuje znaleziony port i prędkość (--explain: "
     "raport wyszukiwania, co wysłano i odebrano na każdym porcie i przy każdej prędkości, z werdyktem i "
     "wskazówką; --sysfs: katalog sysfs zamiast /sys)",
     &runFind});
const bool registeredRead = RegisterCliCommand(
    {"read", "read --port NAZWA --speed N: odczyt danych drukarki (pole=tekst)", &runRead});

} // namespace
