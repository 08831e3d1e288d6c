#include "platform/AtomicFile.h"

#include <dirent.h>
#include <sys/file.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

constexpr const char* kTempMark = ".korvel-tmp-";
constexpr std::size_t kTempSuffix = 6; // the XXXXXX of mkstemp

// Removes temporaries of `target` that no live save holds: a save keeps its
// temporary locked until the rename, and the lock dies with its process.
void removeLeftovers(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + kTempMark;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + kTempSuffix || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

} // namespace

bool writeFileAtomically(const std::string& path, const void* data, std::size_t size)
{
    if (path.empty())
        return false;
    // Follow a symlink so that the link stays and its target is replaced.
    std::string target = path;
    char resolved[PATH_MAX];
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && ::realpath(path.c_str(), resolved))
        target = resolved;

    struct stat st {};
    const bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode))
        return false;
    // Checked with the effective ids, as the open of a plain write would be.
    if (existed && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return false;

    removeLeftovers(target);
    std::string tmpl = target + kTempMark + "XXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // Held until the descriptor closes after the rename (or the process dies).
    ::flock(fd, LOCK_EX);
    const mode_t mode = existed ? (st.st_mode & 07777) : [] {
        mode_t m = ::umask(0);
        ::umask(m);
        return static_cast<mode_t>(0666 & ~m);
    }();
    ::fchmod(fd, mode);

    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t left = size;
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0)
        ok = false;
    // The rename happens while the lock is still held, so that another save's
    // clean-up never takes this temporary for a leftover. The bytes are on
    // disk after fsync; a close error after that loses nothing.
    if (ok && ::rename(tmpl.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(tmpl.c_str());
    ::close(fd);
    return ok;
}

} // namespace korvel
