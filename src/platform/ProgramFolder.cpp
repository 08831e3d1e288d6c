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

void setProgramFolder(const std::string& folder)
{
    explicitFolder() = folder.empty() ? std::string() : withSlash(folder);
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
