/*
 * Reads a disk file whole into a string, or checks its kind and size, through the Win32 file
 * calls. openRegular turns the UTF-8 path into UTF-16, opens it and measures it; its callers put
 * the handle into a Handle at once, so it is closed on each way out. System errors become errno
 * values in errnoOf, and the status of a failed open is derived from that value. The read loop
 * feeds AppendPiece until the end of the file, an error or a refusal, and FinishRead gives the
 * result.
 */
#include "platform/FileReadPieces.h"
#include "platform/FileReader.h"

#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <new>

// Windows: only a disk file is read (a folder, a pipe, a device is not), by
// its UTF-16 name, shared for reading and writing so that a file another
// program holds open still reads. `error` gets an errno value like the
// POSIX reader's (ENOENT, EACCES, EIO, ENOMEM).

namespace korvel {

namespace {

// Owns an open file's handle. The empty state is INVALID_HANDLE_VALUE and not null, because that
// is what CreateFileW returns on failure.
class Handle {
public:
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_h; }

private:
    HANDLE m_h;
};

// The choice of ENOENT matters beyond the number: openRegular reports Missing for it and
// Unreadable for the others. A file locked by another program exists, so it maps to EACCES.
int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    default:
        return EIO;
    }
}

FileReadStatus openRegular(const std::string& path, HANDLE& h, unsigned long long& size, int& err)
{
    // Set before the first return, since the callers wrap h without looking at the status.
    h = INVALID_HANDLE_VALUE;
    size = 0;
    err = 0;
    if (path.empty()) {
        err = ENOENT;
        return FileReadStatus::Missing;
    }
    std::wstring wide;
    try {
        // The conversion can throw, for instance on malformed UTF-8. The callers are noexcept, so
        // an exception leaving here would end the program.
        wide = std::filesystem::u8path(path).wstring();
    } catch (...) {
        err = ENOENT;
        return FileReadStatus::Missing;
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        err = errnoOf(::GetLastError());
        return err == ENOENT ? FileReadStatus::Missing : FileReadStatus::Unreadable;
    }
    // CreateFileW opened this way refuses a folder with an access error, which would be reported
    // as Unreadable instead of NotRegular.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FileReadStatus::NotRegular;
    h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        err = errnoOf(::GetLastError());
        return err == ENOENT ? FileReadStatus::Missing : FileReadStatus::Unreadable;
    }
    LARGE_INTEGER length{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileSizeEx(h, &length)) {
        ::CloseHandle(h);
        // Already closed here, so the caller's Handle must find nothing to close.
        h = INVALID_HANDLE_VALUE;
        return FileReadStatus::NotRegular;
    }
    size = static_cast<unsigned long long>(length.QuadPart);
    return FileReadStatus::Ok;
}

} // namespace

FileReadStatus ReadRegularFile(const std::string& path, std::string& bytes, std::size_t limit,
                               int* error) noexcept
{
    bytes.clear();
    int err = 0;
    HANDLE h = INVALID_HANDLE_VALUE;
    unsigned long long size = 0;
    FileReadStatus status = openRegular(path, h, size, err);
    const Handle file(h);
    try {
        if (status == FileReadStatus::Ok) {
            // The sizes are compared before the cast. Where size_t has 32 bits, a file of 4 GiB
            // plus 10 bytes would otherwise shrink to a hint of 10.
            bytes.reserve(static_cast<std::size_t>(size < limit ? size : limit));
            char piece[16 * 1024];
            for (;;) {
                DWORD n = 0;
                if (!::ReadFile(file.get(), piece, sizeof piece, &n, nullptr)) {
                    err = errnoOf(::GetLastError());
                    status = FileReadStatus::ReadError;
                    break;
                }
                // A successful read of 0 bytes marks the end of a disk file.
                if (n == 0)
                    break;
                if (!AppendPiece(bytes, piece, n, limit, status))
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
    HANDLE h = INVALID_HANDLE_VALUE;
    unsigned long long size = 0;
    const FileReadStatus status = openRegular(path, h, size, err);
    const Handle file(h);
    if (status == FileReadStatus::Ok && size > limit)
        return FileReadStatus::TooLarge;
    return status;
}

} // namespace korvel
