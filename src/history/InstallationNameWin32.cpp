// The installation's default name on Windows: the user's and the computer's
// names as Windows keeps them in the environment of every process.

#include <cstdlib>
#include <string>

#include "history/HistoryStore.h"

namespace korvel::history {

std::string DefaultInstallationName()
{
    const char* user = std::getenv("USERNAME");
    const char* host = std::getenv("COMPUTERNAME");
    return std::string(user && *user ? user : "technik") + "@" + (host && *host ? host : "komputer");
}

} // namespace korvel::history
