#pragma once
// Helpers of the fuzz targets: a check that names the broken property, and a
// private temporary folder for targets that parse files, made once per
// process under $TMPDIR (or /tmp) and removed with everything in it at exit.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// Stops the run (a crash the fuzzer keeps) when a property does not hold.
#define KORVEL_FUZZ_CHECK(cond)                                                                              \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond);                 \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace korvel::fuzz {

inline const std::string& tempFolder()
{
    // Never destroyed: the clean-up at exit runs after static destructors.
    static const std::string& folder = *new std::string([] {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/korvel-fuzz-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(tempFolder(), ec);
        });
        return tmpl;
    }());
    return folder;
}

inline void writeBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace korvel::fuzz
