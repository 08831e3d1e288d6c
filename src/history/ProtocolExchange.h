#pragma once
// What a service document reads from an operation's recorded exchange: the
// steps it ran ("-- kind detail" where a step starts, "-- kind: result" where
// it ends, nested steps inside) and the header and NIP frames that went to
// the printer, decoded from their "[xHH]" question lines back to text.

#include <optional>
#include <string>
#include <vector>

namespace korvel::protocol {

struct ExchangeStep {
    std::string kind;
    std::string detail;
    std::string result; // empty while the exchange never ended the step
    int depth = 0;      // 0: a step of the operation itself
};

struct HeaderLine {
    std::string text; // UTF-8, as sent, without the printer's print attributes
    bool wide = false;
};

struct ExchangeFacts {
    std::vector<ExchangeStep> steps;
    // The last header and NIP sent by a step (or operation) that ended "ok".
    std::optional<std::vector<HeaderLine>> header;
    std::optional<std::string> nip;
};

// `operationResult` is the result of the operation the exchange belongs to:
// a frame outside every step counts as sent when it is "ok".
ExchangeFacts ReadExchange(const std::string& exchange, const std::string& operationResult);

// The payload of a question line's frame (ESC P, payload, checksum, ESC \)
// as CP1250 bytes; nullopt for a line that is no question frame.
std::optional<std::string> QuestionPayload(const std::string& line);

} // namespace korvel::protocol
