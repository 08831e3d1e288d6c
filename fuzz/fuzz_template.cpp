// Arbitrary templates filled from fields the input names: nothing crashes or
// hangs, a fault leaves no output and names its line, and a value's markup
// never reaches the document: every text value is "<z" and "<z" appears in
// the output only where the template itself has it.

#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "history/Template.h"

using korvel::protocol::FillTemplate;
using korvel::protocol::TemplateFields;

namespace {

// Names from a small set, so that fields, flags and lists meet the template's tags.
std::string nameOf(std::uint8_t b)
{
    static const char* const names[] = {"a", "b", "rows", "lp", "x"};
    return names[b % 5];
}

void readFields(FuzzInput& in, TemplateFields& f, int depth)
{
    const int count = in.byte() % 6;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t kind = in.byte();
        const std::string name = nameOf(in.byte());
        if (kind % 3 == 0) {
            f.text[name] = (kind & 4) != 0 ? "<z" : "";
        } else if (kind % 3 == 1) {
            f.flags[name] = (kind & 4) != 0;
        } else if (depth < 3) {
            auto& rows = f.lists[name];
            rows.resize(in.byte() % 4);
            for (TemplateFields& row : rows)
                readFields(in, row, depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in{std::string_view(reinterpret_cast<const char*>(data), size)};
    TemplateFields fields;
    readFields(in, fields, 0);
    const std::string source(in.rest);
    std::string out = "stare";
    std::string error;
    if (!FillTemplate(source, fields, out, error)) {
        if (!out.empty() || error.rfind("szablon, wiersz ", 0) != 0)
            __builtin_trap();
        return 0;
    }
    if (!error.empty())
        __builtin_trap();
    if (source.find("<z") == std::string::npos && out.find("<z") != std::string::npos)
        __builtin_trap();
    return 0;
}
