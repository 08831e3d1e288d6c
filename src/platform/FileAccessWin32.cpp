#include "platform/FileAccess.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace korvel {

namespace {

std::filesystem::path widePath(const std::string& path)
{
    // The program's texts are UTF-8; the file system speaks UTF-16.
    return std::filesystem::u8path(path);
}

} // namespace

bool IsReadableRegularFile(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p = widePath(path);
    if (!std::filesystem::is_regular_file(p, ec) || ec)
        return false;
    std::ifstream in(p, std::ios::binary);
    return static_cast<bool>(in);
}

bool UserMayWrite(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW(widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        // A folder's read-only mark does not keep files out of it, and the
        // folder's rights (Program Files) are told only by trying: a probe
        // file that goes when its handle closes.
        const std::wstring probe =
            (widePath(path) / (L"korvel-probe-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                               std::to_wstring(::GetTickCount64())))
                .wstring();
        HANDLE h = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                 nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        ::CloseHandle(h);
        return true;
    }
    return (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

bool RunsAsAdministrator()
{
    // Windows tells a file's write right by its read-only mark for everyone.
    return false;
}

} // namespace korvel
