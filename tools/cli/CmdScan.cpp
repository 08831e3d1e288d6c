// korvel-cli scan: searches every present serial port at the same time (one
// thread per port, each the search of a named port at each speed) and prints
// the detection report as a table, then what each port holds and how long
// the scan took beside its slowest port.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Cli.h"
#include "connection/Fiscalbiblio.h"
#include "connection/PortScan.h"
#include "connection/SearchReport.h"
#include "platform/Clock.h"
#include "ports/DeviceSourceSysfs.h"
#include "ports/Usbclass.h"

namespace {

constexpr const char* kSysfsOption = "--sysfs";

int runScan(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {}, {kSysfsOption}))
        return CliUsageError("scan", options.error);
    if (!options.port.empty())
        return CliUsageError("scan",
                             "scan sprawdza wszystkie porty; porty do sprawdzenia podaj jako argumenty");
    const auto it = options.values.find(kSysfsOption);
    if (it != options.values.end()) {
        const std::string root = it->second;
        korvel::InstallSysfsIdentityResolver(root);
        korvel::setDeviceSourceFactory([root] { return std::make_unique<korvel::DeviceSourceSysfs>(root); });
    } // otherwise the platform's own source: /sys on Linux, the Setup API on Windows

    // The port list is read here, before the threads start, and only read by them.
    PortList().allClasses = false;
    PortList().Enumerate();
    std::vector<std::string> ports;
    if (options.positional.empty()) {
        for (int i = 0; i < PortList().Count(); ++i)
            ports.push_back(PortList().At(i)->portName);
    } else {
        for (const std::string& p : options.positional) {
            const std::string name = CliResolvePort(p);
            if (name.empty())
                return CliUsageError("scan", "błędna nazwa portu \"" + p + "\"");
            ports.push_back(name);
        }
    }
    if (ports.empty()) {
        CliError("scan", "nie znaleziono portów szeregowych");
        return kCliNoAnswer;
    }

    const std::int64_t start = korvel::clock().nowMs();
    const std::vector<korvel::PortScanResult> results = korvel::ScanPorts(ports);
    const std::int64_t elapsed = korvel::clock().nowMs() - start;

    std::vector<korvel::ProbeAttempt> all;
    for (const korvel::PortScanResult& r : results)
        all.insert(all.end(), r.attempts.begin(), r.attempts.end());
    for (const std::string& row : korvel::SearchReportTable(all))
        std::printf("%s\n", row.c_str());

    std::printf("\n");
    bool found = false;
    const korvel::PortScanResult* slowest = nullptr;
    for (const korvel::PortScanResult& r : results) {
        if (r.result > 0) {
            std::printf("%s: %s, %d bodów\n", r.port.c_str(), korvel::ProbeResultText(r.result), r.speed);
        } else {
            std::printf("%s: nie znaleziono drukarki (wynik %d)\n", r.port.c_str(), r.result);
        }
        found = found || r.result == kProbeFiscalPrinter;
        if (slowest == nullptr || r.elapsedMs > slowest->elapsedMs)
            slowest = &r;
    }
    std::printf("czas: %lld ms (najwolniejszy port %s: %lld ms)\n", static_cast<long long>(elapsed),
                slowest->port.c_str(), static_cast<long long>(slowest->elapsedMs));
    return found ? kCliOk : kCliNoAnswer;
}

const bool registeredScan = RegisterCliCommand(
    {"scan",
     "scan [PORT...] [--folder KATALOG] [--sysfs KATALOG]: szuka drukarki na wszystkich obecnych portach "
     "jednocześnie (albo na podanych) i wypisuje raport wyszukiwania jako tabelę; kod 0, gdy znaleziono "
     "drukarkę fiskalną (--sysfs: katalog sysfs zamiast /sys)",
     &runScan});

} // namespace
