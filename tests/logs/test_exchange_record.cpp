// The exchange record: what the recording line writes for a real exchange
// on the fake line, reading it back, grouping it into exchanges, and the
// replaying peer answering from it.

#include <gtest/gtest.h>

#include "FakeLine.h"
#include "Processes.h"
#include "VirtualClock.h"
#include "lib/Replay.h"
#include "link/Drukarka.h"
#include "logs/ExchangeRecord.h"

namespace {

using korvel::RecordedExchange;
using korvel::RecordEntry;
using korvel::RecordKind;
using korvel::sim::ReplayPeer;
using korvel::test::readFile;
using korvel::test::TempDir;

// SendCommand("0#s") in the first test must put exactly these bytes on the line: it adds ESC P
// before the caller's text, and 9F, ESC and a backslash after it.
const std::string kStatusFrame = "\x1B"
                                 "P0#s9F\x1B\\";
// The reply is compared whole, so ReadReply has to hand back the framing bytes and not just the
// text between them.
const std::string kStatusAnswer = "\x1B"
                                  "P1#X0;0\x1B\\";

// The recording is started before the port is opened, because the line is wrapped at opening. The
// same bytes are then checked twice, once as text in the file and once as exchanges parsed back
// from it.
TEST(ExchangeRecord, RecordsEveryByteBothWaysWithOpenSpeedAndClose)
{
    korvel::test::VirtualClock clock;
    korvel::test::FakePorts ports(clock);
    korvel::test::ScriptedPeer peer;
    peer.on(kStatusFrame, kStatusAnswer, 10);
    peer.on("\x05", "\x64", 3);
    ports.add("com3", &peer);
    TempDir dir;
    const std::string path = (dir.path / "w.rec").string();
    std::string error;
    ASSERT_TRUE(korvel::StartExchangeRecording(path, error)) << error;
    EXPECT_TRUE(korvel::ExchangeRecordingActive());
    // The refused second start names the same file and must leave it alone: the header written by
    // the first start is still looked for below.
    EXPECT_FALSE(korvel::StartExchangeRecording(path, error)); // one at a time
    {
        // The printer has its own scope, so its port is closed and the object is gone before the
        // recording stops.
        DrukarkaClass printer;
        printer.SetPort("com3", 19200);
        ASSERT_TRUE(printer.OpenPort()); // through the fake line, wrapped
        ASSERT_TRUE(printer.SendCommand("0#s"));
        iBuffer answer;
        printer.ReadReply(answer, 50);
        EXPECT_EQ(answer.ToString(), kStatusAnswer);
        EXPECT_EQ(printer.QueryENQ(), 0x64);
        printer.ClosePort();
    }
    // Stopped only after ClosePort, so that the close entry is in the file, and before the file is
    // read, so that the text below is final.
    korvel::StopExchangeRecording();
    EXPECT_FALSE(korvel::ExchangeRecordingActive());

    const std::string text = readFile(path);
    // Searching backwards from position 0 can match only at position 0, so this asks whether the
    // text starts with the header.
    EXPECT_EQ(text.rfind("# KORVEL zapis wymiany 1\r\n", 0), 0u);
    // Each pattern begins with the space that follows the time, so the test does not depend on the
    // times themselves.
    EXPECT_NE(text.find(" open com3\r\n"), std::string::npos);
    EXPECT_NE(text.find(" speed 19200\r\n"), std::string::npos);
    EXPECT_NE(text.find(" > 1B 50 30 23 73 39 46 1B 5C\r\n"), std::string::npos);
    EXPECT_NE(text.find(" < 64\r\n"), std::string::npos);
    EXPECT_NE(text.find(" close\r\n"), std::string::npos);

    std::vector<RecordEntry> entries;
    ASSERT_TRUE(korvel::ReadExchangeRecord(path, entries, error)) << error;
    const std::vector<RecordedExchange> exchanges = korvel::ExchangesOf(entries);
    // The one-byte question comes after an answer, so it opens a second exchange although port and
    // speed have not changed.
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_EQ(exchanges[0].speed, 19200);
    EXPECT_EQ(exchanges[0].question, kStatusFrame);
    EXPECT_EQ(exchanges[0].answer, kStatusAnswer);
    EXPECT_EQ(exchanges[1].question, "\x05");
    EXPECT_EQ(exchanges[1].answer, "\x64");

    // After the stop the fake line is there again, unrecorded.
    DrukarkaClass again;
    again.SetPort("com3", 9600);
    EXPECT_TRUE(again.OpenPort());
    again.ClosePort();
    // The file must be the same to the byte: opening and closing a port after the stop may not
    // append anything.
    EXPECT_EQ(readFile(path), text);
}

TEST(ExchangeRecord, CannotStartOnAFileThatCannotBeCreated)
{
    TempDir dir;
    std::string error;
    // The folder "brak" is never made inside the temporary folder, so the file cannot be created
    // there.
    EXPECT_FALSE(korvel::StartExchangeRecording((dir.path / "brak" / "w.rec").string(), error));
    EXPECT_NE(error.find("nie można utworzyć pliku"), std::string::npos);
    // A failed start must not leave the recording marked as active, or the next start would be
    // refused as a second one.
    EXPECT_FALSE(korvel::ExchangeRecordingActive());
}

TEST(ExchangeRecord, LineFormatRoundTrips)
{
    RecordEntry w;
    // Hour 7, minute 8, second 9 and millisecond 5 become 07:08:09.005. The date has no place in a
    // record line.
    w.time = korvel::LocalTime{2026, 1, 1, 7, 8, 9, 5};
    w.kind = RecordKind::Write;
    // The length is given because the first byte is zero: built from the literal alone, the string
    // would be empty.
    w.bytes = std::string("\x00\xFF\x1B", 3);
    EXPECT_EQ(korvel::RecordLine(w), "07:08:09.005 > 00 FF 1B");
    std::vector<RecordEntry> entries;
    std::string error;
    // RecordLine returns the line without its ending, so CR LF is added here to make it a complete
    // line for the parser.
    ASSERT_TRUE(korvel::ParseExchangeRecord(korvel::RecordLine(w) + "\r\n", entries, error));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].bytes, w.bytes);
    EXPECT_EQ(entries[0].time.millisecond, 5);
}

