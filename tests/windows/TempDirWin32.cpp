// The temporary folders of the test support on Windows (the POSIX support
// file also starts processes, which the Windows tests never do).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "support/Processes.h"

namespace korvel::test {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    std::random_device seed;
    std::mt19937 random(seed());
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    for (int attempt = 0; attempt < 100 && path.empty(); ++attempt) {
        const fs::path p = base / ("korvel-test-" + std::to_string(random()));
        if (fs::create_directory(p, ec) && !ec)
            path = p;
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    if (!path.empty())
        fs::remove_all(path, ec);
}

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace korvel::test
