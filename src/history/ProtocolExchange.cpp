/*
 * Recovers from the recorded text of an exchange which steps ran and which header and NIP were
 * sent with success. ReadExchange walks the lines once, keeping a stack of open steps;
 * QuestionPayload unpacks the frames, and each header or NIP found is tied to the innermost open
 * step. They are judged after the walk, because a step's result is written after its frames.
 */
#include "history/ProtocolExchange.h"

#include "link/CodePage.h"
#include "link/Ibuffer.h"

namespace korvel::protocol {

namespace {

// The spaces belong to the marker; the frame starts right behind the last one.
constexpr char kQuestion[] = " Zapytanie: ";
constexpr char kEsc = '\x1B';
constexpr char kNipEnd = '\xFF';
constexpr char kWideOn = '\x0E';
constexpr char kWideOff = '\x14';
constexpr char kOk[] = "ok";
constexpr int kOutside = -1; // a frame sent outside every step

std::string trimSpaces(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// "0$f" lines separated by CR, each optionally between the wide-print
// bytes, the centring spaces in front, and the end byte.
std::vector<HeaderLine> headerLines(const std::string& payload)
{
    std::vector<HeaderLine> lines;
    // Needs isHeader first: substr throws on a payload shorter than three bytes.
    std::string body = payload.substr(3);
    if (!body.empty() && body.back() == kNipEnd)
        body.pop_back();
    std::size_t at = 0;
    // An empty line between two CRs is kept, but a CR at the end adds none: "A\r\rB\r" gives "A",
    // "" and "B".
    while (at < body.size()) {
        std::size_t cr = body.find('\r', at);
        if (cr == std::string::npos)
            cr = body.size();
        HeaderLine line;
        std::string text;
        for (std::size_t i = at; i < cr; ++i) {
            // Either byte, anywhere in the line, marks the whole line as wide; neither gets into
            // the text.
            if (body[i] == kWideOn || body[i] == kWideOff)
                line.wide = true;
            else
                text += body[i];
        }
        line.text = Utf8FromAnsi(trimSpaces(text));
        lines.push_back(std::move(line));
        at = cr + 1;
    }
    return lines;
}

bool isHeader(const std::string& p)
{
    return p.size() >= 3 && p.compare(0, 3, "0$f") == 0;
}

// A digit, "$fNIP ", the NIP, the end byte.
bool isNip(const std::string& p)
{
    // The leading digit itself is not checked. The size test comes first because compare throws
    // when it starts past the end of an empty string, and it also covers the substr(7) in nipOf.
    return p.size() >= 7 && p.compare(1, 6, "$fNIP ") == 0;
}

std::string nipOf(const std::string& p)
{
    std::string nip = p.substr(7);
    if (!nip.empty() && nip.back() == kNipEnd)
        nip.pop_back();
    return Utf8FromAnsi(nip);
}

} // namespace

std::optional<std::string> QuestionPayload(const std::string& line)
{
    const std::size_t at = line.find(kQuestion);
    if (at == std::string::npos || line.empty() || line[0] != '<')
        return std::nullopt;
    // sizeof counts the closing zero of the literal, hence the - 1.
    iBuffer bytes(line.substr(at + sizeof kQuestion - 1).c_str());
    bytes.Unescape();
    std::string frame = bytes.ToString();
    // The length is tested first, as the indexing from the end depends on it. Six bytes is a frame
    // with an empty payload.
    if (frame.size() < 6 || frame[0] != kEsc || frame[1] != 'P' || frame[frame.size() - 2] != kEsc ||
        frame.back() != '\\')
        return std::nullopt;
    std::string payload = frame.substr(2, frame.size() - 6);
    // Works in place. The wide-print and end bytes are looked for afterwards, so the conversion
    // has to leave them as they are.
    FromMazovia(payload.data(), payload.size());
    return payload;
}

ExchangeFacts ReadExchange(const std::string& exchange, const std::string& operationResult)
{
    ExchangeFacts facts;
    std::vector<int> open; // indices into facts.steps, outermost first
    struct Sent {
        // An index, not a pointer, because facts.steps may reallocate as it grows.
        int step;
        std::optional<std::vector<HeaderLine>> header;
        std::optional<std::string> nip;
    };
    std::vector<Sent> sent;
    std::size_t at = 0;
    while (at < exchange.size()) {
        std::size_t end = exchange.find('\n', at);
        if (end == std::string::npos)
            end = exchange.size();
        const std::string line = exchange.substr(at, end - at);
        at = end + 1;
        if (line.rfind("-- ", 0) == 0) {
            const std::string rest = line.substr(3);
            const std::size_t space = rest.find(' ');
            const std::string word = rest.substr(0, space);
            // A word with a colon ends a step and one without opens it: "-- x: ok" closes the step
            // that "-- x" began.
            if (!word.empty() && word.back() == ':' && space != std::string::npos) {
                const std::string kind = word.substr(0, word.size() - 1);
                // The innermost open step of that kind ends (the recorder closes in order).
                for (std::size_t i = open.size(); i-- > 0;) {
                    if (facts.steps[static_cast<std::size_t>(open[i])].kind == kind) {
                        facts.steps[static_cast<std::size_t>(open[i])].result = rest.substr(space + 1);
                        // Also drops deeper steps still open; they keep an empty result, so
                        // nothing they sent is counted.
                        open.resize(i);
                        break;
                    }
                }
                // An end without a matching open step is ignored.
                continue;
            }
            ExchangeStep step;
            step.kind = word;
            step.detail = space == std::string::npos ? std::string() : rest.substr(space + 1);
            // Taken before the push, so an outermost step has depth 0.
            step.depth = static_cast<int>(open.size());
            facts.steps.push_back(std::move(step));
            open.push_back(static_cast<int>(facts.steps.size() - 1));
            continue;
        }
        const std::optional<std::string> payload = QuestionPayload(line);
        if (!payload)
            continue;
        const int owner = open.empty() ? kOutside : open.back();
        // NIP goes first, because a NIP frame whose digit is 0 also begins with "0$f" and would
        // pass as a header.
        if (isNip(*payload))
            sent.push_back({owner, std::nullopt, nipOf(*payload)});
        else if (isHeader(*payload))
            sent.push_back({owner, headerLines(*payload), std::nullopt});
    }
    for (const Sent& s : sent) {
        // The step's own result decides; a failure of the step around it does not revoke the
        // value.
        const std::string& result =
            s.step == kOutside ? operationResult : facts.steps[static_cast<std::size_t>(s.step)].result;
        if (result != kOk)
            continue;
        // Values are visited in the order sent, so the last accepted one remains.
        if (s.header)
            facts.header = s.header;
        if (s.nip)
            facts.nip = s.nip;
    }
    return facts;
}

} // namespace korvel::protocol
