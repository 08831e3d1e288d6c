// korvel-cli service subcommands: the frames of --dry-run, the refusals
// (exit 3), usage errors, and the same operations against korvel-sim on a
// pseudo-terminal.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Frames.h"
#include "Processes.h"

namespace {

using korvel::test::ProcessResult;

// The "[xHH]" form of a frame (ESC P, payload, checksum over the payload,
// ESC \) as a line.
std::string frame(const std::string& payload)
{
    // Each frame is a line of its own, so the output of a command with several frames is these
    // strings joined.
    return korvel::test::escapedFrameOf(payload) + "\n";
}

ProcessResult run(const std::vector<std::string>& args)
{
    return korvel::test::runCli(args);
}

} // namespace

TEST(CliService, DryRunPrintsTheFrames)
{
    // One run of the program: its arguments and the whole of its standard output, compared
    // exactly.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Centring agrees with 40 columns, or 20 in bold: "ul. Długa 5" has 11 letters, (40-11)/2
    // gives 14 spaces; FIRMA has 5, (20-5)/2 gives 7, placed after the byte that turns bold on.
    // Empty header lines become one space, and the lone "x" at the end leaves no line. The default
    // VAT form lists a kind for each of the seven rates (2 for zw, 1 for nak) and sends their
    // values as 0.00; variant 3 puts 100 and 101 in place of the value. The clock drops leading
    // zeros, the report dates keep them.
    const Case cases[] = {
        {{"header", "--dry-run", "--bold", "1", "--center", "1,2", "FIRMA", "ul. Długa 5"},
         frame("0$f\x0E" + std::string(7, ' ') + "FIRMA\x14\r" + std::string(14, ' ') +
               "ul. D\x92uga 5\r\xFF")},
        {{"header", "--dry-run", "", "", "AB", "x"}, frame("0$f \r \rAB\r\xFF")},
        {{"vat", "--dry-run", "23", "8", "5", "0", "zw", "nak", "nak"},
         frame("7;0;0;0;0;2;1;1$p23.00/8.00/5.00/0.00/0.00/0.00/0.00/")},
        {{"vat", "--dry-run", "--variant", "3", "23,5", "8", "5", "0", "ZW", "NAK", "nak"},
         frame("7$p23.50/8.00/5.00/0.00/100/101/101/")},
        {{"clock", "--set", "2024-05-17 14:30", "--dry-run"}, frame("24;5;17;14;30;0$c")},
        {{"report", "periodic", "2024-05-01", "2024-05-31", "--dry-run"}, frame("24;05;01;24;05;31;0#o")},
        {{"report", "periodic", "2024-05-01", "2024-05-01", "--dry-run"}, frame("24;05;01;24;05;01;0#o")},
        {{"receipt-test", "--dry-run"},
         frame("0$h") + frame("1$lTowar testowy 1gr\r1\rA/0.01/0.01/") +
             frame("1;0;3;0$e666\rStopka 1\rStopka 2\rStopka 3\r0.01/0.01/")},
    };
    for (const Case& c : cases) {
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[0] << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[0];
    }
    // The computer's clock: today's date.
    const ProcessResult daily = run({"report", "daily", "--dry-run"});
    // The date depends on the day of the run, so the pattern fixes the shape alone: two digits for
    // each part, then the checksum.
    EXPECT_EQ(daily.status, 0) << daily.err;
    EXPECT_TRUE(
        std::regex_match(daily.out, std::regex(R"(\[x1B\]P1;\d\d;\d\d;\d\d#r[0-9A-F]{2}\[x1B\]\\\n)")))
        << daily.out;
    // The parts are \d+ here because this frame carries no leading zeros: May is 5, not 05.
    const ProcessResult system = run({"clock", "--set-system", "--dry-run"});
    EXPECT_EQ(system.status, 0) << system.err;
    EXPECT_TRUE(std::regex_match(system.out,
                                 std::regex(R"(\[x1B\]P\d+;\d+;\d+;\d+;\d+;\d+\$c[0-9A-F]{2}\[x1B\]\\\n)")))
        << system.out;
}

