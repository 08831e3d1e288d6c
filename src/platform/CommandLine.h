#pragma once
// A program's arguments as UTF-8 texts, and a console that shows UTF-8. On
// Linux both are what the system gives already; on Windows the arguments
// are read from the UTF-16 command line (argv holds them in the ANSI code
// page, which cannot carry every Polish letter the program is given) and the
// console's output code page is set to UTF-8.

#include <string>
#include <vector>

namespace korvel {

std::vector<std::string> ProgramArguments(int argc, char** argv);
void UseUtf8Console();

} // namespace korvel
