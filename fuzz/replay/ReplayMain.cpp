// Replays every file of a folder (and a fixed set of generated inputs)
// through a fuzz target, so that inputs a fuzzer once found stay tested
// without clang. Exit status 0 when every input ran.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        if (!std::filesystem::is_directory(argv[i], ec))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i], ec)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++count;
        }
    }
    // Random inputs with a fixed seed: cheap coverage of odd bytes. Targets
    // that work on files take fewer (KORVEL_REPLAY_RANDOM).
    const char* wanted = std::getenv("KORVEL_REPLAY_RANDOM");
    const int random = wanted != nullptr ? std::atoi(wanted) : 2000;
    std::mt19937 rng(12345);
    for (int i = 0; i < random; ++i) {
        std::vector<std::uint8_t> bytes(rng() % 300);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(rng());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++count;
    }
    std::printf("replayed %zu inputs\n", count);
    return 0;
}
