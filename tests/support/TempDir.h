#pragma once
// The tests' one temporary folder: made under the system's temporary folder,
// removed with everything in it at the end (also what a test made read-only).

#include <filesystem>
#include <string>

namespace korvel::test {

struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // The folder as a text, without a trailing '/'.
    std::string str() const { return path.string(); }
    std::filesystem::path path;
};

} // namespace korvel::test