struct ParseCase {
    const char* name;
    std::string text;
    // When false, the entries below are not compared. The test then wants an error that names a
    // line, and no entries at all.
    bool ok;
    // Every entry read, as "<ms> <kind> <what>" (the bytes as hex pairs).
    std::vector<std::string> entries;
};

// Numbers are written without padding, so 10:00:00.001 with the byte AB read from the line reads
// "10:0:0.1 < AB".
std::string described(const RecordEntry& e)
{
    // Indexed by the numeric value of RecordKind, so the words must stay in the order of that
    // enum. A new kind needs a word here too, or the index runs past the table.
    static const char* const kKinds[] = {"open", "speed", ">", "<", "close"};
    std::string text = std::to_string(e.time.hour) + ":" + std::to_string(e.time.minute) + ":" +
                       std::to_string(e.time.second) + "." + std::to_string(e.time.millisecond) + " " +
                       kKinds[static_cast<int>(e.kind)];
    if (e.kind == RecordKind::Open)
        text += " " + e.name;
    if (e.kind == RecordKind::Speed)
        text += " " + std::to_string(e.speed);
    // Runs for every kind. Entries without bytes, such as open or close, add nothing here.
    for (const char c : e.bytes) {
        static const char* const kHex = "0123456789ABCDEF";
        // Plain char may be signed. Without the cast a byte such as AB would be negative and so
        // would the index b >> 4; with it, AB gives the digits at 10 and 11.
        const auto b = static_cast<unsigned char>(c);
        text += ' ';
        text += kHex[b >> 4];
        text += kHex[b & 0xF];
    }
    return text;
}

// GoogleTest finds this by the argument's type and prints the case name instead of the raw bytes
// of the struct.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordParse : public testing::TestWithParam<ParseCase> {};

