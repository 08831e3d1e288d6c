// korvel-cli compile and sendfile: sources into .bin files, and .bin files
// sent to the virtual printer (korvel-sim) on a pseudo-terminal.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Processes.h"

namespace {

namespace fs = std::filesystem;
using korvel::test::readFile;
using CliRun = korvel::test::ProcessResult;

// Binary mode keeps CR LF and the single-byte Polish letters as given. The temporary stream closes
// at the end of the statement, so the file is complete on return.
void writeFile(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// The check for korvel-sim is left to the tests that need it instead of SetUp, so the compile
// tests run without the simulator too.
class CliSequences : public testing::Test {
protected:
    CliRun cli(const std::vector<std::string>& args) { return korvel::test::runCli(args); }
    // Starts korvel-sim writing its paper roll; its device path.
    std::string startSim()
    {
        // The roll goes to roll.txt in the test's own folder, where the tests read it back.
        // Callers take an empty device path as a failed start.
        m_sim = std::make_unique<korvel::test::SimProcess>(
            std::vector<std::string>{"--model", "qx7", "--rolka", path("roll.txt")});
        return m_sim->device();
    }
    static bool simBuilt() { return fs::exists(korvel::test::simProgram()); }
    std::string path(const char* name) const { return (m_dir.path / name).string(); }

    korvel::test::TempDir m_dir;
    std::unique_ptr<korvel::test::SimProcess> m_sim;
};

// A one-grosz receipt: three frames, each checksummed by the compiler, with
// Polish letters in the literals (Mazovia on the wire).
const char* const kReceipt =
    "Paragon testowy za jeden grosz.\r\n"
    "seq =\r\n"
    "\\E P \\<check_start> 1$h \\<check_insert> \\E\\\\\r\n"
    "\\E P \\<check_start> 1$l 'Bu\xB3ka \xBFytnia' \\<cr> 1 \\<cr> A/0.01/0.01/ \\<check_insert> \\E\\\\\r\n"
    "\\E P \\<check_start> 1;0;1;0$e 'K01' \\<cr> 'Dzi\xEAkujemy' \\<cr> 0.01/0.01/ \\<check_insert> \\E\\\\ "
    "\\; koniec\r\n"
    "\\<end>\r\n";

TEST_F(CliSequences, CompileWritesTheBytesOnlyOnSuccess)
{
    // The checksum covers what lies between the two markers: FF xor 30 xor 23 xor 73 (the bytes of
    // 0#s) is 9F, the two digits expected below. The spaces between the tokens do not reach the
    // output.
    writeFile(path("frame.txt"), "seq = \\E P \\<check_start>0#s\\<check_insert> \\E\\\\ \\<end>\r\n");
    const CliRun ok = cli({"compile", path("frame.txt")});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "1: Koniec przetwarzania. Brak błędów.\n");
    EXPECT_EQ(readFile(path("frame.bin")), "\x1B"
                                           "P0#s9F\x1B\\"); // beside the source, .bin

    // The target exists beforehand, so the test can show that a failed compile leaves an older
    // result untouched and does not empty it.
    writeFile(path("other.bin"), "old");
    writeFile(path("bad.txt"), "seq = 'A' \\q\r\n");
    const CliRun bad = cli({"compile", path("bad.txt"), "-o", path("other.bin")});
    EXPECT_EQ(bad.status, 1);
    // An error on the first line carries 0 and the closing messages carry 1, in keeping with a
    // count of the lines finished so far. Both errors are reported in one run; the first does not
    // stop the compiler.
    EXPECT_EQ(bad.out,
              "0: Nierozpoznany znak lub sekwencja.\n1: Brak znacznika końca.\n1: Wykryto: 2 błędów.\n");
    EXPECT_EQ(readFile(path("other.bin")), "old");
    EXPECT_FALSE(fs::exists(path("bad.bin")));

    // Text with no "seq =" is mere description, so the source counts as empty although the file
    // has bytes in it.
    writeFile(path("empty.txt"), "tylko opis\r\n");
    const CliRun empty = cli({"compile", path("empty.txt")});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, "1: Input file is empty.\n1: Wykryto: 1 błędów.\n");
    EXPECT_FALSE(fs::exists(path("empty.bin")));
}

