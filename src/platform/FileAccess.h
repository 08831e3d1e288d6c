#pragma once
// What the user may do with a file, as each platform tells it
// (FileAccessPosix.cpp, FileAccessWin32.cpp). Whole files are read through
// platform/FileReader.h.

#include <string>

namespace korvel {

// A regular file the user may read (only looked at, never opened).
bool IsReadableRegularFile(const std::string& path);
// The user may write the file (or folder).
bool UserMayWrite(const std::string& path);
// The program runs with the rights to write any file (root).
bool RunsAsAdministrator();

} // namespace korvel
