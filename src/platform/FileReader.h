#pragma once
// The one way the tool reads a whole file (settings, COM map, entity,
// command, source and record files, system facts): only a regular file is
// read (a folder, a named pipe or a device is not; a pipe without a writer
// would block for ever), it is opened without blocking in case it was
// replaced by one in between, each caller sets how much it takes, and no
// exception leaves the reader.

#include <cstddef>
#include <string>

namespace korvel {

enum class FileReadStatus {
    Ok,         // the whole file is in the bytes (possibly none)
    Missing,    // no such file (or an empty path)
    NotRegular, // a folder, a named pipe, a device
    Unreadable, // it would not open (no permission)
    ReadError,  // a read failed on the way, or there was no memory for it
    TooLarge    // longer than the limit: the bytes hold its first `limit` bytes
};

// Reads the regular file at `path`, at most `limit` bytes. On TooLarge the
// bytes hold the first `limit` bytes (a caller that refuses a part clears
// them); on any other failure they are empty. `error` gets the errno of a
// failed open or read, 0 otherwise.
FileReadStatus ReadRegularFile(const std::string& path, std::string& bytes, std::size_t limit,
                               int* error = nullptr) noexcept;

// What ReadRegularFile would say, without reading: the file is opened and
// its size compared with the limit.
FileReadStatus ProbeRegularFile(const std::string& path, std::size_t limit) noexcept;

} // namespace korvel
