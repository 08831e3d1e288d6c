#include "link/SerialLine.h"

#include <mutex>

#include "link/SerialLinePosix.h"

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
    return "Nie można użyć portu szeregowego.";
}

namespace {
std::mutex g_factoryMutex;
SerialLineFactory g_factory;
} // namespace

std::unique_ptr<SerialLine> makeSerialLine()
{
    SerialLineFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        factory = g_factory;
    }
    if (factory)
        return factory();
    return std::make_unique<SerialLinePosix>();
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

} // namespace korvel
