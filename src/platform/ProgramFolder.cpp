#include "platform/ProgramFolder.h"

#include <filesystem>
#include <system_error>

#include "platform/FileAccess.h"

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

std::string programFolder()
{
    if (!explicitFolder().empty())
        return explicitFolder();
    return executableFolder();
}

std::string setProgramFolder(const std::string& folder)
{
    std::string previous = explicitFolder();
    explicitFolder() = folder.empty() ? std::string() : withSlash(folder);
    return previous;
}

std::string settingsFolder()
{
    std::string folder = programFolder();
    const bool installed = explicitFolder().empty() && isSystemProgramFolder(folder);
    if (!installed && UserMayWrite(folder))
        return folder;
    const std::string base = userConfigurationBase();
    if (base.empty())
        return folder;
    std::string user = withSlash(base) + "korvel/";
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::u8path(user), ec);
    return user;
}

std::string settingsReadPath(const std::string& name)
{
    std::string own = joinPath(programFolder(), name);
    std::string written = joinPath(settingsFolder(), name);
    if (written != own && IsReadableRegularFile(written))
        return written;
    return own;
}

std::string settingsWritePath(const std::string& name)
{
    return joinPath(settingsFolder(), name);
}

} // namespace korvel
