/*
 * Builds the Polish text for a failed save, with the path on its own line.
 */
#include "platform/AtomicFile.h"

namespace korvel {

std::string saveFailedMessage(const std::string& path)
{
    return "Nie udało się zapisać pliku:\n" + path + "\nPlik na dysku nie został zmieniony.";
}

} // namespace korvel