TEST_P(RecordParse, ReadsOrRefusesTheWholeFile)
{
    std::vector<RecordEntry> entries;
    std::string error;
    EXPECT_EQ(korvel::ParseExchangeRecord(GetParam().text, entries, error), GetParam().ok) << error;
    if (GetParam().ok) {
        std::vector<std::string> read;
        for (const RecordEntry& e : entries)
            read.push_back(described(e));
        EXPECT_EQ(read, GetParam().entries);
    } else {
        // The message has to say which line was refused; "wiersz" is Polish for line.
        EXPECT_NE(error.find("wiersz "), std::string::npos);
        // A refusal is for the whole file, so the caller never gets part of a damaged record.
        EXPECT_TRUE(entries.empty());
    }
}

// Accepted files may end lines with LF or CR LF and use hex digits of either case. A last line cut
// off in the middle, as when writing was interrupted, is dropped without an error, while a
// complete but malformed line refuses the file. The binary case gives its length because it starts
// with a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Files, RecordParse,
    testing::Values(
        ParseCase{"empty", "", true, {}}, ParseCase{"comments_and_blank_lines", "# x\r\n\r\n#\n", true, {}},
        ParseCase{"lf_and_lower_case",
                  "10:00:00.000 > 1b 5c\n10:00:00.001 < ab\n",
                  true,
                  {"10:0:0.0 > 1B 5C", "10:0:0.1 < AB"}},
        ParseCase{"all_kinds",
                  "10:00:00.000 open com3\r\n10:00:00.000 speed 9600\r\n10:00:00.001 > 05\r\n"
                  "10:00:00.002 < 64\r\n23:59:58.999 close\r\n",
                  true,
                  {"10:0:0.0 open com3", "10:0:0.0 speed 9600", "10:0:0.1 > 05", "10:0:0.2 < 64",
                   "23:59:58.999 close"}},
        ParseCase{"cut_last_line_is_left_out", "10:00:00.000 > 05\r\n10:00:00.00", true, {"10:0:0.0 > 05"}},
        ParseCase{"odd_hex_digit", "10:00:00.000 > 0\r\n", false, {}},
        ParseCase{"no_bytes", "10:00:00.000 > \r\n", false, {}},
        ParseCase{"bad_time", "1:00:00.000 > 05\r\n", false, {}},
        ParseCase{"unknown_word", "10:00:00.000 reset\r\n", false, {}},
        ParseCase{"zero_speed", "10:00:00.000 speed 0\r\n", false, {}},
        ParseCase{"binary", std::string("\x00\x01\x02\n", 4), false, {}}),
    [](const testing::TestParamInfo<ParseCase>& p) { return std::string(p.param.name); });

