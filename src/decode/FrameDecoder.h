#pragma once
// The protocol decoder: bytes that went over a printer line in, records out.
// It splits each direction's byte stream into frames (ESC P ... ESC \), the
// one-byte queries and signals (ENQ, DLE, BEL, CAN, SUB), the copy device's
// journal query (ESC S), one-byte status answers, the copy device's text
// answer, and runs of bytes that are none of these. Every byte fed in ends in
// exactly one record, in order: nothing is dropped, and after a broken frame
// the decoder picks up again at the next ESC P. It is pure and streaming: a
// frame split over several feeds decodes the same as in one.
//
// Texts (titles, field names and values) are Polish, UTF-8. The error
// dictionary and the status bit texts live above this room; the program
// installs them (SetDecodeDictionaries), and without them the decoder names
// the numbers only.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::decode {

enum class Direction {
    ToPrinter,  // written by the program
    FromPrinter // read from the printer
};

enum class RecordKind {
    Frame,          // ESC P ... ESC backslash
    Signal,         // a one-byte query or signal sent to the printer (ENQ, DLE, BEL, CAN, SUB)
    JournalQuery,   // ESC S, the electronic copy device's query
    StatusByte,     // a one-byte status answer, 0x60..0x7F
    CopyDeviceText, // the electronic copy device's answer, text ending in SUB
    Unframed        // bytes that belong to none of these (noise, a cut frame)
};

struct Field {
    std::string name;
    std::string value; // may hold line breaks
};

struct Record {
    Direction direction = Direction::ToPrinter;
    RecordKind kind = RecordKind::Unframed;
    std::uint64_t offset = 0; // position of the first byte in its direction's stream
    std::string bytes;        // exactly the bytes the record covers
    std::string command;      // the command letters ("#c", "$p", "^"); empty when none
    std::string title;        // what it is, in Polish
    std::vector<Field> fields;
};

using StatusTexts = std::array<std::string, 4>;

// The dictionaries of the layers above (error numbers, status bits).
struct Dictionaries {
    std::string (*errorText)(unsigned int number) = nullptr;
    StatusTexts (*enqTexts)(int answer) = nullptr;
    StatusTexts (*dleTexts)(int answer) = nullptr;
};
void SetDecodeDictionaries(const Dictionaries& dictionaries);
const Dictionaries& DecodeDictionaries();

// The longest frame payload kept as one frame; a frame that runs on past it
// (a lost ESC backslash) is given out as unframed bytes.
constexpr std::size_t kMaxFramePayload = 4096;

class Decoder {
public:
    explicit Decoder(const Dictionaries& dictionaries = DecodeDictionaries());

    // Bytes of one direction, in the order they passed the line. Records
    // completed by them are appended to `out`.
    void feed(Direction direction, std::string_view bytes, std::vector<Record>& out);
    // Gives out what is pending in a direction (an unfinished frame, a run of
    // bytes) as it stands, e.g. when the line has fallen quiet.
    void flush(Direction direction, std::vector<Record>& out);
    // Gives out a pending run of unframed bytes but leaves a frame that has
    // begun in place: what a live view does when the line falls quiet.
    void flushUnframed(Direction direction, std::vector<Record>& out);
    // Both directions, the program's side first.
    void finish(std::vector<Record>& out);
    // Bytes fed in a direction and not yet given out in a record.
    std::size_t pending(Direction direction) const;

private:
    enum class State { Idle, Esc, Frame, FrameEsc };
    struct Stream {
        State state = State::Idle;
        std::string run; // unframed bytes not yet given out
        bool textRun = false;
        std::uint64_t runOffset = 0;
        std::string frame; // the frame being read, from its ESC P
        std::uint64_t frameOffset = 0;
        std::uint64_t offset = 0; // bytes seen
    };

    void byte(Direction d, std::uint8_t b, std::vector<Record>& out);
    void idleByte(Direction d, std::uint8_t b, std::vector<Record>& out);
    void appendRun(Stream& s, std::uint8_t b, std::uint64_t at);
    void emitRun(Direction d, std::vector<Record>& out);
    void emitFrame(Direction d, std::vector<Record>& out);
    void emitSingle(Direction d, RecordKind kind, std::string bytes, std::uint64_t at,
                    std::vector<Record>& out);
    Stream& stream(Direction d) { return m_streams[d == Direction::ToPrinter ? 0 : 1]; }

    Dictionaries m_dictionaries;
    Stream m_streams[2];
    // ENQ and DLE queries sent and not yet answered, oldest first: a status
    // byte is read as the answer to the oldest.
    std::deque<std::uint8_t> m_queries;
};

// All of `bytes` in one direction, finished.
std::vector<Record> DecodeBytes(Direction direction, std::string_view bytes,
                                const Dictionaries& dictionaries = DecodeDictionaries());

// One line: the title, the command letters in brackets, then the fields as
// "name: value" separated by "; " (line breaks in values become spaces).
std::string RecordSummary(const Record& record);
// The fields one per line as "name: value"; a value over several lines
// continues on lines indented by two spaces.
std::vector<std::string> RecordDetail(const Record& record);
// '>' for the program's bytes, '<' for the printer's.
char DirectionMark(Direction direction);

// Frame contents (CommandDecoding.cpp): the title, command and fields of a
// frame's payload (the bytes between ESC P and ESC backslash).
void DecodeFramePayload(Direction direction, std::string_view payload, const Dictionaries& dictionaries,
                        Record& record);
// Bytes of the wire as UTF-8 text: Mazovia letters as letters, bytes outside
// printable ASCII as "[xHH]".
std::string WireText(std::string_view bytes);

} // namespace korvel::decode
