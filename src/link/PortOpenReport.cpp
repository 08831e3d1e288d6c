/*
 * Words a failed open by picking a builder for its failure kind, and separately hands failures to
 * an installed callback. The builders test the most specific facts first and fall back to vaguer
 * wording when a fact is empty, so the order of their checks decides the advice given. A COM
 * number of 0 switches the sentences from a port to a device path. Only the reporter is shared
 * state, guarded by the mutex; the wording depends on the facts alone.
 */
#include "link/PortOpenReport.h"

#include <mutex>

#include "link/Fastcom.h"

namespace korvel {

namespace {
std::mutex g_mutex;
PortOpenReporter g_reporter;

// "the port com3 (device /dev/ttyUSB0)" in the forms the messages use.
std::string portAndDevice(const PortOpenFacts& f)
{
    if (f.number == 0)
        return "Urządzenie " + f.device;
    // Without a resolved device the parentheses are left out, giving just "Port com3".
    if (f.device.empty())
        return "Port " + f.portName;
    return "Port " + f.portName + " (urządzenie " + f.device + ")";
}

std::string notFoundMessage(const PortOpenFacts& f)
{
    if (f.number == 0) {
        // With neither number nor device the name could not be understood, so the text asks for a
        // usable one instead of a cable check.
        if (f.device.empty())
            return "Nie ma portu o nazwie \"" + f.portName +
                   "\". Podaj port jako comN albo ścieżkę urządzenia.";
        return "Urządzenie " + f.device + " nie istnieje. Sprawdź, czy jest podłączone.";
    }
    const std::string map = f.mapFile.empty() ? std::string("mapa portów") : "mapa portów " + f.mapFile;
    // Tested before the plain map entry: an entry bound to a USB identity calls for plugging in
    // that adapter, not for correcting a device path.
    if (!f.identity.empty()) {
        return "Port " + f.portName + " nie istnieje: " + map +
               " przypisuje go adapterowi USB o identyfikatorze " + f.identity +
               ", którego nie ma w systemie. Podłącz ten adapter albo wybierz inny port.";
    }
    if (f.mapEntry && !f.device.empty()) {
        return "Port " + f.portName + " nie istnieje: " + map + " przypisuje mu urządzenie " + f.device +
               ", którego nie ma. Sprawdź, czy urządzenie jest podłączone, albo popraw wpis " + f.portName +
               " w mapie portów.";
    }
    // A device without a map entry can only be the default one here, because the check above took
    // the mapped case; the advice is therefore to add an entry.
    if (!f.device.empty()) {
        return "Port " + f.portName + " nie istnieje: " + map + " nie ma wpisu " + f.portName +
               ", a urządzenie domyślne " + f.device + " nie istnieje. Sprawdź, czy urządzenie jest " +
               "podłączone, albo dopisz " + f.portName + "=/dev/... do mapy portów.";
    }
    // Reached only when no device is known, whether or not the map has an entry.
    return "Port " + f.portName + " nie istnieje: " + map + " nie przypisuje mu żadnego urządzenia.";
}

// "Brak uprawnień do portu com3 (urządzenie /dev/ttyUSB0)" or "... do urządzenia /dev/pts/3".
std::string noPermissionTo(const PortOpenFacts& f)
{
    if (f.number == 0)
        return "Brak uprawnień do urządzenia " + f.device + ".";
    return "Brak uprawnień do portu " + f.portName +
           (f.device.empty() ? "" : " (urządzenie " + f.device + ")") + ".";
}

std::string permissionMessage(const PortOpenFacts& f)
{
    // An unknown user leaves $USER in the command, which the shell replaces with the login name
    // when it is run.
    const std::string who = f.user.empty() ? std::string("$USER") : f.user;
    const std::string relogin = ", a potem wyloguj się i zaloguj ponownie.";
    // Without a known group the usual dialout is suggested. This must come first, since the later
    // texts all name the group.
    if (f.group.empty()) {
        return noPermissionTo(f) +
               " Dodaj użytkownika do grupy, do której należy urządzenie (zwykle dialout): sudo usermod -aG "
               "dialout " +
               who + relogin;
    }
    // Joining a group that may not use the device, or the administrators'
    // group, is no remedy: the device must be given to dialout first.
    if (!f.groupMayUse || f.group == "root") {
        return noPermissionTo(f) + " Urządzenie należy do użytkownika " +
               (f.owner.empty() ? std::string("?") : f.owner) + " i grupy " + f.group +
               ", a ta grupa nie ma do niego dostępu. Urządzenie powinno należeć do grupy dialout (reguła "
               "udev "
               "pakietu); wtedy dodaj użytkownika do tej grupy poleceniem: sudo usermod -aG dialout " +
               who + relogin;
    }
    // A session gets its groups at login, so repeating usermod would change nothing for a user who
    // is already a member; only a new login helps.
    if (f.inGroupOnFile && !f.inGroupNow) {
        return noPermissionTo(f) + " Urządzenie należy do grupy " + f.group + ". Użytkownik " + who +
               " jest już w tej grupie, ale ta sesja jeszcze o tym nie wie: wyloguj się i zaloguj ponownie.";
    }
    return noPermissionTo(f) + " Urządzenie należy do grupy " + f.group +
           ". Dodaj użytkownika do tej grupy poleceniem: sudo usermod -aG " + f.group + " " + who + relogin;
}

std::string busyMessage(const PortOpenFacts& f)
{
    // "Port ... jest zajęty", "Urządzenie ... jest zajęte".
    const std::string busy = portAndDevice(f) + (f.number == 0 ? " jest zajęte" : " jest zajęty");
    // A PID of 0 means the holder is unknown. A known PID may still lack a name, so the number is
    // told even then.
    if (f.holderPid > 0) {
        const std::string program = f.holderName.empty() ? std::string("nieznany") : f.holderName;
        return busy + " przez program " + program + " (PID " + std::to_string(f.holderPid) +
               "). Zamknij ten program i spróbuj ponownie.";
    }
    return busy + " przez inny program. Zamknij ten program i spróbuj ponownie.";
}

} // namespace

// Facts about the device can override the failure kind: NotFound with an existing device gets a
// wording of its own, and the missing-port text is used only when the device is absent.
std::string FormatPortOpenMessage(const PortOpenFacts& f)
{
    switch (f.failure) {
    case LineFailure::NoPermission:
        return permissionMessage(f);
    case LineFailure::Busy:
        return busyMessage(f);
    case LineFailure::NotFound:
        // The device is there, yet the line would not take serial settings:
        // it is no serial port (a file, /dev/null, a disk).
        if (f.deviceExists && (!f.charDevice || f.detail.find("not a serial device") != std::string::npos))
            return portAndDevice(f) + " nie jest portem szeregowym (terminalem). Wskaż urządzenie portu " +
                   "szeregowego" + (f.number > 0 ? " we wpisie " + f.portName + " mapy portów." : ".");
        // Must follow the serial-port test above, otherwise a plain file would be reported as
        // hardware that does not answer.
        if (f.deviceExists)
            return portAndDevice(f) + " istnieje, ale nie odpowiada (brak sprzętu pod tym portem?). " +
                   "Sprawdź, czy urządzenie jest podłączone.";
        return notFoundMessage(f);
    // These kinds have no advice of their own and share the general text below.
    case LineFailure::Lost:
    case LineFailure::Unsupported:
    case LineFailure::Other:
    case LineFailure::None:
        break;
    }
    // None is worded as Other, so a call without a recorded failure still yields a complete
    // sentence.
    std::string text = portAndDevice(f) + ": " +
                       lineFailureText(f.failure == LineFailure::None ? LineFailure::Other : f.failure);
    if (!f.detail.empty())
        text += " (" + f.detail + ")";
    return text;
}

void setPortOpenReporter(PortOpenReporter reporter)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // An empty function switches reporting off, because the call below tests the reporter first.
    g_reporter = std::move(reporter);
}

void reportPortOpenFailure(const FastCom& port, const std::string& portName)
{
    PortOpenReporter reporter;
    {
        // The reporter is copied under the lock and called after its release. The mutex is not
        // recursive, so a reporter that installs another one would otherwise deadlock, and a slow
        // one would block other threads. A reporter replaced in the meantime can still get this
        // one call.
        std::lock_guard<std::mutex> lock(g_mutex);
        reporter = g_reporter;
    }
    // An empty port name never reached the line: there is nothing to explain.
    if (reporter && port.LastFailure() != LineFailure::None)
        reporter(port, portName);
}

} // namespace korvel
