#pragma once
// Shared pieces of the editor and sender tests: printer frames built from
// named parts, files in a temporary folder, the settings record reset, and
// the printer object on the virtual printer.

#include <filesystem>
#include <fstream>
#include <string>

#include "FakeLine.h"
#include "Frames.h"
#include "Processes.h"
#include "ScriptedDialogs.h"
#include "SimPeer.h"
#include "VirtualClock.h"
#include "link/Drukarka.h"
#include "shell/Config.h"

namespace korvel::test {

inline const std::string kEsc = "\x1B";
inline const std::string kEnq = "\x05";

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

// The printer object at com3 with the virtual printer behind it.
struct Bench : EditorFolder {
    VirtualClock clock;
    FakePorts ports{clock};
    SimPeer sim;
    DrukarkaClass printer;
    ScriptedDialogs dialogs;

    Bench()
    {
        ports.add("com3", &sim);
        printer.SetPort("COM3", 9600);
    }
    std::string line() const { return ports.written("com3"); }
};

} // namespace korvel::test
