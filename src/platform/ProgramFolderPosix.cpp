/*
 * Answers for POSIX systems where the executable lies, whether a folder belongs to installed
 * programs, and where the user's configuration goes.
 */
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/ProgramFolder.h"

namespace korvel {

std::string executableFolder()
{
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    std::string folder = p.parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    return folder;
}

bool isSystemProgramFolder(const std::string& folder)
{
    // The slash is added first so that "/usr/bin" and "/usr/bin/" compare alike.
    std::string f = folder;
    if (f.empty() || f.back() != '/')
        f.push_back('/');
    for (const char* system : {"/usr/bin/", "/usr/local/bin/", "/bin/", "/usr/games/"})
        if (f == system)
            return true;
    return f.rfind("/opt/", 0) == 0;
}

// Gives XDG_CONFIG_HOME as it stands, or else HOME with ".config": "/home/u" becomes
// "/home/u/.config", without a final slash. Empty means neither is set.
std::string userConfigurationBase()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg)
        return xdg;
    if (home && *home) {
        std::string base = home;
        if (base.back() != '/')
            base.push_back('/');
        return base + ".config";
    }
    return {};
}

} // namespace korvel