TEST(CliService, RefusalsExitThreeWithTheMessage)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // With two exempt rates, C and E, the message names the second one. The rate "." is refused as
    // well, so a separator without digits is not read as zero.
    const Case cases[] = {
        {{"header", "--dry-run", "x"}, "Sprawdź nagłówek w linii numer: 1\n"},
        {{"header", "--dry-run", "FIRMA", std::string(50, 'x')}, "Sprawdź nagłówek w linii numer: 2\n"},
        {{"vat", "--dry-run", "23", "8", "zw", "0", "zw", "nak", "nak"}, "Błąd wystąpił w stawce E."},
        {{"vat", "--dry-run", "23", "8", "5", "0", ".", "nak", "nak"}, "Błąd wystąpił w stawce E."},
        {{"clock", "--dry-run", "--set", "2024-13-01 10:00"}, "Nieprawidłowa data lub godzina"},
        {{"report", "--dry-run", "periodic", "2024-05-31", "2024-05-01"},
         "Druga data jest wcześniejsza od pierwszej."},
        // Without --dry-run too: the check comes before the port.
        {{"header", "--port", "/tmp/korvel-cli-test-no-such-device", ""}, "Sprawdź nagłówek"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = run(c.args);
        // Exit 3 stands for input that was understood but refused, apart from 2 for usage and 1
        // for a port that does not open. Standard output stays empty, so a script gets no frame
        // from a refused command.
        EXPECT_EQ(r.status, 3) << c.args[0] << " " << r.err;
        EXPECT_EQ(r.out, "") << c.args[0];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(CliService, UsageErrorsAndHelp)
{
    // The rows carry --dry-run, apart from the last, so that a missing port cannot be what makes
    // them fail. An empty --set is a usage error (2), while a date with month 13 is a refusal (3).
    const std::vector<std::vector<std::string>> usage = {
        {"header", "--dry-run"},
        {"header", "--dry-run", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
        {"header", "--dry-run", "--bold", "9", "FIRMA"},
        {"header", "--dry-run", "--center", "1,,2", "FIRMA"},
        {"vat", "--dry-run", "23", "8"},
        {"vat", "--dry-run", "--variant", "x", "23", "8", "5", "0", "zw", "nak", "nak"},
        {"clock", "--set-system", "--set", "2024-05-17 14:30", "--dry-run"},
        {"clock", "--set", "", "--dry-run"},
        {"report", "--dry-run"},
        {"report", "weekly", "--dry-run"},
        {"report", "periodic", "2024-05-01", "--dry-run"},
        {"receipt-test", "--dry-run", "extra"},
        {"receipt-test"}, // no --port
    };
    for (const auto& args : usage)
        EXPECT_EQ(run(args).status, 2) << args[0] << " " << args.back();

    const ProcessResult help = run({"--help"});
    // The two spaces before and the one after the name match a row of the command list, not a
    // mention of the word in running text.
    for (const char* name : {"header", "vat", "report", "receipt-test", "clock"})
        EXPECT_NE(help.out.find(std::string("  ") + name + " "), std::string::npos) << name;
    EXPECT_NE(help.out.find("--set-system"), std::string::npos);
    EXPECT_NE(help.out.find("--dry-run"), std::string::npos);
}

TEST(CliService, PortThatDoesNotOpen)
{
    // The command itself is valid and has nothing to refuse, so it gets as far as opening the port
    // and exits 1.
    const ProcessResult r = run({"receipt-test", "--port", "/tmp/korvel-cli-test-no-such-device"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

// Runs the commands for real against one simulated printer per test, whose paper roll is the
// evidence of what was carried out.
class CliServiceOnSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(korvel::test::simProgram()))
            GTEST_SKIP() << "korvel-sim is not built";
        // Set before the simulator starts, because the path is one of its arguments.
        m_roll = m_dir.path / "rolka.txt";
        m_sim = std::make_unique<korvel::test::SimProcess>(
            std::vector<std::string>{"--model", "strada", "--rolka", m_roll.string()});
        ASSERT_TRUE(m_sim->running()) << "korvel-sim printed no device path";
    }
    // The options go in right behind the subcommand, so args must hold at least that one element.
    ProcessResult onSim(std::vector<std::string> args)
    {
        args.insert(args.begin() + 1, {"--port", m_sim->device(), "--no-history"});
        return run(args);
    }
    std::string roll() { return korvel::test::readFile(m_roll); }

    korvel::test::TempDir m_dir;
    std::filesystem::path m_roll;
    // Declared last and so destroyed first, before the folder that holds its roll.
    std::unique_ptr<korvel::test::SimProcess> m_sim;
};

TEST_F(CliServiceOnSim, ServiceWorkOnThePrinter)
{
    // Comes first because the daily report is refused while the printer's clock shows another day
    // than the computer's.
    EXPECT_EQ(onSim({"clock", "--set-system"}).status, 0);
    const ProcessResult daily = onSim({"report", "daily"});
    EXPECT_EQ(daily.status, 0) << daily.err;
    EXPECT_EQ(onSim({"header", "--bold", "1", "--center", "1,2", "SKLEP TESTOWY", "ul. Długa 5"}).status, 0);
    const ProcessResult vat = onSim({"vat", "22", "7", "5", "0", "zw", "nak", "nak"});
    EXPECT_EQ(vat.status, 0) << vat.err;
    // The request to confirm at the printer goes to standard error, so standard output stays free
    // for results.
    EXPECT_NE(vat.err.find("Potwierdź na drukarce."), std::string::npos);
    EXPECT_EQ(onSim({"receipt-test"}).status, 0);
    EXPECT_EQ(onSim({"report", "periodic", "2000-01-01", "2000-01-31"}).status, 0);
    // The simulator is stopped before the roll is read, so nothing can be added to the paper while
    // it is checked.
    m_sim->stop();
    const std::string paper = roll();
    for (const char* text : {"RAPORT DOBOWY", "SKLEP TESTOWY", "ul. Długa 5", "ZMIANA STAWEK PTU", "22.00%",
                             "Towar testowy 1gr", "Stopka 3"})
        EXPECT_NE(paper.find(text), std::string::npos) << text << "\n" << paper;
}

TEST_F(CliServiceOnSim, DailyReportRefusedWhenThePrinterClockIsOnAnotherDay)
{
    // The printer accepts a date far in the past; it is the report that compares the days. The
    // refusal then exits 3, like the checks made without a printer.
    EXPECT_EQ(onSim({"clock", "--set", "2001-02-03 10:00"}).status, 0);
    const ProcessResult r = onSim({"report", "daily"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("Data systemowa różna od daty w drukarce."), std::string::npos) << r.err;
}
