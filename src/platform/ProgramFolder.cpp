/*
 * Chooses the folders that settings are read from and written to. One process-wide explicit
 * folder, when set, takes the place of the executable's folder; settingsFolder then decides
 * between that program folder and the per-user one, and both path functions build on its answer.
 * Asking for a path, even for reading, can therefore create the per-user folder on disk.
 */
#include "platform/ProgramFolder.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace korvel {

namespace {
std::string& explicitFolder()
{
    static std::string f;
    return f;
}

std::string withSlash(std::string s)
{
    if (s.empty() || s.back() != '/')
        s.push_back('/');
    return s;
}
} // namespace

std::string executableFolder()
{
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    return withSlash(p.parent_path().string());
}

std::string programFolder()
{
    if (!explicitFolder().empty())
        return explicitFolder();
    return executableFolder();
}

std::string setProgramFolder(const std::string& folder)
{
    std::string previous = explicitFolder();
    // Stored with its slash, "/tmp/t" as "/tmp/t/", so that programFolder can return it unchanged.
    explicitFolder() = folder.empty() ? std::string() : withSlash(folder);
    return previous;
}

bool isSystemProgramFolder(const std::string& folder)
{
    const std::string f = withSlash(folder);
    for (const char* system : {"/usr/bin/", "/usr/local/bin/", "/bin/", "/usr/games/"})
        if (f == system)
            return true;
    // A prefix test: "/opt/tool/bin/" matches, "/opt2/" does not.
    return f.rfind("/opt/", 0) == 0;
}

std::string settingsFolder()
{
    std::string folder = programFolder();
    // A folder set explicitly is exempt from the system folder rule and needs only to be writable.
    const bool installed = explicitFolder().empty() && isSystemProgramFolder(folder);
    if (!installed && ::access(folder.c_str(), W_OK) == 0)
        return folder;
    // An empty variable counts as unset. With neither set, the program folder is returned although
    // it was ruled out for writing.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string base;
    if (xdg && *xdg)
        base = withSlash(xdg);
    else if (home && *home)
        base = withSlash(home) + ".config/";
    else
        return folder;
    std::string user = base + "korvel/";
    std::error_code ec;
    // The error code keeps this from throwing; the path is returned even when the folder could not
    // be made.
    std::filesystem::create_directories(user, ec);
    return user;
}

std::string settingsReadPath(const std::string& name)
{
    std::string own = joinPath(programFolder(), name);
    std::string written = joinPath(settingsFolder(), name);
    struct stat st {};
    // When both paths are equal there is nothing to choose. The fallback is returned unchecked and
    // may name no file.
    if (written != own && ::stat(written.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(written.c_str(), R_OK) == 0)
        return written;
    return own;
}

std::string settingsWritePath(const std::string& name)
{
    return joinPath(settingsFolder(), name);
}

} // namespace korvel
