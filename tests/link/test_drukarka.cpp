// The printer object on the fake line: frames, one-byte queries, sequence
// sending with the ENQ handshake, answer reading and the exchange log lines.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeLine.h"
#include "PrinterOnFakeLine.h"
#include "VirtualClock.h"
#include "link/Drukarka.h"
#include "link/Loging.h"

namespace {

using korvel::test::FakePorts;
using korvel::test::ScriptedPeer;
using korvel::test::VirtualClock;

// These constants are std::string so that + joins them. They stand above kF1 and kF2 because
// namespace-scope objects in one source file are initialised from top to bottom.
const std::string kEsc = "\x1B";
const std::string kFrameStart = kEsc + "P";
const std::string kFrameEnd = kEsc + "\\";

// The frame from its pieces; the checksum is given as its two characters.
std::string frame(const std::string& wirePayload, const std::string& checksum = "")
{
    return kFrameStart + wirePayload + checksum + kFrameEnd;
}

using PrinterLine = korvel::test::PrinterOnFakeLine;

// The wire bytes are spelled out in full, with a checksum worked by hand, so that the test does
// not share the calculation it checks.
struct FrameCase {
    const char* name;
    std::string payload;
    bool checksum;
    std::string wire;
};

// The checksum starts at 0xFF, is XORed with each payload byte as sent and is written as two hex
// digits. For 0#s: 0x30 ^ 0x23 ^ 0x73 = 0x60, and 0xFF ^ 0x60 = 0x9F, sent as the characters 9 and
// F. An empty payload leaves the starting value FF.
TEST_F(PrinterLine, FramesAreByteExact)
{
    const std::vector<FrameCase> cases = {
        {"clock query without checksum", "0#c", false, "\x1B\x50\x30\x23\x63\x1B\x5C"},
        {"status query with checksum", "0#s", true, "\x1B\x50\x30\x23\x73\x39\x46\x1B\x5C"},
        {"readout report", "2;0;0;1#r", true, frame("2;0;0;1#r", "96")},
        {"empty payload", "", true, "\x1B\x50\x46\x46\x1B\x5C"},
        // 0xB3 (CP1250) goes out as 0x92; 0xFF ^ 0x92 = 0x6D.
        {"Polish letter in payload", "\xB3", true, frame("\x92", "6D")},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        peer.clearReceived();
        // Needs to be a named buffer, since sending builds the frame inside it, as the last check
        // shows. A caller cannot send the same buffer twice and expect the same frame.
        iBuffer payload(std::string_view(c.payload));
        const bool ok = c.checksum ? printer.SendFrame(payload) : printer.SendFrameNoChecksum(payload);
        EXPECT_TRUE(ok);
        EXPECT_EQ(peer.receivedBytes(), c.wire);
        EXPECT_EQ(payload.ToString(), c.wire) << "the payload buffer holds the frame afterwards";
    }
}

// The switch governs only the log lines of the exchange. With it off, the query and the command
// still run, but neither adds a line.
TEST_F(PrinterLine, QuestionLinesFollowTheSwitch)
{
    printer.SendCommand("0#s");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "<COM3><,> Zapytanie: [x1B]P0#s9F[x1B]\\");

    printer.SetQuestionAnswer(false);
    log.lines.clear();
    peer.on("\x10", "\x60", 20);
    EXPECT_EQ(printer.QueryDLE(), 0x60) << "the query works with the switch off";
    printer.SendCommand("0#s");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PrinterLine, FrameOnClosedPortFailsButIsLogged)
{
    printer.ClosePort();
    EXPECT_FALSE(printer.SendCommand("0#s"));
    EXPECT_EQ(log.lines.size(), 1u);
}

struct ByteQueryCase {
    const char* name;
    bool dle;
    std::string reply; // empty: silent line
    int delayMs;
    int expected;
    // The cost is compared exactly, not as a minimum, so a change of the poll count or the poll
    // length fails the case.
    std::int64_t cost;      // virtual milliseconds the query takes
    std::string answerLine; // behind "<port><,>"
};

