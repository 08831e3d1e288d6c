#pragma once
// Reading a whole file and asking what the user may do with a file, as each
// platform does it (FileAccessPosix.cpp, FileAccessWin32.cpp).

#include <optional>
#include <string>

namespace korvel {

// Everything a regular file holds, or nothing when it cannot be read. Only a
// regular file counts: a folder, a named pipe or a device is not read (a pipe
// without a writer would block for ever), and a read error gives nothing,
// never a part.
std::optional<std::string> ReadRegularFile(const std::string& path);
// A regular file the user may read.
bool IsReadableRegularFile(const std::string& path);
// The user may write the file (or folder).
bool UserMayWrite(const std::string& path);
// The program runs with the rights to write any file (root).
bool RunsAsAdministrator();

} // namespace korvel
