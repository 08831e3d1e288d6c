#include "platform/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace korvel {

namespace {

// Everything an open file holds, or nothing on a read error (an I/O error,
// a file that turns out not to be readable) or when it is far too large for
// a settings file: never a part.
std::optional<std::string> readAll(int fd)
{
    std::string bytes;
    char chunk[4096];
    try {
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                bytes.append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0) {
                return bytes;
            } else if (errno != EINTR) {
                return std::nullopt;
            }
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace

// The whole settings file, or nothing when it cannot be read. Only a regular
// file counts: a folder, a named pipe or a device is not read (a pipe without
// a writer would block the start for ever), and the file is opened without
// blocking, in case it was replaced by one in between.
std::optional<std::string> ReadRegularFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> content;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        content = readAll(fd);
    ::close(fd);
    return content;
}

bool IsReadableRegularFile(const std::string& path)
{
    struct stat st {};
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
