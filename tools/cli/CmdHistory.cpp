// korvel-cli history: the service history kept in history.sqlite of the
// settings folder (the same database the window writes).

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Cli.h"
#include "CmdProtocol.h"
#include "history/HistoryStore.h"
#include "history/HistorySync.h"
#include "history/PgHistoryStore.h"

namespace {

// One usage line that names every option before its ":" (the bash
// completion offers what stands there).
const char* const kUsage =
    "history [NUMER] [--csv] [--set-aside-damaged] [--protocol PLIK.pdf [--visit N | --operation N]] "
    "[--folder KATALOG] | history sync [--server POŁĄCZENIE] [--all]: historia serwisowa: urządzenia albo "
    "operacje urządzenia o numerze unikatowym NUMER (--csv: w postaci CSV; --set-aside-damaged: uszkodzoną "
    "historię zachowuje obok pod nową nazwą i zaczyna nową; --protocol, z numerem: protokół serwisowy "
    "ostatniej "
    "albo N-tej wizyty lub N-tej operacji); sync: synchronizacja z serwerem historii zespołu (--all: "
    "wszystkie "
    "urządzenia serwera)";

// Texts from the history (that is, from printers and files) as the terminal
// gets them: control bytes escaped, so that no text can end a line, move
// the cursor or retitle the window.
std::string safe(const std::string& text)
{
    return korvel::history::EscapeControls(text);
}

// Pushes this installation's records and pulls the others' records of the
// devices this history knows (every device with --all).
int sync(const CliOptions& options)
{
    // The path is fixed, so a sync works on the same history that the listing below reads. The
    // store is opened first because both the server's address and the installation's identity come
    // out of it.
    const std::string path = korvel::history::DefaultHistoryPath();
    korvel::history::HistoryStore store;
    if (!store.Open(path)) {
        CliError("history", "nie można otworzyć historii " + path + ": " + store.LastError());
        return kCliNoAnswer;
    }
    // An address on the command line wins over the stored one, even when it is empty: --server ""
    // ends in the usage error below and does not fall back to store.Server().
    const auto given = options.values.find("--server");
    const std::string server = given != options.values.end() ? given->second : store.Server();
    if (server.empty())
        return CliUsageError("history",
                             "nie podano serwera historii (--server POŁĄCZENIE albo pole \"Serwer\" "
                             "w oknie Historia)");
    // The remote side is opened under the identity read from the local store, so the local store
    // has to be open by now. No record has moved yet if this fails, since the engine is built only
    // afterwards.
    korvel::history::PgHistoryStore pg;
    if (!pg.Open(server, store.Installation())) {
        CliError("history", pg.LastError() + " Historia lokalna nie została zmieniona.");
        return kCliNoAnswer;
    }
    korvel::history::HistorySync engine(store, pg);
    korvel::history::SyncOptions syncOptions;
    syncOptions.allDevices = options.flags.count("--all") != 0;
    const korvel::history::SyncResult r = engine.Run(syncOptions);
    // The counts are printed before the result is judged, so a run that broke off halfway still
    // tells how much went each way. A script has to look at the exit code, not at the presence of
    // this line.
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

// Prints one indented line below an operation's row. A readout that was not recorded prints
// nothing, so an operation with only a later state shows just its "po" line.
void printState(const char* title, const std::optional<korvel::history::Readout>& r)
{
    if (!r)
        return;
    std::printf("    %s: %s, %s, zegar %s, stawki", title, safe(r->type).c_str(), safe(r->mode).c_str(),
                safe(r->clock).c_str());
    // The position in the list gives the rate its letter: rates "23" and "8" print as " A=23 B=8".
    // An empty entry still prints its letter, so the rates after it keep theirs.
    for (std::size_t i = 0; i < r->vat.size(); ++i)
        std::printf(" %c=%s", static_cast<char>('A' + i), safe(r->vat[i]).c_str());
    std::printf("\n");
}

// A read that could not give everything (a bound, a read error) is an error
// for a script, after what was read has been printed.
int finished(const korvel::history::HistoryStore& store)
{
    // ReadProblem() tells about reads already made, so this has to be called after the last read
    // whose rows were printed.
    if (store.ReadProblem().empty())
        return kCliOk;
    CliError("history", store.ReadProblem());
    return kCliNoAnswer;
}

int run(const std::vector<std::string>& args)
{
    CliOptions options;
    // The options of both forms are accepted here, because whether this is a sync is known only
    // once the positional arguments have been separated. Line-up with the chosen form is checked
    // further down.
    if (!ParseCliOptions(args, options, {"--csv", "--set-aside-damaged", "--all"},
                         {kProtocolOption, kVisitOption, kOperationOption, "--server"}))
        return CliUsageError("history", options.error);
    if (const std::string e = HistoryProtocolOptionsError(options); !e.empty())
        return CliUsageError("history", e);
    if (options.values.count(kProtocolOption) && options.positional.empty())
        return CliUsageError("history", "--protocol wymaga numeru unikatowego urządzenia");
    if (options.positional.size() > 1)
        return CliUsageError("history", "za dużo argumentów");
    // The word takes the place of the device number, so it is compared before anything is looked
    // up. Whatever passes this point is a listing, an export or a protocol.
    if (!options.positional.empty() && options.positional[0] == "sync")
        return sync(options);
    if (options.flags.count("--all") || options.values.count("--server"))
        return CliUsageError("history", "--all i --server należą do history sync");

    const std::string path = korvel::history::DefaultHistoryPath();
    // Checked before Open so that a missing history gets its own message. With no number the empty
    // listing is a success; a named device cannot be found, so that call ends with kCliNoAnswer.
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "korvel-cli history: brak historii serwisowej (%s)\n", path.c_str());
        return options.positional.empty() ? kCliOk : kCliNoAnswer;
    }
    korvel::history::HistoryStore store;
    if (!store.Open(path)) {
        // Only damage can be dealt with here. For another failure to open, --set-aside-damaged
        // changes nothing and the file stays where it is.
        if (!store.IsDamaged()) {
            CliError("history", "nie można otworzyć historii " + path + ": " + store.LastError());
            return kCliNoAnswer;
        }
        if (!options.flags.count("--set-aside-damaged")) {
            CliError("history", "historia serwisowa " + path + " jest uszkodzona (" + store.LastError() +
                                    "); nic w niej nie zapisano. --set-aside-damaged zachowuje ją obok pod "
                                    "nową nazwą i zaczyna nową historię");
            return kCliNoAnswer;
        }
        // The result is the name under which the damaged file was kept, and an empty one means
        // failure. On success the same store object serves the rest of the command.
        const std::string aside = store.SetAsideDamaged();
        if (aside.empty()) {
            CliError("history",
                     "nie udało się odłożyć uszkodzonej historii " + path + ": " + store.LastError());
            return kCliNoAnswer;
        }
        // Goes to stderr so that stdout carries only rows or CSV, even in a run that had to start
        // a new history.
        std::fprintf(stderr, "korvel-cli history: uszkodzona historia zachowana jako %s; zaczęto nową\n",
                     aside.c_str());
    }

