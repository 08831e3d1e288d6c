// korvel-sim: the virtual printer on a pseudo-terminal. Prints the device
// path (and the COM name when it registers itself), serves until SIGINT or
// SIGTERM, then removes its ports.kvl entry and saves the paper roll.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/PortRegistration.h"
#include "lib/PtyServer.h"
#include "lib/Replay.h"
#include "lib/StopSignals.h"
#include "lib/VirtualPrinter.h"
#include "ports/VendorId.h"

using namespace korvel::sim;

namespace {

// Names, ranges and defaults here are plain text. A change to the option parsing in main() or to
// the defaults in PrinterOptions has to be repeated here by hand.
const char kHelp[] =
    "korvel-sim: wirtualna drukarka fiskalna na pseudoterminalu.\n"
    "Użycie: korvel-sim [opcje]\n"
    "Bez opcji: drukarka KORVEL STRADA w trybie szkoleniowym, 9600 bodów.\n"
    "\n"
    "Urządzenie:\n"
    "  --model NAZWA        kaptor, strada, strada-ej, qx7, qx7lt, rz410, orbita,\n"
    "                       kopia (kopia elektroniczna), lumina; domyślnie strada\n"
    "  --wariant N          cyfra wariantu QX-7 przed #R (0-9, domyślnie 3;\n"
    "                       3 i 4: nowa forma stawek VAT, inne: stara)\n"
    "  --predkosc N         prędkość drukarki: 9600, 19200 lub 38400 (domyślnie 9600)\n"
    "  --usterka NAZWA      brak, cisza (nic nie odpowiada), gadanie (ciągle nadaje),\n"
    "                       smieci (odpowiada bezsensownymi bajtami), wolna (odpowiada\n"
    "                       z opóźnieniem), rozlaczenie (rozłącza się w połowie odpowiedzi)\n"
    "  --opoznienie MS      opóźnienie odpowiedzi przy usterce wolna (domyślnie 500)\n"
    "  --czas-reakcji US    czas od ostatniego bajtu rozkazu do odpowiedzi\n"
    "                       w mikrosekundach (domyślnie 300)\n"
    "  --bledy              nieudany rozkaz daje ramkę błędu ESC P 1#E<numer> ESC \\\n"
    "\n"
    "Stan początkowy:\n"
    "  --fiskalna           tryb fiskalny (domyślnie szkoleniowy)\n"
    "  --stawki A,B,C,D,E,F,G  siedem stawek VAT, np. 23,8,5,0,nak,nak,zw\n"
    "                       (zw: zwolniona, nak: nieaktywna)\n"
    "  --zmiany-stawek N    liczba dotychczasowych zmian stawek\n"
    "  --zegar SEKUNDY      przesunięcie zegara drukarki względem komputera\n"
    "  --numer TEKST        numer unikatowy (11 znaków, domyślnie KRV00012345)\n"
    "  --nip TEKST          NIP zapisany w drukarce\n"
    "  --brak-papieru, --awaria, --offline   stan mechanizmu w statusie DLE\n"
    "\n"
    "Rolka papieru i port:\n"
    "  --rolka PLIK         zapisuje tekst wydrukowanych dokumentów (UTF-8) do pliku\n"
    "  --folder KATALOG     rejestruje port w pliku ports.kvl tego katalogu programu\n"
    "  --com N              numer portu comN (domyślnie najniższy wolny od 3)\n"
    "  --bez-usb            wpis bez opisu i identyfikatora USB (zwykły port)\n"
    "  --vid XXXX           identyfikator producenta USB (domyślnie F15C)\n"
    "  --replay PLIK        odtwarza nagraną wymianę (korvel-cli --record, Monitor):\n"
    "                       na każde nagrane zapytanie nagrana odpowiedź; z opcji\n"
    "                       działają wtedy tylko --folder i --com\n"
    "  --help               ten opis\n"
    "  --version            wersja programu\n"
    "\n"
    "Na standardowe wyjście trafia ścieżka urządzenia, a po rejestracji także nazwa comN.\n"
    "Program działa do sygnału SIGINT lub SIGTERM.\n";

// Accepts a decimal number that fills the whole argument, so "12x" is refused. A null pointer is
// refused too, which lets main() pass a missing value straight in. Numbers too large for the type
// are clamped by strtoll, and the callers' range tests then reject them.
bool parseInt(const char* s, long long& v)
{
    if (s == nullptr || *s == 0)
        return false;
    char* end = nullptr;
    v = std::strtoll(s, &end, 10);
    return *end == 0;
}

// Turns seven comma-separated items into rates, using the same codes as the printer: "zw" becomes
// -2 and "nak" -1. On failure some elements may already be overwritten, which does no harm in
// main() because it exits then.
bool parseRates(const std::string& text, std::array<double, 7>& rates)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const auto p = text.find(',', start);
        // Empty items are kept, so "23,,5" yields three items and the gap is noticed below instead
        // of shifting the later rates.
        items.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos)
            break;
        start = p + 1;
    }
    if (items.size() != 7)
        return false;
    for (std::size_t i = 0; i < 7; ++i) {
        if (items[i] == "zw")
            rates[i] = -2;
        else if (items[i] == "nak")
            rates[i] = -1;
        else {
            char* end = nullptr;
            const double v = std::strtod(items[i].c_str(), &end);
            // The test for an empty item is needed because strtod leaves end at the terminator for
            // an empty string, which looks like a complete number. Negative input is refused since
            // negative values are the codes for exempt and inactive.
            if (items[i].empty() || *end != 0 || v < 0 || v >= 100)
                return false;
            rates[i] = v;
        }
    }
    return true;
}

