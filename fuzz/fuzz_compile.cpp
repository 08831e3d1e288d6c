// Fuzz target for the sequence compiler: any source must compile without a
// hang or an out-of-bounds read, the messages must keep their shape, and the
// bytes and messages must equal those of the plain reference compiler.
// The first byte picks how the rest becomes lines: odd means the bytes are
// CP1250 (so every byte value reaches the compiler), even means UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/sequences/SeqReference.h"
#include "link/CodePage.h"
#include "platform/Clock.h"
#include "sequences/Seqcompileclass.h"

namespace {

// Both compilers must see the same date and time.
class FixedClock final : public korvel::Clock {
public:
    std::int64_t nowMs() override { return 0; }
    void sleepMs(int) override {}
    korvel::LocalTime localNow() override { return {2009, 5, 17, 14, 3, 9, 42}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool ansi = (data[0] & 1) != 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            const std::string_view line = text.substr(start, i - start);
            lines.push_back(ansi ? korvel::Utf8FromAnsi(line) : std::string(line));
            start = i + 1;
        }
    }

    static FixedClock fixed;
    korvel::setClock(&fixed);
    SeqCompileClass compiler;
    std::vector<std::string> messages;
    const bool ok = compiler.Compile(lines, &messages);
    if (messages.empty() || messages.size() > SeqCompileClass::kMessageLimit + 2 ||
        static_cast<std::size_t>(compiler.ErrorCount()) != messages.size())
        std::abort();
    if (ok != (messages.size() == 1 &&
               messages[0].find(": Koniec przetwarzania. Brak błędów.") != std::string::npos))
        std::abort();
    if (ok && compiler.Output.Length() == 0)
        std::abort();
    if (!ok && messages.back().find(": Wykryto: ") == std::string::npos)
        std::abort();
    // Unless the message limit stopped the scan, every CR of the input was
    // read and counted once: the closing message carries their number.
    std::size_t lineEnds = 0;
    for (const std::string& line : lines) {
        for (const char c : line) {
            if (c == 0)
                break; // a line ends at its first zero byte
            lineEnds += c == '\r';
        }
        ++lineEnds;
    }
    if (compiler.ErrorCount() < SeqCompileClass::kMessageLimit &&
        messages.back().rfind(std::to_string(lineEnds) + ": ", 0) != 0)
        std::abort();
    korvel::test::SeqReference reference;
    if (reference.Compile(lines) != ok || reference.output != compiler.Output.ToString() ||
        reference.messages != messages)
        std::abort();
    return 0;
}
