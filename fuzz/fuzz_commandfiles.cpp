// Arbitrary bytes as a .sek and as a .bin command file: read into editor
// lines, written back and read again; the second reading gives the same
// lines (what a save writes is a fixed point of loading). The same bytes as
// the editor's text split into lines and joined again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTemp.h"
#include "sequences/CommandFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string& folder = korvel::fuzz::tempFolder();
    const std::string sek = folder + "/file.sek";
    const std::string bin = folder + "/file.bin";
    korvel::fuzz::writeBytes(sek, bytes);
    korvel::fuzz::writeBytes(bin, bytes);

    std::vector<std::string> text;
    KORVEL_FUZZ_CHECK(korvel::LoadTextFile(sek, text));
    KORVEL_FUZZ_CHECK(korvel::SaveTextFile(sek, text));
    std::vector<std::string> textAgain;
    KORVEL_FUZZ_CHECK(korvel::LoadTextFile(sek, textAgain) && textAgain == text);

    std::vector<std::string> frames;
    KORVEL_FUZZ_CHECK(korvel::LoadBinaryFile(bin, frames));
    KORVEL_FUZZ_CHECK(static_cast<std::size_t>(korvel::CountFrames(bytes)) == frames.size());
    KORVEL_FUZZ_CHECK(korvel::SaveBinaryFile(bin, frames));
    std::vector<std::string> framesAgain;
    KORVEL_FUZZ_CHECK(korvel::LoadBinaryFile(bin, framesAgain) && framesAgain == frames);

    // The editor's lines of the same bytes: a line break at the end makes no
    // line, so only a text without one is its own round trip.
    const std::vector<std::string> split = korvel::SplitEditorLines(bytes);
    if (!bytes.empty() && bytes.back() != '\n')
        KORVEL_FUZZ_CHECK(korvel::JoinEditorLines(split) == bytes);
    return 0;
}
