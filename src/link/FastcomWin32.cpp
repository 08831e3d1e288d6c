#include <windows.h>

#include "link/Fastcom.h"

// The Wine test over the process environment block: every name=value string,
// converted to narrow text, goes to the counting rule.
bool DetectWine()
{
    wchar_t* block = ::GetEnvironmentStringsW();
    if (block == nullptr)
        return false;
    std::vector<std::string> environment;
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const int n = ::WideCharToMultiByte(CP_ACP, 0, entry, -1, nullptr, 0, nullptr, nullptr);
        if (n <= 1)
            continue;
        std::string narrow(static_cast<std::size_t>(n), '\0');
        ::WideCharToMultiByte(CP_ACP, 0, entry, -1, narrow.data(), n, nullptr, nullptr);
        narrow.resize(static_cast<std::size_t>(n - 1));
        environment.push_back(std::move(narrow));
    }
    ::FreeEnvironmentStringsW(block);
    return DetectWine(environment);
}
