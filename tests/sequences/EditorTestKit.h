#pragma once
// Shared pieces of the editor and sender tests: printer frames built from
// named parts, files in a temporary folder, and the settings record reset.

#include <filesystem>
#include <fstream>
#include <string>

#include "Frames.h"
#include "Processes.h"
#include "app/Config.h"

namespace korvel::test {

inline const std::string kEsc = "\x1B";
inline const std::string kEnq = "\x05";

// Every byte outside 0x20..0x7E as "[xHH]", as the command editor writes it.
inline std::string escapedBytes(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string line;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b <= 0x7E)
            line += c;
        else
            line += std::string("[x") + hex[b >> 4] + hex[b & 15] + "]";
    }
    return line;
}

// The frame as a command editor line ("[x1B]P...[x1B]\").
inline std::string escapedFrameOf(const std::string& payload)
{
    return escapedBytes(korvel::test::CheckedFrame(payload));
}

inline void writeBytes(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// A temporary folder and a clean settings record for each test.
struct EditorFolder {
    EditorFolder() { Config() = ConfigType{}; }
    ~EditorFolder() { Config() = ConfigType{}; }
    std::string path(const std::string& name) const { return (dir.path / name).string(); }
    // The folder with its trailing '/', as the settings keep it.
    std::string folder() const { return dir.path.string() + "/"; }
    TempDir dir;
};

} // namespace korvel::test
