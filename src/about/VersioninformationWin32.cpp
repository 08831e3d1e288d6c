/*
 * Dates the running executable by its last write time, converted to local time; when a call fails,
 * the build date is used.
 */
#include <windows.h>

#include "about/Versioninformation.h"

std::string VersionInformationClass::ProgramFileDate()
{
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result that fills the buffer means the path was cut short and would not name the
    // executable.
    if (n == 0 || n >= MAX_PATH)
        return CompileDate();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FILETIME local{};
    SYSTEMTIME when{};
    if (!::GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
        !::FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !::FileTimeToSystemTime(&local, &when))
        return CompileDate();
    return FormatDate(when.wYear, when.wMonth, when.wDay);
}
