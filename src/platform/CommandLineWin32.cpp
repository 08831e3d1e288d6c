/*
 * Splits the process's UTF-16 command line and converts each argument to UTF-8; if the split
 * fails, the bytes of argv are returned as they are.
 */
#include "platform/CommandLine.h"

#include <windows.h>

#include <shellapi.h>

namespace korvel {

namespace {

std::string utf8(const wchar_t* text)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // With a length of -1 the count includes the terminating null, so 1 means an empty text and 0
    // a failed conversion.
    if (n <= 1)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    // Drops the terminator that the call wrote: "abc" gives n = 4 and a length of 3.
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

} // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (wide == nullptr) {
        for (int i = 0; i < argc; ++i)
            args.emplace_back(argv[i] ? argv[i] : "");
        return args;
    }
    for (int i = 0; i < count; ++i)
        args.push_back(utf8(wide[i]));
    ::LocalFree(wide);
    return args;
}

void UseUtf8Console()
{
    ::SetConsoleOutputCP(CP_UTF8);
}

} // namespace korvel
