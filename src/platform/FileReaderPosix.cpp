/*
 * Reads a regular file whole into a string, or checks its kind and size without reading it. Both
 * entry points start in openRegular, which leaves an open descriptor just when it returns Ok, and
 * wrap the result in a FileHandle so that it is closed on each way out. Reading then goes piece by
 * piece through AppendPiece, which can end the loop, and the outcome passes through FinishRead.
 */
#include "platform/FileReadPieces.h"
#include "platform/FileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

// Owns the descriptor of an open file.
class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

FileReadStatus failureOf(int err)
{
    return err == ENOENT || err == ENOTDIR ? FileReadStatus::Missing : FileReadStatus::Unreadable;
}

// Opens `path` for reading when it is a regular file; `st` gets its status.
FileReadStatus openRegular(const std::string& path, int& fd, struct stat& st, int& err)
{
    fd = -1;
    err = 0;
    if (path.empty()) {
        err = ENOENT;
        return FileReadStatus::Missing;
    }
    // Opening a device or a named pipe can have effects of its own, so the kind is checked by name
    // first.
    if (::stat(path.c_str(), &st) != 0) {
        err = errno;
        return failureOf(err);
    }
    if (!S_ISREG(st.st_mode))
        return FileReadStatus::NotRegular;
    // The path may have become a named pipe since the stat: O_NONBLOCK then lets open return at
    // once instead of waiting for a writer, and the fstat below judges what was really opened.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        err = errno;
        return failureOf(err);
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // The caller wraps fd whatever the status, so -1 prevents a second close.
        fd = -1;
        return FileReadStatus::NotRegular;
    }
    return FileReadStatus::Ok;
}

} // namespace

FileReadStatus ReadRegularFile(const std::string& path, std::string& bytes, std::size_t limit,
                               int* error) noexcept
{
    bytes.clear();
    int err = 0;
    int fd = -1;
    struct stat st {};
    FileReadStatus status = openRegular(path, fd, st, err);
    const FileHandle file(fd);
    try {
        if (status == FileReadStatus::Ok) {
            // The size the file reports is a hint only (/proc and sysfs files
            // say 0, and a file may grow while it is read).
            const auto hint = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0);
            // With a limit of 1 MB, a file of 5 GB reserves 1 MB, not 5 GB.
            bytes.reserve(hint < limit ? hint : limit);
            char piece[16 * 1024];
            for (;;) {
                const ssize_t n = ::read(file.fd(), piece, sizeof piece);
                if (n < 0) {
                    // A signal came before any byte was read; nothing is lost by asking again.
                    if (errno == EINTR)
                        continue;
                    err = errno;
                    status = FileReadStatus::ReadError;
                    break;
                }
                if (n == 0)
                    break;
                if (!AppendPiece(bytes, piece, static_cast<std::size_t>(n), limit, status))
                    break;
            }
        }
    } catch (const std::bad_alloc&) {
        err = ENOMEM;
        status = FileReadStatus::ReadError;
    }
    return FinishRead(status, bytes, err, error);
}

FileReadStatus ProbeRegularFile(const std::string& path, std::size_t limit) noexcept
{
    int err = 0;
    int fd = -1;
    struct stat st {};
    const FileReadStatus status = openRegular(path, fd, st, err);
    const FileHandle file(fd);
    // A size equal to the limit passes, and so does a file that reports 0 but has content.
    if (status == FileReadStatus::Ok && static_cast<unsigned long long>(st.st_size) > limit)
        return FileReadStatus::TooLarge;
    return status;
}

} // namespace korvel
