/*
 * Dates the running executable in local time through /proc/self/exe, or falls back to the build
 * date.
 */
#include <sys/stat.h>

#include <ctime>

#include "about/Versioninformation.h"

std::string VersionInformationClass::ProgramFileDate()
{
    struct stat st {};
    std::tm local{};
    if (::stat("/proc/self/exe", &st) != 0 || ::localtime_r(&st.st_mtime, &local) == nullptr)
        return CompileDate();
    // tm_year counts from 1900 and tm_mon from 0: 124 and 2 mean March 2024.
    return FormatDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}