// The full waits are 300 x 5 = 1500 ms for ENQ and 80 x 10 = 800 ms for DLE. An answer at 1500 ms
// is still taken and one at 1501 ms is not. The byte is returned as a signed value, so 0x80 gives
// -128 and 0xFF gives -1, the same value as no answer.
TEST_F(PrinterLine, OneByteQueries)
{
    const std::vector<ByteQueryCase> cases = {
        {"ENQ silent line: 300 polls of 5 ms", false, "", 0, -1, 1500, " Brak odpowiedzi."},
        {"DLE silent line: 80 polls of 10 ms", true, "", 0, -1, 800, " Brak odpowiedzi."},
        {"ENQ answer wakes the wait at once", false, "\x60", 30, 0x60, 30, " Odpowiedź: 0x60"},
        {"ENQ answer during the last poll counts", false, "\x64", 1500, 0x64, 1500, " Odpowiedź: 0x64"},
        {"ENQ answer after the last poll is missed", false, "\x64", 1501, -1, 1500, " Brak odpowiedzi."},
        {"DLE last of several bytes", true, "\x61\x72", 5, 0x72, 5, " Odpowiedź: 0x72"},
        {"DLE high byte prints sign-extended", true, "\x80", 10, -128, 10, " Odpowiedź: 0xFFFFFF80"},
        {"0xFF reads as no answer", false, "\xFF", 10, -1, 10, " Brak odpowiedzi."},
    };
    for (const ByteQueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own peer and printer. A byte arriving just after the wait, as in the
        // 1501 ms case, thus cannot be taken for the answer of the next case.
        ScriptedPeer own;
        ports.add("com4", &own);
        DrukarkaClass p;
        korvel::test::LogRecorder lines;
        p.Log().SetTextArea(&lines);
        p.SetQuestionAnswer(true);
        p.SetPort("COM4", 9600);
        ASSERT_TRUE(p.OpenPort());
        const std::string query = c.dle ? "\x10" : "\x05";
        if (!c.reply.empty())
            own.on(query, c.reply, c.delayMs);
        const std::int64_t start = clock.nowMs();
        EXPECT_EQ(c.dle ? p.QueryDLE() : p.QueryENQ(), c.expected);
        EXPECT_EQ(clock.nowMs() - start, c.cost);
        EXPECT_EQ(own.receivedBytes(), query);
        ASSERT_EQ(lines.lines.size(), 2u);
        EXPECT_EQ(lines.lines[0], "<COM4><,> Zapytanie: [x" + std::string(c.dle ? "10" : "05") + "]");
        EXPECT_EQ(lines.lines[1], "<COM4><,>" + c.answerLine);
        // Closes the port while the peer and the log recorder still exist, as both are destroyed
        // at the end of this pass.
        p.ClosePort();
    }
}

TEST_F(PrinterLine, BelDoesNotWait)
{
    const std::int64_t start = clock.nowMs();
    printer.SendBEL();
    EXPECT_EQ(clock.nowMs(), start);
    EXPECT_EQ(written(), "\x07");
}

// kF1 is 9 bytes long and kF2 is 15. The piece limits in the tests below depend on these lengths.
const std::string kF1 = frame("0#s", "9F");
const std::string kF2 = frame("2;0;0;1#r", "96");

// With a limit of 1 each frame becomes a piece of its own. After each piece an ENQ asks for the
// status, and 0x64 lets the next piece go. Two log lines for two pieces show that the ENQ exchange
// itself is not logged.
TEST_F(PrinterLine, SequenceSendsPieceByPieceWithEnq)
{
    peer.on("\x05", "\x64", 15);
    EXPECT_TRUE(printer.SendSequence(iBuffer(std::string_view(kF1 + kF2)), 1));
    EXPECT_EQ(peer.receivedBytes(), kF1 + "\x05" + kF2 + "\x05");
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "<COM3><,> Zapytanie: [x1B]P0#s9F[x1B]\\");
}

// The status 0x60 ends the sequence at once: kF2 is not sent and the result is false.
TEST_F(PrinterLine, SequenceStopsAtRefusedPiece)
{
    peer.on("\x05", "\x60", 15);
    EXPECT_FALSE(printer.SendSequence(iBuffer(std::string_view(kF1 + kF2)), 1));
    EXPECT_EQ(peer.receivedBytes(), kF1 + "\x05");
}

// A last piece of one byte is skipped without an error. For "X" alone nothing is written, not even
// an ENQ, and the call still returns true.
TEST_F(PrinterLine, SequenceLeavesOutATrailingSingleByte)
{
    peer.on("\x05", "\x64", 15);
    EXPECT_TRUE(printer.SendSequence(iBuffer(std::string_view("X")), 1));
    EXPECT_EQ(peer.receivedBytes(), "");
    EXPECT_TRUE(printer.SendSequence(iBuffer(std::string_view(kF1 + "X")), 1));
    EXPECT_EQ(peer.receivedBytes(), kF1 + "\x05");
}

// The byte 0x06 is answered with another ENQ, not by sending the frame again. A repeated frame
// could make the printer carry out the command twice.
TEST_F(PrinterLine, SequenceAsksAgainAfterANonStatusByte)
{
    peer.on("\x05", "\x06", 15, 1);
    peer.on("\x05", "\x64", 15);
    EXPECT_TRUE(printer.SendSequence(iBuffer(std::string_view(kF1)), 1));
    EXPECT_EQ(peer.receivedBytes(), kF1 + "\x05\x05");
}

TEST_F(PrinterLine, SequenceLargerLimitJoinsFrames)
{
    peer.on("\x05", "\x64", 15);
    // kF1 ends at byte 9, which is not past the limit of 12, so the piece runs on to the end of
    // kF2 at byte 24. The remaining kF1 forms the second piece, with an ENQ of its own.
    EXPECT_TRUE(printer.SendSequence(iBuffer(std::string_view(kF1 + kF2 + kF1)), 12));
    // The first piece ends at the first frame end past 12 bytes: F1 F2.
    EXPECT_EQ(peer.receivedBytes(), kF1 + kF2 + "\x05" + kF1 + "\x05");
}

