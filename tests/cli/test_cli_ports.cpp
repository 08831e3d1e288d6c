// korvel-cli ports, find and read against korvel-sim registered in a
// temporary program folder's ports.kvl. Discovery reads an empty sysfs tree,
// so the machine's own serial devices are never listed or opened.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Processes.h"

namespace {

namespace fs = std::filesystem;
using korvel::test::ChildProcess;
using korvel::test::SimProcess;

// Splits on LF; a closing newline adds no empty element, so "a\nb\n" gives two strings and empty
// text gives none, which is how a test can check for no output at all.
std::vector<std::string> lines(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The printers and the program share m_dir through --folder: a printer started with --com is
// registered there, and korvel-cli looks com names up in the same place. Leaving --folder out on
// either side would break that link.
class CliPortsOnSim : public ::testing::Test {
protected:
    // A skip here also keeps the test body from running, so the tests can use startSim without
    // checking for korvel-sim again.
    void SetUp() override
    {
        if (!fs::exists(korvel::test::simProgram()))
            GTEST_SKIP() << "korvel-sim is not built";
        fs::create_directories(m_dir.path / "sys");
    }
    // Starts a virtual printer registered as com<number>; true when it is up.
    bool startSim(int number, std::vector<std::string> extra)
    {
        std::vector<std::string> args{"--folder", m_dir.path.string(), "--com", std::to_string(number)};
        args.insert(args.end(), extra.begin(), extra.end());
        // The process is kept even when it did not come up, so m_sims.back() is the latest one
        // started whatever the return value.
        m_sims.push_back(std::make_unique<SimProcess>(args));
        return m_sims.back()->running();
    }
    // Returns without waiting, so several searches can overlap; finish() collects the result. The
    // subcommand must stay first after the program path, so --folder goes to the end.
    std::unique_ptr<ChildProcess> startCli(std::vector<std::string> args)
    {
        args.insert(args.begin(), korvel::test::cliProgram());
        args.insert(args.end(), {"--folder", m_dir.path.string()});
        return std::make_unique<ChildProcess>(args);
    }
    static std::pair<int, std::vector<std::string>> finish(ChildProcess& cli)
    {
        const korvel::test::ProcessResult r = cli.finish(60000);
        return {r.status, lines(r.out)};
    }
    std::pair<int, std::vector<std::string>> cli(std::vector<std::string> args)
    {
        // The temporary process object lives until the end of the full expression, so the
        // reference finish() works on stays valid.
        return finish(*startCli(std::move(args)));
    }

    korvel::test::TempDir m_dir;
    // Declared after m_dir and so destroyed before it: the printers go first, then the folder they
    // were started with.
    std::vector<std::unique_ptr<SimProcess>> m_sims;
};

TEST_F(CliPortsOnSim, FindsANamedPortAtEachSpeed)
{
    // Three printers, one per speed, searched at the same time.
    const std::vector<std::pair<int, std::string>> printers{{5, "9600"}, {6, "19200"}, {7, "38400"}};
    for (const auto& [number, speed] : printers) {
        ASSERT_TRUE(startSim(number, {"--predkosc", speed, "--bez-usb"})) << speed;
    }
    // Starting and collecting are separate loops on purpose: calling cli() here would run one
    // search after another and no longer test searches that overlap.
    std::vector<std::unique_ptr<ChildProcess>> searches;
    for (const auto& [number, speed] : printers) {
        searches.push_back(startCli(
            {"find", "--port", "com" + std::to_string(number), "--sysfs", (m_dir.path / "sys").string()}));
    }
    for (std::size_t i = 0; i < printers.size(); ++i) {
        const auto& [number, speed] = printers[i];
        // Waits in the order of starting, so searches[i] belongs to printers[i] whichever search
        // ended first.
        const auto [rc, out] = finish(*searches[i]);
        EXPECT_EQ(rc, 0) << speed;
        EXPECT_EQ(out, (std::vector<std::string>{"wynik: 1 (drukarka fiskalna)",
                                                 "port: com" + std::to_string(number), "prędkość: " + speed}))
            << speed;
    }
}

TEST_F(CliPortsOnSim, FindsTheFamilysUsbInterfaceWithoutAPort)
{
    // Started without --bez-usb, unlike the printers of the other find tests, because the search
    // below names no port and has to come upon the printer by its USB interface.
    ASSERT_TRUE(startSim(6, {"--model", "kaptor"}));
    const std::string sys = (m_dir.path / "sys").string();

    const auto [rc, out] = cli({"find", "--sysfs", sys});
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out,
              (std::vector<std::string>{"wynik: 1 (drukarka fiskalna)", "port: com6", "prędkość: 9600"}));

    const auto report = cli({"ports", "--sysfs", sys});
    EXPECT_EQ(report.first, 0);
    // Stops the test before the fixed indices below could run past the end of a shorter report.
    ASSERT_GE(report.second.size(), 11u);
    EXPECT_EQ(report.second[0], "com6");
    EXPECT_EQ(report.second[7], "Nazwa urzadzenia:   KORVEL KAPTOR USB");
    EXPECT_EQ(report.second[8], "Kod urzadzenia:     1");
    EXPECT_EQ(report.second[9], "Vendor odczytany:   0xF15C");

    const auto read = cli({"read", "--port", "com6", "--speed", "9600"});
    EXPECT_EQ(read.first, 0);
    ASSERT_EQ(read.second.size(), 12u);
    EXPECT_EQ(read.second[0], "ETypDrukarki=KORVEL KAPTOR");
    // The printer was started without --fiskalna, so its readout shows the training mode.
    EXPECT_EQ(read.second[2], "EFiskalny=Tryb szkoleniowy.");
    EXPECT_EQ(read.second[10], "ENumerPF=KRV00012345");
}

TEST_F(CliPortsOnSim, NothingToFind)
{
    // Neither a port nor a speed that was not found.
    const auto [rc, out] = cli({"find", "--sysfs", (m_dir.path / "sys").string()});
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(out, (std::vector<std::string>{"wynik: -1 (port nie otworzył się lub nic nie odpowiedziało)",
                                             "nie znaleziono drukarki"}));
    const auto named =
        cli({"find", "--port", "com250", "--speed", "19200", "--sysfs", (m_dir.path / "sys").string()});
    // Searching in vain exits 1, while a command line that lacks a required option exits 2, as the
    // last check shows.
    EXPECT_EQ(named.first, 1);
    EXPECT_EQ(named.second.back(), "nie znaleziono drukarki");
    EXPECT_EQ(cli({"read"}).first, 2); // --port is required
}

TEST_F(CliPortsOnSim, FindShowsADevicePathAsThePath)
{
    ASSERT_TRUE(startSim(5, {"--predkosc", "19200", "--bez-usb"}));
    // The same printer is also registered as com5, so the test tells apart an answer that repeats
    // the path it was given and one that turns it back into the com name.
    const std::string device = m_sims.back()->device();
    const auto [rc, out] = cli({"find", "--port", device, "--sysfs", (m_dir.path / "sys").string()});
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, (std::vector<std::string>{"wynik: 1 (drukarka fiskalna)", "port: " + device,
                                             "prędkość: 19200"}));
}

