// korvel-cli ports, find and read against korvel-sim registered in a
// temporary program folder's ports.kvl. Discovery reads an empty sysfs tree,
// so the machine's own serial devices are never listed or opened.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(KORVEL_BINARY_DIR) + "/tools/cli/korvel-cli";
const std::string kSim = std::string(KORVEL_BINARY_DIR) + "/sim/korvel-sim";

std::vector<std::string> lines(const fs::path& p)
{
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

pid_t spawn(const std::string& program, std::vector<std::string> args, const fs::path& out)
{
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

class CliPortsOnSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(kSim))
            GTEST_SKIP() << "korvel-sim is not built";
        char pattern[] = "/tmp/korvel-cli-ports-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        fs::create_directories(m_dir / "sys");
    }
    void TearDown() override
    {
        stopSims();
        std::error_code ec;
        if (!m_dir.empty())
            fs::remove_all(m_dir, ec);
    }
    // Starts a virtual printer registered as com<number>; true when it is up.
    bool startSim(int number, std::vector<std::string> extra)
    {
        std::vector<std::string> args{"--folder", m_dir.string(), "--com", std::to_string(number)};
        args.insert(args.end(), extra.begin(), extra.end());
        const fs::path out = m_dir / ("sim" + std::to_string(number) + ".out");
        const pid_t pid = spawn(kSim, args, out);
        if (pid <= 0)
            return false;
        m_sims.push_back(pid);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (lines(out).size() >= 2)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void stopSims()
    {
        for (const pid_t pid : m_sims) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        m_sims.clear();
    }
    pid_t startCli(std::vector<std::string> args, const std::string& tag)
    {
        args.insert(args.end(), {"--folder", m_dir.string()});
        return spawn(kCli, args, m_dir / (tag + ".out"));
    }
    std::pair<int, std::vector<std::string>> finish(pid_t pid, const std::string& tag)
    {
        int status = -1;
        if (pid > 0)
            waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, lines(m_dir / (tag + ".out"))};
    }
    std::pair<int, std::vector<std::string>> cli(std::vector<std::string> args)
    {
        return finish(startCli(std::move(args), "cli"), "cli");
    }

    fs::path m_dir;
    std::vector<pid_t> m_sims;
};

TEST_F(CliPortsOnSim, FindsANamedPortAtEachSpeed)
{
    // Three printers, one per speed, searched at the same time.
    const std::vector<std::pair<int, std::string>> printers{{5, "9600"}, {6, "19200"}, {7, "38400"}};
    for (const auto& [number, speed] : printers) {
        ASSERT_TRUE(startSim(number, {"--predkosc", speed, "--bez-usb"})) << speed;
    }
    std::vector<pid_t> searches;
    for (const auto& [number, speed] : printers) {
        searches.push_back(
            startCli({"find", "--port", "com" + std::to_string(number), "--sysfs", (m_dir / "sys").string()},
                     "find" + speed));
    }
    for (std::size_t i = 0; i < printers.size(); ++i) {
        const auto& [number, speed] = printers[i];
        const auto [rc, out] = finish(searches[i], "find" + speed);
        EXPECT_EQ(rc, 0) << speed;
        EXPECT_EQ(out, (std::vector<std::string>{"wynik: 1 (drukarka fiskalna)",
                                                 "port: com" + std::to_string(number), "prędkość: " + speed}))
            << speed;
    }
}

TEST_F(CliPortsOnSim, FindsTheFamilysUsbInterfaceWithoutAPort)
{
    ASSERT_TRUE(startSim(6, {"--model", "kaptor"}));
    const std::string sys = (m_dir / "sys").string();

    const auto [rc, out] = cli({"find", "--sysfs", sys});
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out,
              (std::vector<std::string>{"wynik: 1 (drukarka fiskalna)", "port: com6", "prędkość: 9600"}));

    const auto report = cli({"ports", "--sysfs", sys});
    EXPECT_EQ(report.first, 0);
    ASSERT_GE(report.second.size(), 11u);
    EXPECT_EQ(report.second[0], "com6\r");
    EXPECT_EQ(report.second[7], "Nazwa urzadzenia:   KORVEL KAPTOR USB\r");
    EXPECT_EQ(report.second[8], "Kod urzadzenia:     1\r");
    EXPECT_EQ(report.second[9], "Vendor odczytany:   0xF15C\r");

    const auto read = cli({"read", "--port", "com6", "--speed", "9600"});
    EXPECT_EQ(read.first, 0);
    ASSERT_EQ(read.second.size(), 12u);
    EXPECT_EQ(read.second[0], "ETypDrukarki=KORVEL KAPTOR");
    EXPECT_EQ(read.second[2], "EFiskalny=Tryb szkoleniowy.");
    EXPECT_EQ(read.second[10], "ENumerPF=KRV00012345");
}

TEST_F(CliPortsOnSim, NothingToFind)
{
    const auto [rc, out] = cli({"find", "--sysfs", (m_dir / "sys").string()});
    EXPECT_EQ(rc, 1);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], "wynik: -1 (port nie otworzył się lub nic nie odpowiedziało)");
    EXPECT_EQ(cli({"read"}).first, 2); // --port is required
}

TEST_F(CliPortsOnSim, AllListsRememberedAdaptersToo)
{
    {
        std::ofstream map(m_dir / "ports.kvl", std::ios::binary);
        map << "com8.id=usb:vid=f15c,pid=0101,serial=X1,if=00\r\ncom8.desc=KORVEL KAPTOR USB\r\n";
    }
    const std::string sys = (m_dir / "sys").string();
    const auto present = cli({"ports", "--sysfs", sys});
    EXPECT_EQ(present.first, 0);
    EXPECT_TRUE(present.second.empty());

    const auto all = cli({"ports", "--all", "--sysfs", sys});
    EXPECT_EQ(all.first, 0);
    ASSERT_GE(all.second.size(), 11u);
    EXPECT_EQ(all.second[0], "com8\r");
    EXPECT_EQ(all.second[1], "HardwareId:         USB\\VID_F15C&PID_0101\r");
    EXPECT_EQ(all.second[8], "Kod urzadzenia:     1\r");
}

} // namespace
