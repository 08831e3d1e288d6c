// korvel-cli as a technician runs it: usage errors, help, frame bytes, a
// port that does not open, and exchanges with a scripted printer on a
// pseudo-terminal (the real serial layer, bounded real time).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Processes.h"
#include "Pty.h"

namespace {

namespace fs = std::filesystem;

using Outcome = korvel::test::ProcessResult;

// Puts the program path in front as argv[0]. It is a function of its own because CliRun needs the
// finished list while constructing its base class.
std::vector<std::string> cliArgv(std::vector<std::string> args)
{
    args.insert(args.begin(), korvel::test::cliProgram());
    return args;
}

// One run of korvel-cli, started at once; finish() waits (bounded) for its end.
class CliRun : public korvel::test::ChildProcess {
public:
    explicit CliRun(std::vector<std::string> args) : ChildProcess(cliArgv(std::move(args))) {}
};

// For runs that need nobody at the other end of the port; it returns after the program has ended.
// Tests that play the printer use CliRun, which leaves them free to answer meanwhile.
Outcome run(const std::vector<std::string>& args)
{
    return korvel::test::runCli(args);
}

// A device path that does not exist, so no test ever opens a real port.
const std::string kMissing = "/tmp/korvel-cli-test-no-such-device";

TEST(CliLink, HelpListsTheSubcommands)
{
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // The two spaces before and the one after tie the match to an entry of the list, so a short
    // name such as "bel" is not found inside another word.
    for (const char* name : {"frame", "enq", "dle", "bel", "identify", "clock", "status", "send"})
        EXPECT_NE(help.out.find(std::string("  ") + name + " "), std::string::npos) << name;
    EXPECT_NE(help.out.find("Polecenia:"), std::string::npos);

    const Outcome bare = run({});
    // The same list appears in both cases, but asked for it goes to stdout with status 0, and for
    // want of a command to stderr with status 2.
    EXPECT_EQ(bare.status, 2);
    EXPECT_NE(bare.err.find("Polecenia:"), std::string::npos);

    const Outcome one = run({"frame", "--help"});
    EXPECT_EQ(one.status, 0);
    EXPECT_NE(one.out.find("--no-checksum"), std::string::npos);
}

TEST(CliLink, UsageErrors)
{
    // The cases that name the missing device also show the order of work: arguments are checked
    // before the port is opened, since a failed open would give status 1 instead of 2.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"nosuch"}, "nieznane polecenie"},
        {{"frame"}, "podaj jeden TEKST"},
        {{"frame", "a", "b"}, "podaj jeden TEKST"},
        {{"frame", "--bogus", "a"}, "nieznana opcja --bogus"},
        {{"frame", "--no-checksum=1", "a"}, "nie przyjmuje wartości"},
        {{"enq"}, "brak opcji --port"},
        {{"enq", "--port"}, "wymaga wartości"},
        {{"enq", "--port", kMissing, "--speed", "abc"}, "błędna prędkość"},
        {{"enq", "--port", kMissing, "--speed", "0"}, "błędna prędkość"},
        {{"enq", "--port", kMissing, "extra"}, "za dużo argumentów"},
        {{"dle", "--port", "lpt1"}, "błędna nazwa portu"},
        {{"identify", "--port", kMissing, "jeden"}, "błędna POSTAĆ"},
        {{"status", "--port", kMissing, "0", "x"}, "błędny SELEKTOR"},
        {{"status", "--port", kMissing, "0", "1", "2"}, "za dużo argumentów"},
        {{"send", "--port", kMissing, "--timeout", "0", "0#s"}, "błędny czas oczekiwania"},
        {{"send", "--port", kMissing}, "podaj jeden TEKST"},
        {{"enq", "--folder", kMissing, "--port", "com3"}, "nie ma katalogu"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
        // Nothing may reach stdout on an error, so a script reading it never takes a message for a
        // result.
        EXPECT_EQ(o.out, "");
    }
}

TEST(CliLink, FrameBytes)
{
    // The check byte starts at FF and is XORed with each payload byte. For "0#s": FF ^ 30 = CF, ^
    // 23 = EC, ^ 73 = 9F. An empty payload leaves FF, and the single byte 92 gives 6D.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"frame", "0#s"}, "[x1B]P0#s9F[x1B]\\\n"},
        {{"frame", "--no-checksum", "0#c"}, "[x1B]P0#c[x1B]\\\n"},
        {{"frame", ""}, "[x1B]PFF[x1B]\\\n"},
        {{"frame", "2;0;0;1#r"}, "[x1B]P2;0;0;1#r96[x1B]\\\n"},
        // A Polish letter typed in UTF-8 goes out in Mazovia (0x92), checksum over it.
        {{"frame", "\xC5\x82"}, "[x1B]P[x92]6D[x1B]\\\n"},
        // Any byte may be typed as [xHH]; text after "--" is never an option.
        {{"frame", "--", "-[x0D][xFF]"}, "[x1B]P-[x0D][xFF]20[x1B]\\\n"},
    };
    for (const auto& [args, expected] : cases) {
        SCOPED_TRACE(args.back());
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, expected);
    }
}