TEST_F(CliPortsOnSim, HelpNamesTheSysfsOption)
{
    for (const char* command : {"ports", "find"}) {
        const auto [rc, out] = cli({command, "--help"});
        EXPECT_EQ(rc, 0) << command;
        ASSERT_FALSE(out.empty()) << command;
        EXPECT_NE(out[0].find("--sysfs"), std::string::npos) << out[0];
    }
}

TEST_F(CliPortsOnSim, AllListsRememberedAdaptersToo)
{
    {
        // The inner block closes the stream, so the file is complete before korvel-cli reads it.
        // Binary mode keeps the CR LF as written.
        std::ofstream map(m_dir.path / "ports.kvl", std::ios::binary);
        map << "com8.id=usb:vid=f15c,pid=0101,serial=X1,if=00\r\ncom8.desc=KORVEL KAPTOR USB\r\n";
    }
    const std::string sys = (m_dir.path / "sys").string();
    const auto present = cli({"ports", "--sysfs", sys});
    EXPECT_EQ(present.first, 0);
    // No printer was started and sysfs is empty, so com8 is known from ports.kvl alone and a plain
    // listing prints nothing.
    EXPECT_TRUE(present.second.empty());

    const auto all = cli({"ports", "--all", "--sysfs", sys});
    EXPECT_EQ(all.first, 0);
    ASSERT_GE(all.second.size(), 11u);
    EXPECT_EQ(all.second[0], "com8");
    // Built from the stored id: vid=f15c and pid=0101 become VID_F15C and PID_0101, with the hex
    // digits in upper case.
    EXPECT_EQ(all.second[1], "HardwareId:         USB\\VID_F15C&PID_0101");
    EXPECT_EQ(all.second[8], "Kod urzadzenia:     1");
}

} // namespace
