// Arbitrary recorded exchanges read for a service document: nothing
// crashes, every step's depth is at most one more than the step before it,
// and a header or NIP is reported only when a frame that sends it is there.

#include <cstdint>
#include <string>

#include "history/ProtocolExchange.h"

using korvel::protocol::ReadExchange;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string exchange(reinterpret_cast<const char*>(data), size);
    bool anyFrame = false;
    std::size_t at = 0;
    while (at < exchange.size()) {
        std::size_t end = exchange.find('\n', at);
        if (end == std::string::npos)
            end = exchange.size();
        if (korvel::protocol::QuestionPayload(exchange.substr(at, end - at)))
            anyFrame = true;
        at = end + 1;
    }
    for (const char* result : {"ok", "błąd"}) {
        const korvel::protocol::ExchangeFacts facts = ReadExchange(exchange, result);
        int depth = -1;
        for (const auto& step : facts.steps) {
            if (step.depth < 0 || step.depth > depth + 1)
                __builtin_trap();
            depth = step.depth;
        }
        if ((facts.header || facts.nip) && !anyFrame)
            __builtin_trap();
    }
    return 0;
}
