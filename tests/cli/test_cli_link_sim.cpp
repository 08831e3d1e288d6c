// korvel-cli against the virtual printer (korvel-sim) on a pseudo-terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(KORVEL_BINARY_DIR) + "/tools/cli/korvel-cli";
const std::string kSim = std::string(KORVEL_BINARY_DIR) + "/sim/korvel-sim";

std::string firstLine(const fs::path& p)
{
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return in ? line : std::string();
}

// Runs korvel-cli to its end; standard output only.
std::pair<int, std::string> cli(const std::vector<std::string>& args, const fs::path& out)
{
    std::vector<std::string> all{kCli};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, kCli.c_str(), &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

class CliOnSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kSim))
            GTEST_SKIP() << "korvel-sim is not built";
        char pattern[] = "/tmp/korvel-cli-sim-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        std::vector<std::string> all{kSim, "--model", "qx7", "--wariant", "4", "--fiskalna"};
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (m_dir / "sim").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        ASSERT_EQ(posix_spawn(&m_sim, kSim.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_device.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            m_device = firstLine(m_dir / "sim");
        }
        ASSERT_FALSE(m_device.empty()) << "korvel-sim printed no device path";
    }
    void TearDown() override
    {
        if (m_sim > 0) {
            kill(m_sim, SIGTERM);
            waitpid(m_sim, nullptr, 0);
        }
        std::error_code ec;
        if (!m_dir.empty())
            fs::remove_all(m_dir, ec);
    }
    std::pair<int, std::string> run(std::vector<std::string> args)
    {
        args.insert(args.begin() + 1, {"--port", m_device});
        return cli(args, m_dir / "out");
    }

    pid_t m_sim = -1;
    fs::path m_dir;
    std::string m_device;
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

} // namespace
