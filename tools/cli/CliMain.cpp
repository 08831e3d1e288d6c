// korvel-cli entry point: picks the subcommand and runs it.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Cli.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "ports/ComMap.h"
#include "ports/DeviceSourceSysfs.h"

namespace {

// The stream is a parameter because the same list is an answer on standard output when asked for,
// and part of an error on standard error.
void printList(std::FILE* out)
{
    std::fprintf(out, "korvel-cli: narzędzie wiersza poleceń serwisu drukarek KORVEL\n"
                      "Użycie: korvel-cli POLECENIE [OPCJE] [ARGUMENTY]\n"
                      "Polecenia:\n");
    for (const CliCommand& c : CliCommands())
        std::fprintf(out, "  %-12s %s\n", c.name, c.usage);
    std::fprintf(out,
                 "Opcje wspólne: --port NAZWA (np. com3 albo ścieżka urządzenia), "
                 "--speed N (domyślnie %d), -v (wymiana na standardowe wyjście błędów), "
                 "--folder KATALOG (katalog programu z plikami config.kvl i ports.kvl), "
                 "--record PLIK (zapis wymiany do pliku; odtwarza go korvel-sim --replay), "
                 "--no-history (bez zapisu w historii serwisowej), --decode (z -v: każda ramka rozłożona "
                 "na rozkaz i pola); korvel-cli --version: wersja programu\n"
                 "Kody wyjścia: 0 powodzenie, 1 port się nie otworzył albo brak odpowiedzi, "
                 "2 błędne użycie\n",
                 kCliDefaultSpeed);
    std::fprintf(out, "Polecenia serwisowe: kod wyjścia 3, gdy sprawdzenie danych odmówi (komunikat na "
                      "standardowym wyjściu błędów); --dry-run wypisuje ramki, które zostałyby wysłane, bez "
                      "otwierania portu\n");
}

} // namespace

// Returns the exit code of the run. Expects the usual layout, with the program's name first and
// the subcommand second.
int CliMain(int argc, char** argv)
{
    if (argc < 2) {
        printList(stderr);
        return kCliUsage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printList(stdout);
        return kCliOk;
    }
    if (name == "--version") {
        std::printf("korvel-cli %d.%d.%d.%d\n", KORVEL_VERSION_MAJOR, KORVEL_VERSION_MINOR,
                    KORVEL_VERSION_PATCH, KORVEL_VERSION_TWEAK);
        return kCliOk;
    }
    // Goes through a sorted copy of the registry, which the range-for keeps alive until the loop
    // ends, so `c` stays valid while the command runs.
    for (const CliCommand& c : CliCommands()) {
        if (name != c.name)
            continue;
        // Leaves out the program and subcommand names. With argc at 2 both ends meet and the list
        // is empty.
        std::vector<std::string> args(argv + 2, argv + argc);
        // Help is recognised only as the first argument; further along, "--help" reaches the
        // command's own parsing.
        if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
            std::printf("korvel-cli %s: %s\n", c.name, c.usage);
            return kCliOk;
        }
        // The command finishes before CliFinishRecording is entered, so a recording started by
        // --record is closed on each return path, a usage error included.
        return CliFinishRecording(c.name, c.run(args));
    }
    std::fprintf(stderr, "korvel-cli: nieznane polecenie \"%s\"\n", name.c_str());
    printList(stderr);
    return kCliUsage;
}

// The set-up calls come before CliMain because a command may resolve a port name as soon as it
// starts.
int main(int argc, char** argv)
{
    korvel::TightenTimerSlack(); // pauses end when due
    // Adapters recorded in ports.kvl by identity resolve to their device now;
    // subcommands given --sysfs install their own root.
    korvel::InstallSysfsIdentityResolver();
    korvel::InstallComMapResolver(); // port names resolve through the COM map
    korvel::UseUtf8Console();
    // Arguments as UTF-8 texts (Windows gives argv in its ANSI code page).
    std::vector<std::string> args = korvel::ProgramArguments(argc, argv);
    // CliMain takes a classic argv, so this array points into the strings of `args`. Neither
    // vector may change from here on, or the pointers would dangle.
    std::vector<char*> pointers;
    for (std::string& a : args)
        pointers.push_back(a.data());
    // The closing null follows the argv convention and isn't counted: the size passed on is that
    // of `args`.
    pointers.push_back(nullptr);
    return CliMain(static_cast<int>(args.size()), pointers.data());
}
