// The pieces of the POSIX test support file (which also starts processes,
// never done by the Windows tests) that the shared test sources use.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/Processes.h"

namespace korvel::test {

std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace korvel::test
