#pragma once
// The program folder holds config.kvl and ports.kvl. It is the folder of the
// executable unless set explicitly (tests, the demo); when it is not writable
// the per-user folder ~/.config/korvel/ is used for writing.

#include <string>

#include "platform/Paths.h"

namespace korvel {

// Folder of the running executable, with a trailing '/'.
std::string executableFolder();
// The program folder in force, with a trailing '/'.
std::string programFolder();
// Sets the program folder (a trailing '/' is added); empty restores the default.
// Returns the folder set before (empty: the default), for a scope to put back.
std::string setProgramFolder(const std::string& folder);
// Folder where settings are written: the program folder when writable,
// otherwise the per-user folder (created when missing). Trailing '/'.
std::string settingsFolder();
// True for the folders an installed program runs from (/usr/bin/, /usr/local/bin/,
// /bin/, /opt/...): they are never written, even by root, so settings of an
// installed program always live in the per-user folder.
bool isSystemProgramFolder(const std::string& folder);

// The one choice between the program folder and the per-user folder, for
// every settings file (config.kvl, ports.kvl, the history database):
// a run reads the copy in the settings folder when one is there (a regular
// file the user may read; only looked at, never opened, so a named pipe there
// cannot block), otherwise the program folder's (a read-only program folder
// may carry an installed copy), and writes into the settings folder.
std::string settingsReadPath(const std::string& name);
std::string settingsWritePath(const std::string& name);

} // namespace korvel