// Either outcome is accepted for a damaged text; what is checked is that each outcome is
// consistent.
TEST(ExchangeRecord, DamagedRecordsAreRefusedOrReadButNeverCrash)
{
    const std::string good =
        "10:00:00.000 open com3\r\n10:00:00.000 speed 9600\r\n10:00:00.001 > 1B 50 05\r\n"
        "10:00:00.002 < 64 60\r\n10:00:00.003 close\r\n";
    // A fixed seed makes all 500 rounds the same on every run, so a failing round can be repeated.
    std::uint32_t seed = 777;
    // Unsigned 32-bit arithmetic wraps round by definition, so the overflow is part of the
    // generator. Each call stores and returns the new state.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 500; ++round) {
        std::string text = good;
        // One to four bytes are replaced. Each new byte is the top eight bits of a generated
        // number, so it can be any value, line ends and zero included.
        const int changes = 1 + static_cast<int>(next() % 4);
        for (int i = 0; i < changes; ++i)
            text[next() % text.size()] = static_cast<char>(next() >> 24);
        std::vector<RecordEntry> entries;
        std::string error;
        if (korvel::ParseExchangeRecord(text, entries, error)) {
            // Whatever damage the parser lets through, grouping may not invent an exchange without
            // a question.
            for (const RecordedExchange& e : korvel::ExchangesOf(entries))
                EXPECT_FALSE(e.question.empty());
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// Leaves time and name at their defaults, as the grouping test below sets neither.
RecordEntry entry(RecordKind kind, std::string bytes = {}, long speed = 0)
{
    RecordEntry e;
    e.kind = kind;
    e.bytes = std::move(bytes);
    e.speed = speed;
    return e;
}

TEST(ExchangeRecord, GroupsWritesAndReadsIntoExchanges)
{
    // Traced: "stale" has no question and is dropped. The first Q1 is closed with an empty answer
    // by the change to 19200. The second collects "A1-" and "end". Q2a opens a new exchange
    // because an answer has come, and Q2b joins it. Close ends that one, so "late" belongs to
    // nothing.
    const std::vector<RecordEntry> entries{
        entry(RecordKind::Open),
        entry(RecordKind::Read, "stale"), // before any question: left over
        entry(RecordKind::Speed, {}, 9600),
        entry(RecordKind::Write, "Q1"), // unanswered at 9600
        entry(RecordKind::Speed, {}, 19200),
        entry(RecordKind::Write, "Q1"),
        entry(RecordKind::Read, "A1-"),
        entry(RecordKind::Read, "end"),
        entry(RecordKind::Write, "Q2a"),
        entry(RecordKind::Write, "Q2b"), // no answer between: one question
        entry(RecordKind::Read, "A2"),
        entry(RecordKind::Close),
        entry(RecordKind::Read, "late"),
    };
    const auto ex = korvel::ExchangesOf(entries);
    ASSERT_EQ(ex.size(), 3u);
    EXPECT_EQ(ex[0].speed, 9600);
    EXPECT_EQ(ex[0].question, "Q1");
    // An unanswered question is kept with an empty answer, which lets a replay stay silent where
    // the printer did.
    EXPECT_EQ(ex[0].answer, "");
    EXPECT_EQ(ex[1].speed, 19200);
    EXPECT_EQ(ex[1].answer, "A1-end");
    EXPECT_EQ(ex[2].question, "Q2aQ2b");
    EXPECT_EQ(ex[2].answer, "A2");
}

TEST(ReplayPeer, AnswersRecognisedQuestionsAtTheirSpeedInRecordedOrder)
{
    // Each entry is speed, question and answer. The same one-byte question stands twice with
    // different answers, so the peer must go through the record in order and not just look the
    // question up.
    ReplayPeer peer(
        {{9600, "ID", ""}, {19200, "ID", "typ"}, {19200, "\x05", "\x64"}, {19200, "\x05", "\x60"}});
    peer.setLineSpeed(9600);
    peer.input("ID");
    EXPECT_EQ(peer.takeOutput(), ""); // the printer was silent at 9600
    peer.setLineSpeed(38400);
    peer.input("ID");
    EXPECT_EQ(peer.takeOutput(), ""); // never asked at this speed
    peer.lineReset();
    peer.setLineSpeed(19200);
    peer.input("xxI"); // noise before, question split over two reads
    EXPECT_EQ(peer.takeOutput(), "");
    peer.input("D");
    EXPECT_EQ(peer.takeOutput(), "typ");
    peer.input("\x05");
    EXPECT_EQ(peer.takeOutput(), "\x64");
    peer.input("\x05");
    EXPECT_EQ(peer.takeOutput(), "\x60");
    // Past the end it wraps round: a second run finds its answers again.
    peer.setLineSpeed(9600);
    // The last answer came from the fourth entry, so the search goes on from the start: the first
    // entry matches at 9600, then the second at 19200.
    peer.input("ID");
    EXPECT_EQ(peer.takeOutput(), "");
    peer.setLineSpeed(19200);
    peer.input("ID");
    EXPECT_EQ(peer.takeOutput(), "typ");
    // Silent matches count as answered: ID at 9600, ID at 19200, two one-byte questions, then ID
    // at both speeds again make six. The question at 38400 matched nothing and is not counted.
    EXPECT_EQ(peer.answered(), 6u);
}

} // namespace
