/*
 * Turns the bytes of a printer line into records, with one small state machine per direction. feed
 * hands them on singly to byte, which collects frames and passes what lies outside them to
 * idleByte, where they become one-byte records or join a run. The emit methods append finished
 * records to the caller's vector; unfinished input stays in the stream between feeds until a
 * flush. Both directions share the queue of unanswered queries: ENQ and DLE going out fill it,
 * status bytes coming back empty it, so the two sides must be fed in the order they crossed the
 * line.
 */
#include "decode/FrameDecoder.h"

#include <cstdio>

namespace korvel::decode {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kEnq = 0x05;
constexpr std::uint8_t kDle = 0x10;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kSub = 0x1A;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kStatusFirst = 0x60;
constexpr std::uint8_t kStatusLast = 0x7F;
// Unanswered one-byte queries remembered for the status bytes; a program that
// keeps asking a silent printer must not grow the list without end.
constexpr std::size_t kQueriesKept = 64;

Dictionaries& installed()
{
    // A local static exists from the first call on, whatever the order in which static objects
    // elsewhere are initialised.
    static Dictionaries d;
    return d;
}

std::string hexByte(std::uint8_t b)
{
    char t[8];
    std::snprintf(t, sizeof t, "0x%02X", static_cast<unsigned>(b));
    return t;
}

// The cases must match isSignal: a byte accepted there but not listed here would give a record
// with an empty title.
const char* signalTitle(std::uint8_t b)
{
    switch (b) {
    case kEnq:
        return "Zapytanie o status ENQ";
    case kDle:
        return "Zapytanie o status DLE";
    case kBel:
        return "Sygnał dźwiękowy BEL";
    case kCan:
        return "Anulowanie CAN";
    case kSub:
        return "Zapytanie kopii elektronicznej SUB";
    default:
        return "";
    }
}

bool isSignal(std::uint8_t b)
{
    return b == kEnq || b == kDle || b == kBel || b == kCan || b == kSub;
}

// Bytes from 0x80 up count as text because the Mazovia letters lie there; DEL and control codes
// other than CR and LF do not.
bool isTextByte(std::uint8_t b)
{
    return (b >= 0x20 && b < 0x7F) || b == kCr || b == kLf || b >= 0x80;
}

// A query of 0 means that none was waiting; the answer is then read both ways, with prefixed field
// names to tell the readings apart.
void statusFields(std::uint8_t b, std::uint8_t query, const Dictionaries& dict, Record& r)
{
    const int value = static_cast<std::int8_t>(b);
    r.fields.push_back({"Wartość", hexByte(b)});
    auto add = [&](const char* prefix, StatusTexts (*texts)(int), const char* const names[4]) {
        // Without an installed dictionary the record keeps just the hex value.
        if (texts == nullptr)
            return;
        const StatusTexts lines = texts(value);
        for (int i = 0; i < 4; ++i) {
            // A null name marks a slot this kind of answer does not use, and an empty text adds no
            // field.
            if (names[i] != nullptr && !lines[static_cast<std::size_t>(i)].empty())
                r.fields.push_back({std::string(prefix) + names[i], lines[static_cast<std::size_t>(i)]});
        }
    };
    static const char* const kEnqBits[4] = {"bit 8", "bit 4", "bit 2", "bit 1"};
    static const char* const kDleBits[4] = {"bity 4 i 1", "bit 2", nullptr, nullptr};
    if (query == kEnq) {
        r.title = "Status ENQ";
        add("", dict.enqTexts, kEnqBits);
    } else if (query == kDle) {
        r.title = "Status DLE";
        add("", dict.dleTexts, kDleBits);
    } else {
        // No query seen: the byte alone does not say which of the two it answers.
        r.title = "Bajt statusu (ENQ lub DLE)";
        add("ENQ ", dict.enqTexts, kEnqBits);
        add("DLE ", dict.dleTexts, kDleBits);
    }
}

} // namespace

void SetDecodeDictionaries(const Dictionaries& dictionaries)
{
    // Decoders hold their own copy taken at construction, so a change here reaches only those
    // built afterwards.
    installed() = dictionaries;
}

