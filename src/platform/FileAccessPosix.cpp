#include "platform/FileAccess.h"

#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

bool IsReadableRegularFile(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link to a regular file counts. access checks the real user id,
    // whereas RunsAsAdministrator looks at the effective one.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

bool UserMayWrite(const std::string& path)
{
    return ::access(path.c_str(), W_OK) == 0;
}

bool RunsAsAdministrator()
{
    return ::geteuid() == 0;
}

} // namespace korvel
