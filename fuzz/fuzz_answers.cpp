// Arbitrary bytes as a printer answer: the clock, identification and status
// parsers, and as a date text for the date parameters.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "link/PrinterAnswers.h"

using namespace korvel;

// Runs the same bytes through each parser in turn; a trap marks a broken promise, the other calls
// only have to return.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const iBuffer answer(bytes);

    const std::string clock = ParseClockAnswer(answer);
    // Even an empty or garbled answer must give some clock text.
    if (clock.empty())
        __builtin_trap();
    for (int form = 0; form <= 2; ++form) {
        const IdentityType id = ParseIdentityAnswer(answer, form);
        if (id.text.size() > 39)
            __builtin_trap();
    }
    // Selectors run from below zero up to 12, and an empty answer must give an empty item for
    // each.
    for (int selector = -2; selector <= 12; ++selector) {
        const std::string item = StatusItem(answer, selector);
        if (size == 0 && !item.empty())
            __builtin_trap();
    }
    const StatusRecordType record = ParseStatusAnswer(answer);
    if (record.text.size() > 11)
        __builtin_trap();

    // Cut at the first zero byte, or whole when find gives npos; the copy adds the terminator that
    // the raw input lacks.
    const std::string text(bytes.substr(0, std::min<std::size_t>(bytes.find('\0'), bytes.size())));
    FormatDateParams(text.c_str());
    return 0;
}