const Dictionaries& DecodeDictionaries()
{
    return installed();
}

char DirectionMark(Direction direction)
{
    return direction == Direction::ToPrinter ? '>' : '<';
}

Decoder::Decoder(const Dictionaries& dictionaries) : m_dictionaries(dictionaries) {}

void Decoder::feed(Direction direction, std::string_view bytes, std::vector<Record>& out)
{
    for (const char c : bytes)
        byte(direction, static_cast<std::uint8_t>(c), out);
}

std::size_t Decoder::pending(Direction direction) const
{
    const Stream& s = m_streams[direction == Direction::ToPrinter ? 0 : 1];
    // In state Esc the ESC is in neither buffer and is counted separately; in FrameEsc it is
    // already part of the frame.
    return s.run.size() + s.frame.size() + (s.state == State::Esc ? 1 : 0);
}

void Decoder::appendRun(Stream& s, std::uint8_t b, std::uint64_t at)
{
    // The first byte settles both the offset and whether the run is text; later bytes change
    // neither.
    if (s.run.empty()) {
        s.runOffset = at;
        s.textRun = isTextByte(b);
    }
    s.run += static_cast<char>(b);
}

void Decoder::byte(Direction d, std::uint8_t b, std::vector<Record>& out)
{
    Stream& s = stream(d);
    // The offset moves on before the byte is handled, which is why idleByte gets the same position
    // back as offset - 1.
    const std::uint64_t at = s.offset++;
    switch (s.state) {
    case State::Idle:
        idleByte(d, b, out);
        return;
    case State::Esc:
        if (b == 'P') {
            // The run came before this ESC, so it must go out first to keep the records in stream
            // order.
            emitRun(d, out);
            s.frame = "\x1BP";
            s.frameOffset = at - 1;
            s.state = State::Frame;
        } else if (b == 'S' && d == Direction::ToPrinter) {
            emitRun(d, out);
            s.state = State::Idle;
            emitSingle(d, RecordKind::JournalQuery, "\x1BS", at - 1, out);
        } else {
            // A lone ESC is noise; the byte after it is read afresh.
            appendRun(s, kEsc, at - 1);
            s.state = State::Idle;
            // For ESC ESC P the first ESC joins the run, the second enters state Esc again and the
            // P then opens a frame.
            idleByte(d, b, out);
        }
        return;
    case State::Frame:
        s.frame += static_cast<char>(b);
        // ESC is tested before the length so that a full frame can still close: 4096 payload bytes
        // make 4098 with ESC P, and the closing ESC makes 4099. Any other byte in that place
        // breaks the frame off.
        if (b == kEsc)
            s.state = State::FrameEsc;
        else if (s.frame.size() > kMaxFramePayload + 2) {
            // No end in sight: what was read is not a frame after all.
            s.state = State::Idle;
            emitFrame(d, out);
        }
        return;
    case State::FrameEsc:
        if (b == '\\') {
            s.frame += static_cast<char>(b);
            s.state = State::Idle;
            emitFrame(d, out);
        } else if (b == 'P') {
            // A new frame begins before the old one ended: the old one is cut.
            s.frame.pop_back();
            s.state = State::Idle;
            emitFrame(d, out);
            // The ESC taken off the old frame is the first byte of this one, hence the offset at -
            // 1; no byte lands in two records.
            s.frame = "\x1BP";
            s.frameOffset = at - 1;
            s.state = State::Frame;
        } else {
            s.frame += static_cast<char>(b);
            if (b != kEsc)
                s.state = State::Frame;
            if (s.frame.size() > kMaxFramePayload + 2) {
                s.state = State::Idle;
                emitFrame(d, out);
            }
        }
        return;
    }
}

