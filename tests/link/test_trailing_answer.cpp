// The wait for a trailing answer, over the fake line in virtual time: it
// ends one silence after the last byte, never past its ceiling, and leaves
// the bytes for one read.

#include <gtest/gtest.h>

#include <string>

#include "FakeLine.h"
#include "VirtualClock.h"
#include "link/Fastcom.h"
#include "link/TrailingAnswer.h"

using korvel::test::FakePorts;
using korvel::test::ScriptedPeer;
using korvel::test::VirtualClock;

namespace {

struct TrailingAnswer : ::testing::Test {
    VirtualClock clock;
    FakePorts ports{clock};
    ScriptedPeer peer;
    FastCom com;
    std::int64_t start = 0;

    void SetUp() override
    {
        ports.add("com3", &peer);
        ASSERT_TRUE(com.Open("COM3", 1));
        start = clock.nowMs();
    }
    std::int64_t elapsed() { return clock.nowMs() - start; }
};

} // namespace

TEST_F(TrailingAnswer, SilentLineEndsAfterOneSilence)
{
    EXPECT_EQ(WaitForTrailingAnswer(com, 50, 1000), 0u);
    EXPECT_GE(elapsed(), 50);
    EXPECT_LT(elapsed(), 60);
}

TEST_F(TrailingAnswer, EndsOneSilenceAfterTheLastByteAndKeepsTheBytes)
{
    // An answer trickling in: a byte at 30, 70 and 110 ms (gaps below the silence).
    peer.sendAt(start + 30, "\x1bP");
    peer.sendAt(start + 70, "1#");
    peer.sendAt(start + 110, "E2");
    EXPECT_EQ(WaitForTrailingAnswer(com, 50, 1000), 6u);
    EXPECT_GE(elapsed(), 160);
    EXPECT_LT(elapsed(), 170);
    iBuffer answer;
    com.ReadAvailable(answer, 0);
    EXPECT_EQ(answer.ToString(), "\x1bP1#E2");
}

TEST_F(TrailingAnswer, ALineThatKeepsSendingEndsAtTheCeiling)
{
    for (int t = 10; t < 3000; t += 10)
        peer.sendAt(start + t, std::string(1, '\0'));
    WaitForTrailingAnswer(com, 50, 1000);
    EXPECT_GE(elapsed(), 1000);
    EXPECT_LE(elapsed(), 1002);
}

TEST_F(TrailingAnswer, ALostLineSleepsOutOneSilence)
{
    peer.setHangUpAt(start + 5);
    EXPECT_EQ(WaitForTrailingAnswer(com, 50, 1000), 0u);
    EXPECT_GE(elapsed(), 50);
    EXPECT_LT(elapsed(), 60);
}
