#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/ProgramFolder.h"

namespace korvel {

namespace {

// A path of the system as UTF-8 with '/' separators, the form the program's
// folders take (Windows accepts both separators).
std::string utf8Path(const std::filesystem::path& p)
{
    const std::u8string u8 = p.generic_u8string();
    return std::string(u8.begin(), u8.end());
}

} // namespace

std::string executableFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return "./";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::string folder = utf8Path(std::filesystem::path(path).parent_path());
    if (folder.empty() || folder.back() != '/')
        folder.push_back('/');
    return folder;
}

bool isSystemProgramFolder(const std::string&)
{
    // An installed program's folder (Program Files) is simply not writable
    // for the user, which the settings folder's rule already tells.
    return false;
}

std::string userConfigurationBase()
{
    const wchar_t* appData = ::_wgetenv(L"APPDATA");
    if (appData == nullptr || *appData == L'\0')
        return {};
    return utf8Path(std::filesystem::path(appData));
}

} // namespace korvel
