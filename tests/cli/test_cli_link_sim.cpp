// korvel-cli against the virtual printer (korvel-sim) on a pseudo-terminal.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "Processes.h"

namespace {

class CliOnSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(korvel::test::simProgram()))
            GTEST_SKIP() << "korvel-sim is not built";
        m_sim = std::make_unique<korvel::test::SimProcess>(
            std::vector<std::string>{"--model", "qx7", "--wariant", "4", "--fiskalna"});
        ASSERT_TRUE(m_sim->running()) << "korvel-sim printed no device path";
    }
    // Runs korvel-cli against the printer: exit code and standard output.
    std::pair<int, std::string> run(std::vector<std::string> args)
    {
        args.insert(args.begin() + 1, {"--port", m_sim->device()});
        const korvel::test::ProcessResult r = korvel::test::runCli(args);
        return {r.status, r.out};
    }

    std::unique_ptr<korvel::test::SimProcess> m_sim;
};

TEST_F(CliOnSim, ReadsThePrinter)
{
    const auto type = run({"identify", "1"});
    EXPECT_EQ(type.first, 0);
    EXPECT_NE(type.second.find("QX-7"), std::string::npos) << type.second;

    const auto mode = run({"status", "0", "1"});
    EXPECT_EQ(mode.first, 0);
    EXPECT_EQ(mode.second, "1\n") << "fiscal mode";

    const auto clock = run({"clock"});
    EXPECT_EQ(clock.first, 0);
    EXPECT_TRUE(std::regex_match(clock.second, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d\n)"))) << clock.second;

    const auto enq = run({"enq"});
    EXPECT_EQ(enq.first, 0);
    EXPECT_TRUE(std::regex_match(enq.second, std::regex("0x[0-9A-F]{2}\n"))) << enq.second;

    // At another speed the printer stays silent.
    const auto wrongSpeed = run({"enq", "--speed", "19200"});
    EXPECT_EQ(wrongSpeed.first, 1);
}

// The printer hangs up halfway through its first answer of two bytes or
// more: every command that was in that exchange fails and says so, instead
// of printing what it made of half an answer.
class CliOnLostLine : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CliOnLostLine, ExitsOneAndSaysTheConnectionWasBroken)
{
    if (!std::filesystem::exists(korvel::test::simProgram()))
        GTEST_SKIP() << "korvel-sim is not built";
    korvel::test::SimProcess sim({"--usterka", "rozlaczenie"});
    ASSERT_TRUE(sim.running());
    std::vector<std::string> args = GetParam();
    args.insert(args.begin() + 1, {"--port", sim.device()});
    const korvel::test::ProcessResult r = korvel::test::runCli(args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("połączenie z drukarką zostało przerwane"), std::string::npos) << r.err;
    if (args[0] != "read") {
        EXPECT_EQ(r.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliOnLostLine,
    ::testing::Values(std::vector<std::string>{"clock"}, std::vector<std::string>{"status"},
                      std::vector<std::string>{"status", "0", "1"}, std::vector<std::string>{"identify"},
                      std::vector<std::string>{"identify", "1"}, std::vector<std::string>{"read"}),
    [](const ::testing::TestParamInfo<std::vector<std::string>>& row) {
        std::string name;
        for (const std::string& part : row.param)
            name += part;
        return name;
    });

} // namespace