// The 5000 ms cover the whole wait for one piece. Non-status bytes do not restart the budget, or a
// line that keeps sending them would hold the caller for ever.
TEST_F(PrinterLine, SequenceBudgetRunsFromTheWrite)
{
    // Silent line: exactly the 5000 ms budget.
    std::int64_t start = clock.nowMs();
    EXPECT_FALSE(printer.SendSequence(iBuffer(std::string_view(kF1)), 1));
    EXPECT_EQ(clock.nowMs() - start, 5000);

    // A line that answers every ENQ with a non-status byte ends in the same budget.
    peer.clearReceived();
    peer.on("\x05", "\x06", 7);
    start = clock.nowMs();
    EXPECT_FALSE(printer.SendSequence(iBuffer(std::string_view(kF1)), 1));
    // One more answer may still be under way when the budget runs out, hence the 7 ms of
    // tolerance.
    EXPECT_LE(clock.nowMs() - start, 5000 + 7);
    EXPECT_GT(peer.receivedBytes().size(), kF1.size() + 100);

    // A status after 4990 ms still counts.
    ScriptedPeer late;
    // A separate port is used because the first peer keeps answering each ENQ with 0x06.
    ports.add("com5", &late);
    DrukarkaClass p;
    p.SetPort("COM5", 9600);
    ASSERT_TRUE(p.OpenPort());
    late.on("\x05", "\x64", 4990);
    EXPECT_TRUE(p.SendSequence(iBuffer(std::string_view(kF1)), 1));
}

TEST_F(PrinterLine, SequenceOnClosedPortFails)
{
    printer.ClosePort();
    EXPECT_FALSE(printer.SendSequence(iBuffer(std::string_view(kF1)), 1));
}

TEST_F(PrinterLine, ReadAnswerCopiesAndAlwaysLogs)
{
    printer.SetQuestionAnswer(false);
    char dest[8];
    // Filled with a visible letter so that the next checks prove that the whole destination is
    // zeroed even when no answer comes.
    std::memset(dest, 'Z', sizeof dest);
    // ReadAnswer returns false when nothing arrived. Its log line is written although the switch
    // is off, and it has no full stop, unlike the line of the one-byte queries.
    EXPECT_FALSE(printer.ReadAnswer(dest, sizeof dest));
    EXPECT_EQ(std::string(dest, sizeof dest), std::string(8, '\0'));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "<COM3><,> Brak odpowiedzi");

    peer.sendAt(clock.nowMs(), "AB\x1B");
    EXPECT_TRUE(printer.ReadAnswer(dest, sizeof dest));
    EXPECT_EQ(std::string(dest, 4), std::string("AB\x1B\0", 4));
    EXPECT_EQ(log.lines.back(), "<COM3><,> Odpowiedź: AB[x1B]");

    // An answer longer than the destination keeps its terminating zero.
    peer.sendAt(clock.nowMs(), "0123456789");
    // Eight bytes hold seven characters and the zero. The rest of the answer is cut, and the call
    // still returns true.
    EXPECT_TRUE(printer.ReadAnswer(dest, sizeof dest));
    EXPECT_EQ(std::string(dest, sizeof dest), std::string("0123456\0", 8));
}

TEST(PrinterObject, EmptyPortNameDoesNotTouchThePort)
{
    VirtualClock clock;
    FakePorts ports(clock);
    DrukarkaClass printer;
    EXPECT_EQ(printer.Speed(), 9600);
    EXPECT_FALSE(printer.OpenPort());
    printer.SetPort("COM3", 19200);
    // Reset clears the port name and puts the speed back to 9600. OpenPort then returns false
    // before it tries any port, as the empty list of attempts shows.
    printer.Reset();
    EXPECT_STREQ(printer.PortName(), "");
    EXPECT_EQ(printer.Speed(), 9600);
    EXPECT_FALSE(printer.OpenPort());
    EXPECT_TRUE(ports.openAttempts().empty());
}

TEST(PrinterObject, SetPortKeepsAtMost127Characters)
{
    DrukarkaClass printer;
    printer.SetPort(std::string(200, 'x').c_str(), 38400);
    EXPECT_EQ(std::string(printer.PortName()).size(), 127u);
    EXPECT_EQ(printer.Port().BaudRate(), 38400);
}

// The line field is registered first, yet the text area gets the line first. The order comes from
// the logger and not from the calls that set the two. The first Add checks that logging without
// any listener is harmless.
TEST(ExchangeLog, TextAreaFirstThenLineField)
{
    struct Shared : LogSink {
        // Both sinks write into this one list, which is what makes their order visible. Two
        // separate lists would show only that each one got the line.
        std::vector<std::string>* order;
        std::string tag;
        void addLine(const std::string& line) override { order->push_back(tag + line); }
    };
    std::vector<std::string> order;
    Shared area;
    area.order = &order;
    area.tag = "area:";
    Shared field;
    field.order = &order;
    field.tag = "field:";
    LoggingClass log;
    log.Add("nobody listens");
    log.SetLineField(&field);
    log.SetTextArea(&area);
    log.Add("x");
    EXPECT_EQ(order, (std::vector<std::string>{"area:x", "field:x"}));
}

} // namespace