void Decoder::idleByte(Direction d, std::uint8_t b, std::vector<Record>& out)
{
    Stream& s = stream(d);
    const std::uint64_t at = s.offset - 1;
    if (b == kEsc) {
        s.state = State::Esc;
        return;
    }
    if (d == Direction::ToPrinter) {
        // Signals are looked for outside frames only; a 0x05 inside a frame stays part of it.
        if (isSignal(b)) {
            emitRun(d, out);
            // Only ENQ and DLE are queued, as status bytes are matched to these two. With 64
            // waiting, the oldest is dropped for the new one.
            if (b == kEnq || b == kDle) {
                if (m_queries.size() >= kQueriesKept)
                    m_queries.pop_front();
                m_queries.push_back(b);
            }
            emitSingle(d, RecordKind::Signal, std::string(1, static_cast<char>(b)), at, out);
            return;
        }
        appendRun(s, b, at);
        return;
    }
    // The status range overlaps the lowercase letters: 0x61 is a status byte on its own or after
    // noise, but the letter "a" once a text run has begun.
    if (b >= kStatusFirst && b <= kStatusLast && !(s.textRun && !s.run.empty())) {
        emitRun(d, out);
        emitSingle(d, RecordKind::StatusByte, std::string(1, static_cast<char>(b)), at, out);
        return;
    }
    appendRun(s, b, at);
    // SUB closes the copy device's answer, so the run goes out at once and emitRun decides whether
    // it really is one.
    if (b == kSub)
        emitRun(d, out);
}

void Decoder::emitSingle(Direction d, RecordKind kind, std::string bytes, std::uint64_t at,
                         std::vector<Record>& out)
{
    Record r;
    r.direction = d;
    r.kind = kind;
    r.offset = at;
    r.bytes = std::move(bytes);
    const auto b = static_cast<std::uint8_t>(r.bytes[0]);
    switch (kind) {
    case RecordKind::Signal:
        r.title = signalTitle(b);
        break;
    case RecordKind::JournalQuery:
        r.title = "Zapytanie kopii elektronicznej ESC S";
        break;
    case RecordKind::StatusByte: {
        std::uint8_t query = 0;
        // After ENQ then DLE, the first status byte is read as the ENQ answer and the second as
        // the DLE answer.
        if (!m_queries.empty()) {
            query = m_queries.front();
            m_queries.pop_front();
        }
        statusFields(b, query, m_dictionaries, r);
        break;
    }
    default:
        break;
    }
    out.push_back(std::move(r));
}

void Decoder::emitRun(Direction d, std::vector<Record>& out)
{
    Stream& s = stream(d);
    if (s.run.empty())
        return;
    Record r;
    r.direction = d;
    r.offset = s.runOffset;
    // Swapping with the new record's empty string also clears the run for the next bytes.
    r.bytes.swap(s.run);
    s.textRun = false;
    // The closing SUB alone is not enough; without the marker text the run is given out as
    // unframed.
    const bool copyDevice = d == Direction::FromPrinter && r.bytes.back() == static_cast<char>(kSub) &&
                            r.bytes.find("NUMER_UNIKATOWY") != std::string::npos;
    if (copyDevice) {
        r.kind = RecordKind::CopyDeviceText;
        r.title = "Odpowiedź kopii elektronicznej";
        // KEY=VALUE lines, CR LF apart; the first line names the device.
        std::string_view text(r.bytes.data(), r.bytes.size() - 1);
        while (!text.empty()) {
            std::size_t end = text.find_first_of("\r\n");
            std::string_view line = text.substr(0, end);
            // Skipping the whole stretch of CR and LF lets CR LF, a lone LF and blank lines all
            // part fields without adding empty ones.
            text.remove_prefix(end == std::string_view::npos ? text.size() : end);
            while (!text.empty() && (text.front() == '\r' || text.front() == '\n'))
                text.remove_prefix(1);
            if (line.empty())
                continue;
            // Only the first "=" splits, so "K=a=b" gives name "K" and value "a=b".
            const std::size_t eq = line.find('=');
            if (eq == std::string_view::npos)
                r.fields.push_back({"Urządzenie", WireText(line)});
            else
                r.fields.push_back({WireText(line.substr(0, eq)), WireText(line.substr(eq + 1))});
        }
    } else {
        r.kind = RecordKind::Unframed;
        r.title = "Bajty spoza ramki";
        r.fields.push_back({"Liczba bajtów", std::to_string(r.bytes.size())});
        r.fields.push_back({"Treść", "\"" + WireText(r.bytes) + "\""});
    }
    out.push_back(std::move(r));
}

