/*
 * Turns failure kinds into Polish advice and holds two process-wide hooks: one creates serial
 * lines, the other turns port names into devices. Each hook has its own mutex, and a caller copies
 * the hook under the lock and runs the copy after releasing it. With no hook set, creation falls
 * back to the platform's backend and name resolution to a plain path check.
 */
#include "link/SerialLine.h"

#include <mutex>

namespace korvel {

const char* lineFailureText(LineFailure f)
{
    switch (f) {
    case LineFailure::None:
        return "";
    case LineFailure::NotFound:
        return "Port nie istnieje. Sprawdź, czy urządzenie jest podłączone i czy port jest przypisany do "
               "urządzenia.";
    case LineFailure::NoPermission:
        return "Brak uprawnień do portu. Dodaj użytkownika do grupy dialout i zaloguj się ponownie.";
    case LineFailure::Busy:
        return "Port jest zajęty przez inny program. Zamknij ten program i spróbuj ponownie.";
    case LineFailure::Lost:
        return "Połączenie z portem zostało przerwane. Sprawdź, czy urządzenie nie zostało odłączone.";
    case LineFailure::Unsupported:
        return "Port nie obsługuje żądanych ustawień (prędkości transmisji).";
    case LineFailure::Other:
        return "Nie można użyć portu szeregowego.";
    }
    // Reached by a value outside the enumeration; the switch has no default, so a compiler can
    // warn about a kind left out.
    return "Nie można użyć portu szeregowego.";
}

namespace {
std::mutex g_factoryMutex;
SerialLineFactory g_factory;
std::mutex g_resolverMutex;
PortNameResolver g_resolver;
} // namespace

std::unique_ptr<SerialLine> makeSerialLine()
{
    // Calling the copy unlocked lets a factory use serialLineFactory itself without deadlocking on
    // the mutex.
    SerialLineFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        factory = g_factory;
    }
    if (factory)
        return factory();
    return makePlatformSerialLine();
}

SerialLineFactory serialLineFactory()
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    return g_factory;
}

void setSerialLineFactory(SerialLineFactory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    g_factory = std::move(factory);
}

void setPortNameResolver(PortNameResolver resolver)
{
    std::lock_guard<std::mutex> lock(g_resolverMutex);
    g_resolver = std::move(resolver);
}

std::string resolvePortName(const std::string& name)
{
    PortNameResolver resolver;
    {
        std::lock_guard<std::mutex> lock(g_resolverMutex);
        resolver = g_resolver;
    }
    if (resolver)
        return resolver(name);
    // "/dev/ttyS0" comes back unchanged and "com3" gives an empty string; the empty test must come
    // first, as front() needs a character.
    return !name.empty() && name.front() == '/' ? name : std::string();
}

} // namespace korvel
