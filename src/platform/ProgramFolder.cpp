#include "platform/ProgramFolder.h"

#include <cstdlib>
#include <filesystem>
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

void setProgramFolder(const std::string& folder)
{
    explicitFolder() = folder.empty() ? std::string() : withSlash(folder);
}

bool isSystemProgramFolder(const std::string& folder)
{
    const std::string f = withSlash(folder);
    for (const char* system : {"/usr/bin/", "/usr/local/bin/", "/bin/", "/usr/games/"})
        if (f == system)
            return true;
    return f.rfind("/opt/", 0) == 0;
}

std::string settingsFolder()
{
    const std::string folder = programFolder();
    const bool installed = explicitFolder().empty() && isSystemProgramFolder(folder);
    if (!installed && ::access(folder.c_str(), W_OK) == 0)
        return folder;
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
    std::filesystem::create_directories(user, ec);
    return user;
}

bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
           name.find("..") == std::string::npos;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

} // namespace korvel