// Returns the exit code so that main() can report and leave in one statement. 2 stands for a wrong
// command line, 1 for a failure to open or register the port.
int usage(const std::string& message)
{
    std::fprintf(stderr, "korvel-sim: %s\nOpis opcji: korvel-sim --help\n", message.c_str());
    return 2;
}

} // namespace

// Reads the options in a single pass and stops at the first wrong one, before a terminal is opened
// or a file written. When an option is repeated, the last value counts.
int main(int argc, char** argv)
{
    PrinterOptions o;
    std::string rollPath, folder;
    long long comNumber = 0;
    int vendorId = korvel::kFamilyUsbVendorId;
    bool plainPort = false;
    std::string replayPath;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Null when the option is the last argument, so each use below checks it first or hands it
        // to parseInt(), which does.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long long n = 0;
        // Steps over the value once it has been accepted. For "--wariant 3" the condition is
        // evaluated first, then i moves to "3", and the loop's own increment goes on to the next
        // option.
        auto needs = [&](bool ok) {
            if (ok)
                ++i;
            return ok;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("korvel-sim %d.%d.%d.%d\n", KORVEL_VERSION_MAJOR, KORVEL_VERSION_MINOR,
                        KORVEL_VERSION_PATCH, KORVEL_VERSION_TWEAK);
            return 0;
        } else if (a == "--model") {
            // The test of value comes first because && stops there, so parseModel() is not called
            // without a name.
            if (!needs(value && VirtualPrinter::parseModel(value, o.model)))
                return usage("nieznany model");
        } else if (a == "--wariant") {
            if (!needs(parseInt(value, n) && n >= 0 && n <= 9))
                return usage("wariant to cyfra 0-9");
            o.variant = static_cast<int>(n);
        } else if (a == "--predkosc") {
            if (!needs(parseInt(value, n) && (n == 9600 || n == 19200 || n == 38400)))
                return usage("prędkość to 9600, 19200 lub 38400");
            o.speed = static_cast<int>(n);
        } else if (a == "--usterka") {
            if (!needs(value && VirtualPrinter::parseFault(value, o.fault)))
                return usage("nieznana usterka");
        } else if (a == "--opoznienie") {
            if (!needs(parseInt(value, n) && n >= 0 && n <= 600000))
                return usage("nieprawidłowe opóźnienie");
            o.slowDelayMs = static_cast<int>(n);
        } else if (a == "--czas-reakcji") {
            if (!needs(parseInt(value, n) && n >= 0 && n <= 10'000'000))
                return usage("nieprawidłowy czas reakcji");
            o.turnaroundUs = static_cast<int>(n);
        } else if (a == "--bledy") {
            o.errorFrames = true;
        } else if (a == "--fiskalna") {
            o.fiscal = true;
        } else if (a == "--stawki") {
            if (!needs(value && parseRates(value, o.rates)))
                return usage("podaj siedem stawek, np. 23,8,5,0,nak,nak,zw");
        } else if (a == "--zmiany-stawek") {
            if (!needs(parseInt(value, n) && n >= 0 && n <= 1000))
                return usage("nieprawidłowa liczba zmian stawek");
            o.rateChanges = static_cast<int>(n);
        } else if (a == "--zegar") {
            // Negative values are accepted here, since the printer's clock may also run behind the
            // computer's.
            if (!needs(parseInt(value, n)))
                return usage("przesunięcie zegara to liczba sekund");
            o.clockOffsetSeconds = n;
        } else if (a == "--numer") {
            // strlen counts bytes, so a letter that takes two bytes in UTF-8 counts twice towards
            // the 11.
            if (!needs(value && std::strlen(value) == 11))
                return usage("numer unikatowy ma 11 znaków");
            o.uniqueNumber = value;
        } else if (a == "--nip") {
            if (!needs(value != nullptr))
                return usage("brak NIP");
            o.nip = value;
        } else if (a == "--brak-papieru") {
            o.paperOut = true;
        } else if (a == "--awaria") {
            o.mechanismError = true;
        } else if (a == "--offline") {
            o.offline = true;
        } else if (a == "--rolka") {
            if (!needs(value != nullptr))
                return usage("brak nazwy pliku rolki");
            rollPath = value;
        } else if (a == "--folder") {
            if (!needs(value != nullptr))
                return usage("brak katalogu");
            folder = value;
        } else if (a == "--com") {
            if (!needs(parseInt(value, n) && n >= 1 && n <= 9999))
                return usage("numer portu 1-9999");
            comNumber = n;
        } else if (a == "--replay") {
            if (!needs(value != nullptr))
                return usage("brak nazwy pliku nagrania");
            replayPath = value;
        } else if (a == "--bez-usb") {
            plainPort = true;
        } else if (a == "--vid") {
            char* end = nullptr;
            const long v = value ? std::strtol(value, &end, 16) : -1;
            // end stays null when there is no value, so value has to be tested before *end is
            // read. The sign test refuses input such as "-123", which also has four characters.
            if (!needs(value && *end == 0 && std::strlen(value) == 4 && v >= 0))
                return usage("VID to cztery cyfry szesnastkowe");
            vendorId = static_cast<int>(v);
        } else {
            return usage("nieznana opcja " + a);
        }
    }

    // Replay takes over before a virtual printer exists. The printer options have been checked by
    // then but are not passed on. A port number of 0 means that --com was not given.
    if (!replayPath.empty())
        return runReplay(replayPath, folder, static_cast<int>(comNumber));
    VirtualPrinter printer(o);
    // Declared after the printer it serves, so it is destroyed first.
    PtyServer server(printer);
    std::string error;
    if (!server.open(error)) {
        std::fprintf(stderr, "korvel-sim: %s\n", error.c_str());
        return 1;
    }
    if (!rollPath.empty()) {
        // The lambda holds printer and rollPath by reference; both live until main() returns. A
        // failed write is reported and the simulator carries on.
        printer.setDocumentListener([&] {
            if (!printer.writePaperRoll(rollPath))
                std::fprintf(stderr, "korvel-sim: nie można zapisać rolki do %s\n", rollPath.c_str());
        });
        printer.writePaperRoll(rollPath);
    }

    // Comes before the registration, so a stop signal that arrives once the entry exists ends
    // serve() and the entry is still removed. The flag is bound by reference because a copy would
    // not show the later change.
    const volatile std::sig_atomic_t& stop = InstallStopSignals();

    int registered = 0;
    if (!folder.empty()) {
        PortEntry e;
        e.folder = folder;
        e.number = static_cast<int>(comNumber);
        e.device = server.devicePath();
        // With --bez-usb the description and hardware id keep the defaults of PortEntry.
        if (!plainPort) {
            e.desc = VirtualPrinter::description(o.model);
            e.hwid = usbHardwareId(vendorId, VirtualPrinter::productId(o.model));
        }
        registered = registerPort(e, error);
        // 0 means failure, with the reason in error; otherwise the result is the port number in
        // use, which is needed again to remove the entry.
        if (registered == 0) {
            std::fprintf(stderr, "korvel-sim: %s\n", error.c_str());
            return 1;
        }
    }
    // Printed after registration has succeeded, so a script that waits for the path does not see
    // one from a start that failed.
    std::printf("%s\n", server.devicePath().c_str());
    if (registered > 0)
        std::printf("com%d\n", registered);
    // Output to a pipe is buffered in full. Without the flush a waiting program would not get the
    // path until the simulator ended.
    std::fflush(stdout);

    // Holds the program here until the stop flag is set; the clean-up below depends on its
    // returning normally.
    server.serve(stop);

    // Runs just when this process made an entry, and passes the device path along with the number
    // to identify it.
    if (registered > 0)
        unregisterPort(folder, registered, server.devicePath());
    // Saves the roll one last time after serving has ended. The result is not checked, so a
    // failure here does not change the exit code.
    if (!rollPath.empty())
        printer.writePaperRoll(rollPath);
    return 0;
}