TEST(CliLink, PortThatDoesNotOpen)
{
    // The commands that run with nothing but a port; each must report the failed open in the same
    // words and with status 1.
    for (const char* command : {"enq", "dle", "bel", "identify", "clock", "status"}) {
        SCOPED_TRACE(command);
        const Outcome o = run({command, "--port", kMissing});
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("nie można otworzyć portu " + kMissing), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

// Each test gets a pseudo-terminal of its own: korvel-cli opens the slave side by path, and the
// test reads requests and writes answers as the printer.
class CliOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp() also keeps the test body from running, so the bodies can use the
        // terminal without checking it.
        if (!pty.ok())
            GTEST_SKIP() << "no pseudo-terminal: " << pty.error();
    }
    korvel::test::Pty pty;
};

// Bounded real-time waits of the scripted printer.
constexpr int kWaitMs = 5000;

TEST_F(CliOnPty, EnqWithExchangeLog)
{
    CliRun cli({"enq", "--port", pty.slavePath(), "-v"});
    // The answer is sent only after the request has arrived, as a real printer would do.
    EXPECT_EQ(pty.read(1, kWaitMs), "\x05");
    ASSERT_TRUE(pty.write("\x60"));
    const Outcome o = cli.finish();
    EXPECT_EQ(o.status, 0) << o.err;
    // With -v the log goes to stderr, so stdout still holds the bare answer.
    EXPECT_EQ(o.out, "0x60\n");
    EXPECT_NE(o.err.find("> Zapytanie: [x05]"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("> Odpowiedź: 0x60"), std::string::npos) << o.err;
}

TEST_F(CliOnPty, ComNameThroughThePortMapOfAFolder)
{
    const korvel::test::TempDir dir;
    const fs::path folder = dir.path;
    // A number far above any machine's own ttyS ports, should the map not be read.
    std::ofstream(folder / "ports.kvl", std::ios::binary) << "com4000=" << pty.slavePath() << "\r\n";
    {
        CliRun cli({"dle", "--folder", folder.string(), "--port", "com4000"});
        EXPECT_EQ(pty.read(1, kWaitMs), "\x10");
        ASSERT_TRUE(pty.write("\x72"));
        const Outcome o = cli.finish();
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "0x72\n");
    }
}

TEST_F(CliOnPty, StatusItemAndWholeAnswer)
{
    // One answer serves both runs below, which differ in how much of it they print.
    const std::string answer =
        "\x1BP1#X1;2;3;4;5;6;09;05;01;23.00/8.00/5.00/0.00/0.00/100.00/101.00/12;1.00/2.00/3.00/4.00/5.00/"
        "6.00/7.00/ABC12345678\x1B\\";
    {
        CliRun cli({"status", "--port", pty.slavePath(), "23", "6"});
        // The first argument selects the request: 23 goes out as "23#s" and 0 as "0#s". Neither
        // carries a check byte before the terminator, unlike the frame made by send.
        EXPECT_EQ(pty.readUntil("\x1B\\", kWaitMs), "\x1BP23#s\x1B\\");
        ASSERT_TRUE(pty.write(answer));
        const Outcome o = cli.finish();
        EXPECT_EQ(o.status, 0) << o.err;
        // Seven values become seven items: the first five pass unchanged, 100.00 is shown as "zw"
        // and 101.00 as "-1".
        EXPECT_EQ(o.out, "23.00;8.00;5.00;0.00;0.00;zw;-1;\n");
    }
    {
        CliRun cli({"status", "--port", pty.slavePath(), "0", "-1"});
        EXPECT_EQ(pty.readUntil("\x1B\\", kWaitMs), "\x1BP0#s\x1B\\");
        ASSERT_TRUE(pty.write(answer));
        const Outcome o = cli.finish();
        EXPECT_EQ(o.status, 0) << o.err;
        // Selector -1 prints the raw answer with control bytes as [xHH]. The escape takes 5
        // characters and "P1#X1;2;3;4" another 11, hence 16.
        EXPECT_EQ(o.out.substr(0, 16), "[x1B]P1#X1;2;3;4");
    }
}

TEST_F(CliOnPty, SendPrintsTheAnswerAndSilenceIsNoAnswer)
{
    {
        CliRun cli({"send", "--port", pty.slavePath(), "--timeout", "300", "0#s"});
        // The typed text is "0#s"; send adds the framing and the check byte 9F itself.
        EXPECT_EQ(pty.readUntil("\x1B\\", kWaitMs), "\x1BP0#s9F\x1B\\");
        ASSERT_TRUE(pty.write("\x1BP1#E0\x1B\\"));
        const Outcome o = cli.finish();
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "[x1B]P1#E0[x1B]\\\n");
    }
    {
        CliRun cli({"clock", "--port", pty.slavePath()});
        // The request is read but left unanswered, which proves that the port opened and that the
        // failure below comes from silence alone.
        EXPECT_EQ(pty.readUntil("\x1B\\", kWaitMs), "\x1BP0#c\x1B\\");
        const Outcome o = cli.finish();
        // Silence shares status 1 with a port that does not open; the message tells them apart.
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("brak odpowiedzi"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

} // namespace
