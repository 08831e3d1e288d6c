// The installation's default name on POSIX: the user's login and the host name.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "history/HistoryStore.h"

namespace korvel::history {

std::string DefaultInstallationName()
{
    std::string user;
    if (const passwd* pw = ::getpwuid(::getuid()))
        user = pw->pw_name;
    if (user.empty())
        if (const char* env = std::getenv("USER"))
            user = env;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    return (user.empty() ? std::string("technik") : user) + "@" + (host[0] ? std::string(host) : "komputer");
}

} // namespace korvel::history
