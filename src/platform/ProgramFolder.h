#pragma once
// The program folder holds config.kvl and ports.kvl. It is the folder of the
// executable unless set explicitly (tests, the demo); when it is not writable
// the per-user folder (~/.config/korvel/, on Windows %APPDATA%\korvel) is
// used for writing.

#include <string>

namespace korvel {

// Folder of the running executable, with a trailing '/'.
std::string executableFolder();
// The program folder in force, with a trailing '/'.
std::string programFolder();
// Sets the program folder (a trailing '/' is added); empty restores the default.
void setProgramFolder(const std::string& folder);
// Folder where settings are written: the program folder when writable,
// otherwise the per-user folder (created when missing). Trailing '/'.
std::string settingsFolder();
// True for the folders an installed program runs from (/usr/bin/, /usr/local/bin/,
// /bin/, /opt/...): they are never written, even by root, so settings of an
// installed program always live in the per-user folder.
bool isSystemProgramFolder(const std::string& folder);
// The per-user configuration folder the settings folder "korvel/" goes in:
// $XDG_CONFIG_HOME or ~/.config on Linux, %APPDATA% on Windows; empty when
// the environment names none.
std::string userConfigurationBase();
// A bare file name from a listing: not empty, not ".", and holding no '/',
// '\\', ".." or NUL, so that joined to its folder it names a file in that
// folder and nowhere else.
bool IsPlainFileName(const std::string& name);
// Joins a folder and a file name without doubling the separator.
std::string joinPath(const std::string& folder, const std::string& name);

} // namespace korvel
