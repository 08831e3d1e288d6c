/*
 * Copies the arguments byte for byte, a null entry becoming an empty string; the console needs no
 * setup.
 */
#include "platform/CommandLine.h"

namespace korvel {

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    return args;
}

void UseUtf8Console() {}

} // namespace korvel