void Decoder::emitFrame(Direction d, std::vector<Record>& out)
{
    Stream& s = stream(d);
    if (s.frame.empty())
        return;
    Record r;
    r.direction = d;
    r.offset = s.frameOffset;
    r.bytes.swap(s.frame);
    const bool complete = r.bytes.size() >= 4 && r.bytes.compare(r.bytes.size() - 2, 2, "\x1B\\") == 0;
    if (complete) {
        r.kind = RecordKind::Frame;
        // The payload is a view into r.bytes, so the callee must leave that string alone while it
        // reads.
        DecodeFramePayload(d, std::string_view(r.bytes).substr(2, r.bytes.size() - 4), m_dictionaries, r);
    } else {
        r.kind = RecordKind::Unframed;
        r.title = "Ramka bez zakończenia ESC \\";
        r.fields.push_back({"Liczba bajtów", std::to_string(r.bytes.size())});
        r.fields.push_back({"Treść", "\"" + WireText(r.bytes) + "\""});
    }
    out.push_back(std::move(r));
}

void Decoder::flush(Direction direction, std::vector<Record>& out)
{
    Stream& s = stream(direction);
    switch (s.state) {
    case State::Esc:
        // The waiting ESC was the last byte seen, so its position is offset - 1.
        appendRun(s, kEsc, s.offset - 1);
        break;
    case State::Frame:
    case State::FrameEsc:
        emitRun(direction, out);
        emitFrame(direction, out);
        break;
    case State::Idle:
        break;
    }
    // The offset and the query queue are kept, so feeding may go on after a flush with positions
    // still counted from the start.
    s.state = State::Idle;
    emitRun(direction, out);
}

void Decoder::flushUnframed(Direction direction, std::vector<Record>& out)
{
    Stream& s = stream(direction);
    // A waiting ESC goes out with the run, so a P that comes later no longer opens a frame. Within
    // a frame the run is empty and nothing is given out.
    if (s.state == State::Esc) {
        appendRun(s, kEsc, s.offset - 1);
        s.state = State::Idle;
    }
    emitRun(direction, out);
}

void Decoder::finish(std::vector<Record>& out)
{
    flush(Direction::ToPrinter, out);
    flush(Direction::FromPrinter, out);
}

std::vector<Record> DecodeBytes(Direction direction, std::string_view bytes, const Dictionaries& dictionaries)
{
    // A fresh decoder has no queries queued, so status bytes decoded this way are read as both ENQ
    // and DLE answers.
    Decoder decoder(dictionaries);
    std::vector<Record> out;
    decoder.feed(direction, bytes, out);
    decoder.flush(direction, out);
    return out;
}

namespace {

std::string oneLine(const std::string& value)
{
    std::string s = value;
    for (char& c : s) {
        if (c == '\n')
            c = ' ';
    }
    return s;
}

} // namespace

std::string RecordSummary(const Record& record)
{
    std::string line = record.title;
    if (!record.command.empty())
        line += " [" + record.command + "]";
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
        // A record with title "T", command "#c" and two fields reads "T [#c]: a: 1; b: 2".
        line += i == 0 ? ": " : "; ";
        line += record.fields[i].name + ": " + oneLine(record.fields[i].value);
    }
    return line;
}

std::vector<std::string> RecordDetail(const Record& record)
{
    std::vector<std::string> lines;
    for (const Field& f : record.fields) {
        std::string line = f.name + ": ";
        for (const char c : f.value) {
            // The value "x\ny" of field "a" gives the lines "a: x" and "  y"; an empty value still
            // gives its "a: " line.
            if (c == '\n') {
                lines.push_back(line);
                line = "  ";
            } else {
                line += c;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace korvel::decode
