// FastCom over the fake line, in virtual time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeLine.h"
#include "VirtualClock.h"
#include "link/Fastcom.h"
#include "platform/EventPump.h"

using korvel::LineFailure;
using korvel::test::FakePorts;
using korvel::test::LineEvent;
using korvel::test::ScriptedPeer;
using korvel::test::VirtualClock;

namespace {

const std::string kEnd = "\x1b\\";

// Members are destroyed in reverse order, so com goes first while the peer, the ports and the
// clock it uses still exist. For the same reason clock stands before ports, which keeps using it.
struct FastComLine : ::testing::Test {
    VirtualClock clock;
    FakePorts ports{clock};
    ScriptedPeer peer;
    FastCom com;

    void SetUp() override { ports.add("com3", &peer); }
    std::int64_t now() { return clock.nowMs(); }
};

// Gives the size of each single write in order, so a test can see how the bytes were split and not
// just what arrived.
std::vector<std::size_t> writeSizes(const std::vector<LineEvent>& events)
{
    std::vector<std::size_t> sizes;
    for (const LineEvent& e : events)
        if (e.kind == LineEvent::Write)
            sizes.push_back(e.bytes.size());
    return sizes;
}

} // namespace

// ------------------------------------------------------------ name functions

TEST(FastComNames, PortNumber)
{
    // 0 means that no usable number was found, and that covers negative and overflowing numbers
    // and a name that already has the device prefix. The letters COM match in any case. Some names
    // without COM still give a number, such as /17 and .15.
    const struct {
        const char* name;
        int number;
    } rows[] = {
        {"COM1", 1},           {"com12", 12},       {"Com", 0},     {"cOm7", 7}, {"/17", 17}, {"/7", 0},
        {"LPT1", 0},           {"\\\\.\\COM12", 0}, {".15", 15},    {"\\3x", 3}, {"COMx", 0}, {"", 0},
        {"COM99999999999", 0}, {"COM-3", 0},        {"ttyUSB0", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(PortNumber(r.name), r.number) << r.name;
    EXPECT_EQ(PortNumber(nullptr), 0);
}

// Trailing digits are replaced by the new number, but the first character stays even if it is a
// digit: "345" with 9 keeps the 3 and gives "39". Names of up to 127 characters are taken, longer
// ones and a null pointer give empty text.
TEST(FastComNames, PortNameWithNumber)
{
    EXPECT_EQ(PortNameWithNumber("COM3", 12), "COM12");
    EXPECT_EQ(PortNameWithNumber("\\\\.\\COM3", 4), "\\\\.\\COM4");
    EXPECT_EQ(PortNameWithNumber("COM", 5), "COM5");
    EXPECT_EQ(PortNameWithNumber("345", 9), "39") << "the first character always stays";
    EXPECT_EQ(PortNameWithNumber("", 2), "2");
    EXPECT_EQ(PortNameWithNumber(nullptr, 2), "");
    const std::string longest(127, 'x');
    EXPECT_EQ(PortNameWithNumber(longest.c_str(), 1), longest + "1");
    const std::string tooLong(128, 'x');
    EXPECT_EQ(PortNameWithNumber(tooLong.c_str(), 1), "") << "refused, never truncated";
}

// The decision compares the count of slashes with that of backslashes over the whole environment,
// and only more slashes mean Wine. The second row has five slashes against one backslash; the
// first has none against three.
TEST(FastComNames, DetectWineCountsSlashes)
{
    const struct {
        std::vector<std::string> env;
        bool wine;
    } rows[] = {
        {{"PATH=C:\\windows;C:\\bin", "TEMP=C:\\tmp"}, false},
        {{"HOME=/home/x", "PATH=/usr/bin:/bin", "WINEPREFIX=C:\\x"}, true},
        {{"A=/", "B=\\"}, false}, // equal counts are not Wine
        {{}, false},
        {{"WINELOADER=/usr/bin/wine", "SHELL=/bin/bash", "windir=C:\\windows"}, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(DetectWine(r.env), r.wine);
    EXPECT_FALSE(DetectWine()) << "a native build never runs under Wine";
    EXPECT_FALSE(FastCom().WineMode());
}

// The texts are shown to a user, so each must be longer than a bare word. The permission text has
// to name dialout, the group that grants access to serial ports on many Linux systems.
TEST(FastComNames, FailureTextsTellWhatToDo)
{
    EXPECT_STREQ(korvel::lineFailureText(LineFailure::None), "");
    for (LineFailure f : {LineFailure::NotFound, LineFailure::NoPermission, LineFailure::Busy,
                          LineFailure::Lost, LineFailure::Unsupported, LineFailure::Other})
        EXPECT_GT(std::string(korvel::lineFailureText(f)).size(), 20u);
    EXPECT_NE(std::string(korvel::lineFailureText(LineFailure::NoPermission)).find("dialout"),
              std::string::npos);
    EXPECT_NE(std::string(korvel::lineFailureText(LineFailure::Busy)).find("inny program"),
              std::string::npos);
}

TEST(VirtualClockTest, SleepsAdvanceTimeAndTheCalendar)
{
    VirtualClock clock;
    // Constructing a VirtualClock also installs it as the clock of the program. Code under test
    // that asks korvel::clock() then sees virtual time without being handed the object.
    EXPECT_EQ(&korvel::clock(), &clock);
    clock.setLocalBase({2024, 2, 28, 23, 59, 59, 900});
    const std::int64_t t0 = clock.nowMs();
    // One day and 150 ms after 28 February 23:59:59.900 in a leap year. The day leads to 29
    // February at the same time, and the 150 ms cross midnight into 1 March 00:00:00.050.
    clock.sleepMs(24 * 3600 * 1000 + 150);
    clock.sleepMs(-5);
    EXPECT_EQ(clock.nowMs() - t0, 24 * 3600 * 1000 + 150);
    const korvel::LocalTime t = clock.localNow();
    EXPECT_EQ((std::vector<int>{t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond}),
              (std::vector<int>{2024, 3, 1, 0, 0, 0, 50}))
        << "leap day and month end roll over";
    clock.advanceTo(t0);
    EXPECT_EQ(clock.nowMs() - t0, 24 * 3600 * 1000 + 150) << "time never runs back";
}

// ---------------------------------------------------------------- opening

TEST_F(FastComLine, OpenBuildsTheSystemNameFromTheNumberOnly)
{
    ScriptedPeer far;
    ports.add("\\\\.\\com12", &far);
    EXPECT_TRUE(com.Open("COM3", 1));
    EXPECT_STREQ(com.PortName(), "com3");
    EXPECT_TRUE(com.Close());
    EXPECT_TRUE(com.Open("COM12", 1));
    EXPECT_STREQ(com.PortName(), "\\\\.\\com12");
    EXPECT_TRUE(com.Close());
    EXPECT_FALSE(com.Open("\\\\.\\COM12", 1));
    EXPECT_EQ(com.LastFailure(), LineFailure::NotFound);
    EXPECT_EQ(ports.openAttempts(), (std::vector<std::string>{"com3", "\\\\.\\com12", "com0"}));
}

TEST_F(FastComLine, OpenSetsQueuesPurgesAndTimeouts)
{
    com.SetBaudRate(19200);
    // These bytes are on the line before the port is opened. They would be taken for the start of
    // the first answer if the purge did not drop them.
    peer.sendAt(now() - 1, "stale");
    ASSERT_TRUE(com.Open("COM3", 1));
    // The requested read timeout of 1 ms is raised to 2. The 250 ms in the Wine queue test are
    // kept as given.
    EXPECT_EQ(com.ReadTimeoutConstant(), 2);
    const auto t = ports.lastTimeouts("com3");
    EXPECT_EQ(t.readInterval, 3u);
    EXPECT_EQ(t.readTotalMultiplier, 1u);
    EXPECT_EQ(t.readTotalConstant, 2u);
    EXPECT_EQ(t.writeTotalMultiplier, 1u);
    EXPECT_EQ(t.writeTotalConstant, 20000u);
    EXPECT_EQ(ports.lastQueues("com3"), (std::pair<std::uint32_t, std::uint32_t>{30000, 30000}));
    const auto& ev = ports.events("com3");
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[1].kind, LineEvent::Purge);
    // All four purge flags of the Windows serial interface: 1 + 2 + 4 + 8. They abort pending
    // reads and writes and clear both queues.
    EXPECT_EQ(ev[1].purgeFlags, 0x0Fu);
    EXPECT_EQ(ev[2].kind, LineEvent::Configure);
    EXPECT_EQ(ev[2].settings.baudRate, 19200);
    EXPECT_FALSE(ev[2].settings.abortOnError);
    EXPECT_EQ(com.InputCount(), 0u) << "the purge dropped what arrived before the open";
    EXPECT_EQ(clock.slept(), 10);
}

TEST_F(FastComLine, OpenKeepsALargerReadTimeoutAndWineQueues)
{
    com.SetWineMode(true);
    ASSERT_TRUE(com.Open("com3", 250));
    EXPECT_EQ(com.ReadTimeoutConstant(), 250);
    EXPECT_EQ(ports.lastQueues("com3"), (std::pair<std::uint32_t, std::uint32_t>{16384, 16384}));
}

// Opening by name is the lighter way in: it keeps the name as given, adding only the prefix from
// 10 up, uses short timeouts and leaves the queues alone. abortOnError is on here, while Open
// turns it off.
TEST_F(FastComLine, OpenByNameUsesTheNameAndProbeSettings)
{
    ScriptedPeer far;
    ports.add("\\\\.\\COM12", &far);
    ASSERT_TRUE(com.OpenByName("COM12"));
    EXPECT_STREQ(com.PortName(), "\\\\.\\COM12");
    const auto t = ports.lastTimeouts("\\\\.\\com12");
    EXPECT_EQ(t.readInterval, 1u);
    EXPECT_EQ(t.readTotalConstant, 10u);
    EXPECT_EQ(t.writeTotalConstant, 200u);
    EXPECT_EQ(com.ReadTimeoutConstant(), 10);
    const auto& ev = ports.events("\\\\.\\COM12");
    ASSERT_EQ(ev.size(), 2u) << "no queue request, no purge";
    EXPECT_EQ(ev[1].kind, LineEvent::Configure);
    EXPECT_TRUE(ev[1].settings.abortOnError);
    EXPECT_TRUE(ev[1].settings.txContinueOnXoff);
    EXPECT_TRUE(com.Close());
    ASSERT_TRUE(com.OpenByName("com3"));
    EXPECT_STREQ(com.PortName(), "com3");
}

// The name field holds 19 characters and the zero. COM12 names also need room for the four
// characters of the prefix, so 15 + 4 = 19 fits and 16 + 4 = 20 does not. COM7 gets no prefix and
// may use all 19 itself.
TEST_F(FastComLine, OpenByNameRefusesNamesThatDoNotFitTheField)
{
    const struct {
        std::string name;
        bool tried;
    } rows[] = {
        {"c" + std::string(18, 'x'), true},                                 // 19 characters fit
        {"c" + std::string(19, 'x'), false},                                // 20 do not
        {"COM12abcdefghij", true},                                          // 15 plus the prefix fit
        {"COM12abcdefghijk", false},         {"COM7abcdefghijklmno", true}, // no prefix below 10
    };
    for (const auto& r : rows) {
        // Both outcomes return false here, so the count of open attempts is what tells a refused
        // name from one that was tried and not found.
        const std::size_t before = ports.openAttempts().size();
        EXPECT_FALSE(com.OpenByName(r.name.c_str())) << r.name; // no such fake port either way
        EXPECT_EQ(ports.openAttempts().size() > before, r.tried) << r.name;
    }
    EXPECT_FALSE(com.OpenByName(nullptr));
}

// A second open on an open object fails and leaves the first connection in place, as the Close
// that follows still succeeds. That Close costs 100 ms, and a further one fails.
TEST_F(FastComLine, StateRulesOfOpenAndClose)
{
    EXPECT_FALSE(com.Close()) << "closing a closed port";
    ASSERT_TRUE(com.Open("COM3", 1));
    EXPECT_FALSE(com.Open("COM3", 1)) << "opening an open port";
    EXPECT_FALSE(com.OpenByName("com3"));
    const std::int64_t before = clock.slept();
    EXPECT_TRUE(com.Close());
    EXPECT_EQ(clock.slept() - before, 100);
    EXPECT_FALSE(com.Close());
    EXPECT_FALSE(com.IsOpen());
    EXPECT_EQ(ports.events("com3").back().kind, LineEvent::Close);
}

// The same object can try again after a failed open, and a successful open resets the failure to
// None. The port is exclusive, so a second FastCom on COM3 gets Busy.
TEST_F(FastComLine, FailureKindsOfTheLineReachTheCaller)
{
    for (LineFailure f : {LineFailure::NoPermission, LineFailure::Busy, LineFailure::Lost}) {
        ports.refuse("com4", f);
        EXPECT_FALSE(com.Open("COM4", 1));
        EXPECT_EQ(com.LastFailure(), f);
        EXPECT_FALSE(com.IsOpen());
    }
    ASSERT_TRUE(com.Open("COM3", 1));
    EXPECT_EQ(com.LastFailure(), LineFailure::None);
    FastCom second;
    EXPECT_FALSE(second.Open("COM3", 1));
    EXPECT_EQ(second.LastFailure(), LineFailure::Busy);
}

TEST_F(FastComLine, ClosedPortRefusesEverything)
{
    iBuffer b("x");
    EXPECT_FALSE(com.Write(b));
    EXPECT_FALSE(com.WriteRetry(b));
    EXPECT_FALSE(com.Read(b, 100, ""));
    EXPECT_FALSE(com.ReadAvailable(b, 10));
    EXPECT_EQ(com.InputCount(), 0u);
    EXPECT_EQ(com.OutputCount(), 0u);
    const std::int64_t t0 = now();
    // The wait still takes its full time on a closed port, so a loop that polls with it does not
    // spin.
    com.WaitForInput(40);
    EXPECT_EQ(now() - t0, 40);
}

// ------------------------------------------------------------------ reading

TEST_F(FastComLine, ReadEndsAtTheTerminator)
{
    peer.on("?", "ab" + kEnd, 30);
    ASSERT_TRUE(com.Open("COM3", 1));
    ASSERT_TRUE(com.Write(iBuffer("?")));
    iBuffer answer;
    const std::int64_t t0 = now();
    ASSERT_TRUE(com.Read(answer, 2000, kEnd.c_str()));
    EXPECT_EQ(answer.ToString(), "ab" + kEnd);
    EXPECT_EQ(now() - t0, 30) << "wakes when the bytes arrive, not on a 20 ms step";
}

// Waiting goes in steps of 20 ms, rounded up, with at least one step: 50 takes 60, 21 takes 40,
// and zero or a negative value takes 20. Silence still returns true and empties the buffer, so a
// caller has to look at the length to know whether an answer came.
TEST_F(FastComLine, SilenceCostsWholeStepsOfTheTimeOut)
{
    ASSERT_TRUE(com.Open("COM3", 1));
    const struct {
        int timeout;
        std::int64_t cost;
    } rows[] = {{200, 200}, {50, 60}, {0, 20}, {-5, 20}, {1, 20}, {21, 40}};
    for (const auto& r : rows) {
        iBuffer answer("old");
        const std::int64_t t0 = now();
        EXPECT_TRUE(com.Read(answer, r.timeout, kEnd.c_str()));
        EXPECT_EQ(answer.Length(), 0);
        EXPECT_EQ(now() - t0, r.cost) << "T=" << r.timeout;
    }
}

// The time-out measures silence, not the whole read, and starts anew with each byte. The bytes
// come 100 ms apart, within the 200 ms allowed, so the read lasts until 500 + 200 ms.
TEST_F(FastComLine, ReadWaitsWhileATrickleGoesOn)
{
    ASSERT_TRUE(com.Open("COM3", 1));
    const std::int64_t t0 = now();
    for (int i = 1; i <= 5; ++i)
        peer.sendAt(t0 + 100 * i, std::string(1, static_cast<char>('0' + i)));
    iBuffer answer;
    ASSERT_TRUE(com.Read(answer, 200, nullptr));
    EXPECT_EQ(answer.ToString(), "12345");
    EXPECT_EQ(now() - t0, 500 + 200) << "ends the time-out after the last byte";
}

// The answer does contain ESC and backslash, but with an empty terminator they are plain data. The
// read ends 100 ms after the bytes that came at 5 ms.
TEST_F(FastComLine, ReadWithoutTerminatorWaitsOutTheSilence)
{
    peer.on("?", "answer" + kEnd, 5);
    ASSERT_TRUE(com.Open("COM3", 1));
    ASSERT_TRUE(com.Write(iBuffer("?")));
    iBuffer answer;
    const std::int64_t t0 = now();
    ASSERT_TRUE(com.Read(answer, 100, ""));
    EXPECT_EQ(answer.ToString(), "answer" + kEnd);
    EXPECT_EQ(now() - t0, 105);
}

TEST_F(FastComLine, LongAnswerGrowsTheBufferAndKeepsItsZero)
{
    std::string big;
    for (int i = 0; i < 5000; ++i)
        big.push_back(static_cast<char>('A' + i % 26));
    peer.on("?", big + kEnd);
    ASSERT_TRUE(com.Open("COM3", 1));
    ASSERT_TRUE(com.Write(iBuffer("?")));
    iBuffer answer;
    ASSERT_TRUE(com.Read(answer, 100, kEnd.c_str()));
    EXPECT_EQ(answer.ToString(), big + kEnd);
    EXPECT_EQ(answer.Data()[answer.Length()], '\0');
}

// The gaps of 10 ms never reach the 100 ms of silence, and no terminator comes. Only the ceiling
// of about 30 s ends the read, after roughly 3000 of the 4000 bytes. The second part tests the
// other ceiling, the size, which stops the read soon after 64 KB.
TEST_F(FastComLine, ReadOfALineThatNeverFallsSilentHasACeiling)
{
    ASSERT_TRUE(com.Open("COM3", 1));
    const std::int64_t t0 = now();
    for (int i = 0; i < 4000; ++i) // a byte every 10 ms for 40 s
        peer.sendAt(t0 + 10 * i, "x");
    iBuffer answer;
    ASSERT_TRUE(com.Read(answer, 100, kEnd.c_str()));
    EXPECT_GE(now() - t0, 30000);
    EXPECT_LT(now() - t0, 31000);
    EXPECT_GT(answer.Length(), 2900);

    // A flood ends at the size ceiling.
    peer.sendAt(now(), std::string(200 * 1024, 'y'));
    ASSERT_TRUE(com.Read(answer, 100, nullptr));
    EXPECT_GE(answer.Length(), 64 * 1024);
    EXPECT_LT(answer.Length(), 200 * 1024);
}

// A lost line does not cut the read short: the bytes so far are kept and the rest of the time-out
// runs, 10 + 300 ms. LineLost tells this apart from ordinary silence. Writing then fails, but the
// port can still be closed.
TEST_F(FastComLine, HangUpMidAnswerEndsAsSilence)
{
    ASSERT_TRUE(com.Open("COM3", 1));
    const std::int64_t t0 = now();
    peer.sendAt(t0 + 10, "par");
    peer.setHangUpAt(t0 + 15);
    iBuffer answer;
    ASSERT_TRUE(com.Read(answer, 300, kEnd.c_str()));
    EXPECT_EQ(answer.ToString(), "par");
    EXPECT_EQ(now() - t0, 10 + 300);
    EXPECT_TRUE(com.LineLost());
    EXPECT_FALSE(com.Write(iBuffer("x")));
    EXPECT_TRUE(com.Close());
}

// Bytes are appended to what the buffer already holds. A limit of 0 means no limit beyond the free
// room, so the second call takes the remaining six bytes. The event pump runs once per call, even
// when nothing is waiting.
TEST_F(FastComLine, ReadAvailableTakesOnlyWhatArrivedWithinTheRoom)
{
    int pumps = 0;
    korvel::setEventPump([&pumps] { ++pumps; });
    ASSERT_TRUE(com.Open("COM3", 1));
    peer.sendAt(now(), "0123456789");
    iBuffer b("ab");
    const std::int64_t t0 = now();
    ASSERT_TRUE(com.ReadAvailable(b, 4));
    EXPECT_EQ(b.ToString(), "ab0123");
    ASSERT_TRUE(com.ReadAvailable(b, 0));
    EXPECT_EQ(b.ToString(), "ab0123456789");
    ASSERT_TRUE(com.ReadAvailable(b, 1'000'000)) << "an n above the room is held to the room";
    EXPECT_EQ(b.Data()[b.Length()], '\0');
    EXPECT_EQ(now(), t0) << "never waits";
    EXPECT_EQ(pumps, 3);
    // The pump is global and its lambda refers to the local counter, so it has to be removed
    // before the test returns.
    korvel::setEventPump({});
}

TEST_F(FastComLine, WaitForInputWakesOnArrival)
{
    ASSERT_TRUE(com.Open("COM3", 1));
    const std::int64_t t0 = now();
    peer.sendAt(t0 + 7, "x");
    com.WaitForInput(50);
    EXPECT_EQ(now() - t0, 7);
    // The byte has not been read yet, so this wait ends at once. After the buffer is drained
    // below, the next one takes its full 50 ms: 7 + 50 = 57.
    com.WaitForInput(50);
    EXPECT_EQ(now() - t0, 7) << "input waiting: no pause";
    iBuffer b;
    com.ReadAvailable(b, 0);
    com.WaitForInput(50);
    EXPECT_EQ(now() - t0, 57);
}

// ------------------------------------------------------------------ writing

TEST_F(FastComLine, WriteSendsTheWholeBufferOnce)
{
    ASSERT_TRUE(com.Open("COM3", 1));
    // The length is given because the frame contains a zero byte, at which a plain literal would
    // end. All eight bytes must go out, and in a single write.
    const std::string frame("\x1bP1;\x00x\x1b\\", 8);
    EXPECT_TRUE(com.Write(iBuffer(std::string_view(frame))));
    EXPECT_EQ(ports.written("com3"), frame);
    EXPECT_EQ(writeSizes(ports.events("com3")), (std::vector<std::size_t>{8}));
}

// Four attempts have three pauses between them: 3 x 5 = 15 ms.
TEST_F(FastComLine, WriteRetryOnALineThatAcceptsNothing)
{
    peer.setAccepting(false);
    ASSERT_TRUE(com.Open("COM3", 1));
    const std::int64_t t0 = clock.slept();
    EXPECT_FALSE(com.WriteRetry(iBuffer("abc")));
    EXPECT_EQ(clock.slept() - t0, 15) << "four attempts 5 ms apart";
    EXPECT_FALSE(com.Write(iBuffer("abc")));
    EXPECT_EQ(ports.written("com3"), "");
}

// The line takes two of four bytes. Each way of writing reports this as a failure, and
// BytesWritten tells how much went out, so a caller must not count a false result as nothing sent.
TEST_F(FastComLine, PartialWriteIsNeverComplete)
{
    peer.setAcceptLimit(2);
    ASSERT_TRUE(com.Open("COM3", 1));
    EXPECT_FALSE(com.Write(iBuffer("abcd")));
    EXPECT_EQ(com.BytesWritten(), 2u);
    EXPECT_FALSE(com.WriteRetry(iBuffer("abcd")));
    com.SetWineMode(true);
    EXPECT_FALSE(com.Write(iBuffer("abcd")));
    EXPECT_EQ(com.BytesWritten(), 2u);
}

// In Wine mode a write first waits for the output queue to empty, 20 ms at a time with one event
// pump call per wait, and then sends pieces of at most 64 bytes: 64 + 64 + 22 = 150.
TEST_F(FastComLine, WineModeWritesPiecesAfterTheQueueDrains)
{
    int pumps = 0;
    korvel::setEventPump([&pumps] { ++pumps; });
    com.SetWineMode(true);
    ASSERT_TRUE(com.Open("COM3", 1));
    const std::string bytes(150, 'z');

    // A queue that drains in 100 ms: five 20 ms waits, then the pieces.
    peer.setOutputQueue(10, now() + 100);
    const std::int64_t t0 = now();
    EXPECT_TRUE(com.Write(iBuffer(std::string_view(bytes))));
    EXPECT_EQ(now() - t0, 100);
    EXPECT_EQ(pumps, 5);
    EXPECT_EQ(writeSizes(ports.events("com3")), (std::vector<std::size_t>{64, 64, 22}));
    EXPECT_EQ(ports.written("com3"), bytes);

    // A queue that never drains uses the 300 ms budget and fails.
    peer.setOutputQueue(10, now() + 1'000'000);
    const std::int64_t t1 = now();
    EXPECT_FALSE(com.Write(iBuffer("abc")));
    EXPECT_FALSE(com.WriteRetry(iBuffer("abc")));
    // Write spends one budget of 300 ms. WriteRetry spends it in each of its four attempts and
    // adds three pauses of 5 ms, so both together take 300 + 1200 + 15 = 1515 ms.
    EXPECT_EQ(now() - t1, 300 + 4 * 300 + 15);
    EXPECT_EQ(ports.written("com3"), bytes);
    korvel::setEventPump({});
}
