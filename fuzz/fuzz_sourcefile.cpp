// Arbitrary bytes as a sequence source file: read into lines as the editor
// reads it, compiled, saved and read again; the second reading gives the
// same lines and the same compiled bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTemp.h"
#include "sequences/Seqcompileclass.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = korvel::fuzz::tempFolder() + "/zrodlo.txt";
    korvel::fuzz::writeBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));

    SeqCompileClass compiler;
    compiler.FileName = path;
    std::vector<std::string> lines;
    compiler.LoadSourceFile(lines);
    std::vector<std::string> messages;
    const bool ok = compiler.Compile(lines, &messages);
    KORVEL_FUZZ_CHECK(!messages.empty());
    const std::string output = compiler.Output.ToString();

    KORVEL_FUZZ_CHECK(compiler.SaveSourceFile(lines));
    SeqCompileClass again;
    again.FileName = path;
    std::vector<std::string> reread;
    again.LoadSourceFile(reread);
    KORVEL_FUZZ_CHECK(reread == lines);
    KORVEL_FUZZ_CHECK(again.Compile(reread, nullptr) == ok);
    KORVEL_FUZZ_CHECK(again.Output.ToString() == output);
    return 0;
}