    if (options.positional.empty()) {
        for (const auto& d : store.Devices())
            std::printf("%s\t%s\t%s\t%s\t%s\t%d\n", safe(d.uniqueNumber).c_str(), safe(d.model).c_str(),
                        safe(d.firmware).c_str(), safe(d.firstSeen).c_str(), safe(d.lastSeen).c_str(),
                        d.operations);
        return finished(store);
    }
    const std::string& number = options.positional[0];
    // A device that is not found and a read that failed look the same here. ReadProblem() tells
    // them apart, so a read error is not reported as an unknown number.
    if (!store.Device(number)) {
        if (!store.ReadProblem().empty())
            return finished(store);
        CliError("history", "brak urządzenia o numerze " + safe(number) + " w historii");
        return kCliNoAnswer;
    }
    if (options.values.count(kProtocolOption))
        return RunHistoryProtocol(store, number, options);
    // The CSV is written by its length and without safe(), unlike the rows below, so the export
    // carries the texts as ExportCsv gave them. --protocol is tested earlier and wins when both
    // are given.
    if (options.flags.count("--csv")) {
        const std::string csv = store.ExportCsv(number);
        std::fwrite(csv.data(), 1, csv.size(), stdout);
        return finished(store);
    }
    for (const auto& op : store.Operations(number)) {
        const std::string name = korvel::history::OperationName(op.kind);
        const std::string what = op.detail.empty() ? name : name + " " + op.detail;
        // Six columns separated by tabs; port and speed share the third, as in "COM3 9600". Every
        // text goes through safe(), so a tab inside a field cannot shift the columns.
        std::printf("%s\t%s\t%s %d\t%s\t%s\t%s\n", safe(op.time).c_str(), safe(what).c_str(),
                    safe(op.port).c_str(), op.speed, safe(op.result).c_str(), safe(op.installation).c_str(),
                    op.synced ? "na serwerze" : "tylko lokalnie");
        printState("przed", op.before);
        printState("po", op.after);
    }
    return finished(store);
}

// The variable exists for its initializer, which adds the command to the table during static
// initialization. kUsage is a constant pointer to a literal and is therefore ready by then.
const bool registered = RegisterCliCommand({"history", kUsage, &run});

} // namespace
