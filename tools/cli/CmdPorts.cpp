// Port subcommands of korvel-cli: ports (the ports report), find (the printer
// search) and read (the printer readout into named fields).

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Cli.h"
#include "connection/Fiscalbiblio.h"
#include "platform/Form.h"
#include "ports/DeviceSourceSysfs.h"
#include "ports/Usbclass.h"
#include "sequences/Conversion.h"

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

const char* resultMeaning(int r)
{
    switch (r) {
    case kProbeFiscalPrinter:
        return "drukarka fiskalna";
    case kProbeCopyDevice:
        return "kopia elektroniczna";
    case kProbeLumina:
        return "drukarka LUMINA";
    case kProbeNoAnswer:
        return "port nie otworzył się lub nic nie odpowiedziało";
    case kProbeWrongDevice:
        return "urządzenie nie przedstawiło się zgodnie z kodem urządzenia";
    case kProbeNeverQuiet:
        return "linia nie ucichła w ciągu 2 sekund";
    default:
        return "nieznany wynik";
    }
}

int runPorts(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {"--all"}, {kSysfsOption}))
        return CliUsageError("ports", options.error);
    if (!options.positional.empty())
        return CliUsageError("ports", "nadmiarowy argument " + options.positional[0]);
    useSysfsRoot(options);
    UsbClass list;
    list.allClasses = options.flags.count("--all") != 0;
    const bool ok = list.Enumerate();
    if (list.errorFlag())
        std::fputs(korvel::Utf8FromAnsi(list.errorText().ToString()).c_str(), stderr);
    if (!ok) {
        CliError("ports", "nie udało się odczytać listy portów");
        return kCliNoAnswer;
    }
    list.AppendReport();
    const std::string report = korvel::Utf8FromAnsi(list.reportText().ToString());
    std::fwrite(report.data(), 1, report.size(), stdout);
    if (list.Count() == 0)
        CliError("ports", "nie znaleziono portów szeregowych");
    return kCliOk;
}

int runFind(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {}, {kSysfsOption}))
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
    PortList().allClasses = false;
    PortList().Enumerate();
    int speed = options.speed;
    const int r = FindPrinter(nullptr, name, speed);
    std::printf("wynik: %d (%s)\nport: %s\nprędkość: %d\n", r, resultMeaning(r), name.c_str(), speed);
    return r > 0 ? kCliOk : kCliNoAnswer;
}

// The readout's fields as a plain map, printed in the order of the window.
class FieldList : public korvel::Form {
public:
    FieldList()
    {
        for (const char* n : kNames)
            m_fields[n];
    }
    bool hasField(const std::string& name) const override { return m_fields.count(name) != 0; }
    std::string fieldText(const std::string& name) const override
    {
        const auto it = m_fields.find(name);
        return it == m_fields.end() ? std::string() : it->second;
    }
    bool setFieldText(const std::string& name, const std::string& text) override
    {
        const auto it = m_fields.find(name);
        if (it == m_fields.end())
            return false;
        it->second = text;
        return true;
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
    std::map<std::string, std::string> m_fields;
};

int runRead(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options))
        return CliUsageError("read", options.error);
    if (!options.positional.empty())
        return CliUsageError("read", "nadmiarowy argument " + options.positional[0]);
    if (options.port.empty())
        return CliUsageError("read", "brak opcji --port");
    const std::string name = CliResolvePort(options.port);
    if (name.empty())
        return CliUsageError("read", "błędna nazwa portu \"" + options.port + "\"");
    korvel::InstallSysfsIdentityResolver(kDefaultSysfs);
    FieldList fields;
    const int r = ReadPrinterIntoWindow(fields, name, options.speed);
    fields.print();
    if (r != 1)
        CliError("read", "nieudane kroki odczytu: " + std::to_string(-r));
    return r == 1 ? kCliOk : kCliNoAnswer;
}

const bool registeredPorts = RegisterCliCommand(
    {"ports", "ports [--all] [--folder KATALOG]: raport portów szeregowych (--all: także niepodłączone)",
     &runPorts});
const bool registeredFind = RegisterCliCommand(
    {"find",
     "find [--port NAZWA] [--speed N] [--folder KATALOG]: szuka drukarki na porcie lub na interfejsach USB",
     &runFind});
const bool registeredRead = RegisterCliCommand(
    {"read", "read --port NAZWA --speed N: odczyt danych drukarki (pole=tekst)", &runRead});

} // namespace