TEST_F(CliSequences, CompileRefusesWhatItCannotDo)
{
    // A wrong number of sources is a usage error and exits 2; a source that cannot be read exits
    // 1.
    EXPECT_EQ(cli({"compile"}).status, 2);
    EXPECT_EQ(cli({"compile", "a.txt", "b.txt"}).status, 2);
    const CliRun missing = cli({"compile", path("missing.txt")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nie można odczytać"), std::string::npos) << missing.err;

    // The source itself compiles, even with no spaces and no final newline, so the failure below
    // can come from writing alone.
    writeFile(path("ok.txt"), "seq='A'\\<end>");
    const CliRun unwritable = cli({"compile", path("ok.txt"), "-o", path("no/such/folder/ok.bin")});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("nie można zapisać"), std::string::npos) << unwritable.err;
}

TEST_F(CliSequences, SendfileRefusesWithoutPortOrFile)
{
    // A well-formed frame, so the refusal without --port cannot be put down to the file's
    // contents.
    writeFile(path("x.bin"), "\x1B"
                             "P0#s9F\x1B\\");
    EXPECT_EQ(cli({"sendfile", path("x.bin")}).status, 2); // no --port
    EXPECT_EQ(cli({"sendfile", path("missing.bin"), "--port", "com3"}).status, 1);
}

TEST_F(CliSequences, CompiledReceiptPrintsOnTheVirtualPrinter)
{
    if (!simBuilt())
        GTEST_SKIP() << "korvel-sim is not built";
    const std::string device = startSim();
    ASSERT_FALSE(device.empty()) << "korvel-sim did not start";
    writeFile(path("receipt.txt"), kReceipt);
    const CliRun compiled = cli({"compile", path("receipt.txt"), "-o", path("receipt.bin")});
    // Fatal, because without a compiled file the sending below would fail for a reason that has
    // nothing to do with the printer.
    ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;
    // The source has six CR LF lines with the end marker on the sixth, hence the 6.
    ASSERT_EQ(compiled.out, "6: Koniec przetwarzania. Brak błędów.\n");
    // The name literal travels in Mazovia: ł 0x92, ż 0xA7.
    EXPECT_NE(readFile(path("receipt.bin")).find("Bu\x92ka \xA7ytnia"), std::string::npos);

    const CliRun sent = cli({"sendfile", path("receipt.bin"), "--port", device, "--no-history"});
    EXPECT_EQ(sent.status, 0) << sent.out << sent.err;

    const std::string roll = readFile(path("roll.txt"));
    EXPECT_NE(roll.find("PARAGON"), std::string::npos) << roll;
    // The roll is UTF-8, so this follows a letter all the way: ł is B3 in the source, 92 in the
    // frame and two bytes on the roll.
    EXPECT_NE(roll.find("Bułka żytnia"), std::string::npos) << roll;
    EXPECT_NE(roll.find("SUMA PLN"), std::string::npos) << roll;
    EXPECT_NE(roll.find("Dziękujemy"), std::string::npos) << roll;
    EXPECT_NE(roll.find("#K01"), std::string::npos) << roll;
}

TEST_F(CliSequences, RejectedFrameMakesSendfileFail)
{
    if (!simBuilt())
        GTEST_SKIP() << "korvel-sim is not built";
    const std::string device = startSim();
    ASSERT_FALSE(device.empty()) << "korvel-sim did not start";
    // A hand-written checksum that does not match the payload.
    writeFile(path("wrong.txt"),
              "seq = \\E P 1$h 00 \\E\\\\ \\E P \\<check_start>0#s\\<check_insert>\\E\\\\ \\<end>\r\n");
    // The compiler takes the written digits as they are and does not check them. By the rule that
    // gives 9F for 0#s, 1$h would carry 82, not 00. The second frame is correct, so the test also
    // shows that a later good frame does not hide the rejected one.
    ASSERT_EQ(cli({"compile", path("wrong.txt")}).status, 0);
    const CliRun sent = cli({"sendfile", path("wrong.bin"), "--port", device, "--no-history"});
    EXPECT_EQ(sent.status, 1) << sent.out << sent.err;
    // The rejected frame was the one that opens the receipt, so no receipt heading may reach the
    // paper.
    EXPECT_EQ(readFile(path("roll.txt")).find("PARAGON"), std::string::npos);
}

} // namespace
