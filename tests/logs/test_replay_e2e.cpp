// End to end: a readout recorded with korvel-cli --record against the
// virtual printer, replayed by korvel-sim --replay, gives korvel-cli read the
// same fields as the printer did.

#include <gtest/gtest.h>

#include "Processes.h"

namespace {

using korvel::test::readFile;
using korvel::test::runCli;
using korvel::test::SimProcess;
using korvel::test::TempDir;

// The readout is compared with itself across three runs: once against the simulated printer while
// recording, then twice against the replay of that record. The whole printed text has to match,
// not selected fields.
TEST(ReplayEndToEnd, ReplayedReadoutPrintsTheSameFields)
{
    TempDir dir;
    const std::string record = (dir.path / "odczyt.rec").string();
    korvel::test::ProcessResult original;
    {
        // The printer exists only in this inner block, so its SimProcess object is gone before the
        // replay starts. The result is declared outside because the comparisons below still need
        // it.
        SimProcess printer({"--model", "qx7", "--fiskalna", "--stawki", "23,8,5,0,nak,nak,zw", "--numer",
                            "KRV00099999", "--zegar", "-3600"});
        ASSERT_TRUE(printer.running());
        original = runCli({"read", "--port", printer.device(), "--record", record});
    }
    // Status and one known field are checked first, since two failed runs with empty output would
    // also compare equal.
    ASSERT_EQ(original.status, 0) << original.err;
    ASSERT_NE(original.out.find("ETypDrukarki=KORVEL QX-7"), std::string::npos) << original.out;
    const std::string recorded = readFile(record);
    // Searching backwards from position 0 can match only at the very start, so the header must be
    // the first bytes, CR LF included.
    ASSERT_EQ(recorded.rfind("# KORVEL zapis wymiany 1\r\n", 0), 0u);
    ASSERT_NE(recorded.find(" > "), std::string::npos);
    ASSERT_NE(recorded.find(" < "), std::string::npos);

    SimProcess replay({"--replay", record});
    ASSERT_TRUE(replay.running());
    const auto replayed = runCli({"read", "--port", replay.device()});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, original.out);
    // A second readout against the same replay finds its answers again.
    const auto again = runCli({"read", "--port", replay.device()});
    EXPECT_EQ(again.out, original.out);
}

TEST(ReplayEndToEnd, RecordOptionAndReplayRefuseWhatTheyCannotUse)
{
    TempDir dir;
    // The folder "brak" is not created in the temporary folder, so the record file cannot be made;
    // the message must be about that file.
    const auto r = runCli({"enq", "--port", "com99", "--record", (dir.path / "brak" / "x.rec").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("nie można utworzyć pliku"), std::string::npos) << r.err;

    const auto missing =
        korvel::test::runProcess({korvel::test::simProgram(), "--replay", "/nonexistent/x.rec"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nie można otworzyć pliku"), std::string::npos) << missing.err;
}

} // namespace
