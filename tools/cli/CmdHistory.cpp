// korvel-cli history: the service history kept in history.sqlite of the
// settings folder (the same database the window writes).

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Cli.h"
#include "CmdProtocol.h"
#include "history/HistoryStore.h"

namespace {

const char* const kUsage = "history [NUMER] [--csv] [--folder KATALOG]: historia serwisowa: urządzenia albo "
                           "operacje urządzenia o numerze unikatowym NUMER (--csv: w postaci CSV); "
                           "history NUMER --protocol PLIK.pdf [--visit N | --operation N]: protokół "
                           "serwisowy ostatniej albo N-tej wizyty lub N-tej operacji";

void printState(const char* title, const std::optional<korvel::history::Readout>& r)
{
    if (!r)
        return;
    std::printf("    %s: %s, %s, zegar %s, stawki", title, r->type.c_str(), r->mode.c_str(),
                r->clock.c_str());
    for (std::size_t i = 0; i < r->vat.size(); ++i)
        std::printf(" %c=%s", static_cast<char>('A' + i), r->vat[i].c_str());
    std::printf("\n");
}

int run(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {"--csv"}, {kProtocolOption, kVisitOption, kOperationOption}))
        return CliUsageError("history", options.error);
    if (const std::string e = HistoryProtocolOptionsError(options); !e.empty())
        return CliUsageError("history", e);
    if (options.values.count(kProtocolOption) && options.positional.empty())
        return CliUsageError("history", "--protocol wymaga numeru unikatowego urządzenia");
    if (options.positional.size() > 1)
        return CliUsageError("history", "za dużo argumentów");

    const std::string path = korvel::history::DefaultHistoryPath();
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "korvel-cli history: brak historii serwisowej (%s)\n", path.c_str());
        return options.positional.empty() ? kCliOk : kCliNoAnswer;
    }
    korvel::history::HistoryStore store;
    if (!store.Open(path)) {
        CliError("history", "nie można otworzyć historii " + path + ": " + store.LastError());
        return kCliNoAnswer;
    }

    if (options.positional.empty()) {
        for (const auto& d : store.Devices())
            std::printf("%s\t%s\t%s\t%s\t%s\t%d\n", d.uniqueNumber.c_str(), d.model.c_str(),
                        d.firmware.c_str(), d.firstSeen.c_str(), d.lastSeen.c_str(), d.operations);
        return kCliOk;
    }
    const std::string& number = options.positional[0];
    if (!store.Device(number)) {
        CliError("history", "brak urządzenia o numerze " + number + " w historii");
        return kCliNoAnswer;
    }
    if (options.values.count(kProtocolOption))
        return RunHistoryProtocol(store, number, options);
    if (options.flags.count("--csv")) {
        const std::string csv = store.ExportCsv(number);
        std::fwrite(csv.data(), 1, csv.size(), stdout);
        return kCliOk;
    }
    for (const auto& op : store.Operations(number)) {
        const std::string what = op.detail.empty() ? op.kind : op.kind + " " + op.detail;
        std::printf("%s\t%s\t%s %d\t%s\n", op.time.c_str(), what.c_str(), op.port.c_str(), op.speed,
                    op.result.c_str());
        printState("przed", op.before);
        printState("po", op.after);
    }
    return kCliOk;
}

const bool registered = RegisterCliCommand({"history", kUsage, &run});

} // namespace
