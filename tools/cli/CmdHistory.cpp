// korvel-cli history: the service history kept in history.sqlite of the
// settings folder (the same database the window writes).

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Cli.h"
#include "history/HistoryStore.h"
#include "history/HistorySync.h"
#include "history/PgHistoryStore.h"

namespace {

const char* const kUsage = "history [NUMER] [--csv] [--folder KATALOG]: historia serwisowa: urządzenia albo "
                           "operacje urządzenia o numerze "
                           "unikatowym NUMER (--csv: w postaci CSV); history sync [--server POŁĄCZENIE] "
                           "[--all]: synchronizacja z serwerem "
                           "historii zespołu (--all: wszystkie urządzenia serwera)";

// Pushes this installation's records and pulls the others' records of the
// devices this history knows (every device with --all).
int sync(const CliOptions& options)
{
    const std::string path = korvel::history::DefaultHistoryPath();
    korvel::history::HistoryStore store;
    if (!store.Open(path)) {
        CliError("history", "nie można otworzyć historii " + path + ": " + store.LastError());
        return kCliNoAnswer;
    }
    const auto given = options.values.find("--server");
    const std::string server = given != options.values.end() ? given->second : store.Server();
    if (server.empty())
        return CliUsageError("history",
                             "nie podano serwera historii (--server POŁĄCZENIE albo pole \"Serwer\" "
                             "w oknie Historia)");
    korvel::history::PgHistoryStore pg;
    if (!pg.Open(server, store.Installation())) {
        CliError("history", pg.LastError() + " Historia lokalna nie została zmieniona.");
        return kCliNoAnswer;
    }
    korvel::history::HistorySync engine(store, pg);
    korvel::history::SyncOptions syncOptions;
    syncOptions.allDevices = options.flags.count("--all") != 0;
    const korvel::history::SyncResult r = engine.Run(syncOptions);
    std::printf("wysłano rekordów: %zu, pobrano rekordów: %zu\n", r.pushed, r.pulled);
    if (!r.ok) {
        CliError("history", r.error + " Następna synchronizacja dokończy ją.");
        return kCliNoAnswer;
    }
    // The server that answered is where the next sync goes.
    if (given != options.values.end())
        store.SetServer(server);
    return kCliOk;
}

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
    if (!ParseCliOptions(args, options, {"--csv", "--all"}, {"--server"}))
        return CliUsageError("history", options.error);
    if (options.positional.size() > 1)
        return CliUsageError("history", "za dużo argumentów");
    if (!options.positional.empty() && options.positional[0] == "sync")
        return sync(options);
    if (options.flags.count("--all") || options.values.count("--server"))
        return CliUsageError("history", "--all i --server należą do history sync");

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
    if (options.flags.count("--csv")) {
        const std::string csv = store.ExportCsv(number);
        std::fwrite(csv.data(), 1, csv.size(), stdout);
        return kCliOk;
    }
    for (const auto& op : store.Operations(number)) {
        const std::string what = op.detail.empty() ? op.kind : op.kind + " " + op.detail;
        std::printf("%s\t%s\t%s %d\t%s\t%s\t%s\n", op.time.c_str(), what.c_str(), op.port.c_str(), op.speed,
                    op.result.c_str(), op.installation.c_str(), op.synced ? "na serwerze" : "tylko lokalnie");
        printState("przed", op.before);
        printState("po", op.after);
    }
    return kCliOk;
}

const bool registered = RegisterCliCommand({"history", kUsage, &run});

} // namespace
