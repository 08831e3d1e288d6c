// korvel-cli compile and sendfile: sources into .bin files, and .bin files
// sent to the virtual printer (korvel-sim) on a pseudo-terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(KORVEL_BINARY_DIR) + "/tools/cli/korvel-cli";
const std::string kSim = std::string(KORVEL_BINARY_DIR) + "/sim/korvel-sim";

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

pid_t spawn(const std::string& program, std::vector<std::string> args, const fs::path& out,
            const fs::path& err)
{
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

class CliSequences : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/korvel-cli-seq-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        if (m_sim > 0) {
            kill(m_sim, SIGTERM);
            waitpid(m_sim, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    CliRun cli(const std::vector<std::string>& args)
    {
        CliRun r;
        const pid_t pid = spawn(kCli, args, m_dir / "stdout", m_dir / "stderr");
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            r.status = WEXITSTATUS(status);
        r.out = readFile(m_dir / "stdout");
        r.err = readFile(m_dir / "stderr");
        return r;
    }
    // Starts korvel-sim writing its paper roll; empty when it is not built.
    std::string startSim()
    {
        if (!fs::exists(kSim))
            return {};
        m_sim = spawn(kSim, {"--model", "qx7", "--rolka", (m_dir / "roll.txt").string()}, m_dir / "sim.out",
                      m_dir / "sim.err");
        if (m_sim <= 0)
            return {};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = readFile(m_dir / "sim.out");
            const auto eol = text.find('\n');
            if (eol != std::string::npos)
                return text.substr(0, eol);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }
    std::string path(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
    pid_t m_sim = -1;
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
    writeFile(path("frame.txt"), "seq = \\E P \\<check_start>0#s\\<check_insert> \\E\\\\ \\<end>\r\n");
    const CliRun ok = cli({"compile", path("frame.txt")});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "1: Koniec przetwarzania. Brak błędów.\n");
    EXPECT_EQ(readFile(path("frame.bin")), "\x1B"
                                           "P0#s9F\x1B\\"); // beside the source, .bin

    writeFile(path("other.bin"), "old");
    writeFile(path("bad.txt"), "seq = 'A' \\q\r\n");
    const CliRun bad = cli({"compile", path("bad.txt"), "-o", path("other.bin")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out,
              "0: Nierozpoznany znak lub sekwencja.\n1: Brak znacznika końca.\n1: Wykryto: 2 błędów.\n");
    EXPECT_EQ(readFile(path("other.bin")), "old");
    EXPECT_FALSE(fs::exists(path("bad.bin")));

    writeFile(path("empty.txt"), "tylko opis\r\n");
    const CliRun empty = cli({"compile", path("empty.txt")});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, "1: Input file is empty.\n1: Wykryto: 1 błędów.\n");
    EXPECT_FALSE(fs::exists(path("empty.bin")));
}

TEST_F(CliSequences, CompileRefusesWhatItCannotDo)
{
    EXPECT_EQ(cli({"compile"}).status, 2);
    EXPECT_EQ(cli({"compile", "a.txt", "b.txt"}).status, 2);
    const CliRun missing = cli({"compile", path("missing.txt")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nie można odczytać"), std::string::npos) << missing.err;

    writeFile(path("ok.txt"), "seq='A'\\<end>");
    const CliRun unwritable = cli({"compile", path("ok.txt"), "-o", path("no/such/folder/ok.bin")});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("nie można zapisać"), std::string::npos) << unwritable.err;
}

TEST_F(CliSequences, SendfileRefusesWithoutPortOrFile)
{
    writeFile(path("x.bin"), "\x1B"
                             "P0#s9F\x1B\\");
    EXPECT_EQ(cli({"sendfile", path("x.bin")}).status, 2); // no --port
    EXPECT_EQ(cli({"sendfile", path("missing.bin"), "--port", "com3"}).status, 1);
}

TEST_F(CliSequences, CompiledReceiptPrintsOnTheVirtualPrinter)
{
    const std::string device = startSim();
    if (device.empty())
        GTEST_SKIP() << "korvel-sim is not built or did not start";
    writeFile(path("receipt.txt"), kReceipt);
    const CliRun compiled = cli({"compile", path("receipt.txt"), "-o", path("receipt.bin")});
    ASSERT_EQ(compiled.status, 0) << compiled.out << compiled.err;
    ASSERT_EQ(compiled.out, "6: Koniec przetwarzania. Brak błędów.\n");
    // The name literal travels in Mazovia: ł 0x92, ż 0xA7.
    EXPECT_NE(readFile(path("receipt.bin")).find("Bu\x92ka \xA7ytnia"), std::string::npos);

    const CliRun sent = cli({"sendfile", path("receipt.bin"), "--port", device});
    EXPECT_EQ(sent.status, 0) << sent.out << sent.err;

    const std::string roll = readFile(path("roll.txt"));
    EXPECT_NE(roll.find("PARAGON"), std::string::npos) << roll;
    EXPECT_NE(roll.find("Bułka żytnia"), std::string::npos) << roll;
    EXPECT_NE(roll.find("SUMA PLN"), std::string::npos) << roll;
    EXPECT_NE(roll.find("Dziękujemy"), std::string::npos) << roll;
    EXPECT_NE(roll.find("#K01"), std::string::npos) << roll;
}

TEST_F(CliSequences, RejectedFrameMakesSendfileFail)
{
    const std::string device = startSim();
    if (device.empty())
        GTEST_SKIP() << "korvel-sim is not built or did not start";
    // A hand-written checksum that does not match the payload.
    writeFile(path("wrong.txt"),
              "seq = \\E P 1$h 00 \\E\\\\ \\E P \\<check_start>0#s\\<check_insert>\\E\\\\ \\<end>\r\n");
    ASSERT_EQ(cli({"compile", path("wrong.txt")}).status, 0);
    const CliRun sent = cli({"sendfile", path("wrong.bin"), "--port", device});
    EXPECT_EQ(sent.status, 1) << sent.out << sent.err;
    EXPECT_EQ(readFile(path("roll.txt")).find("PARAGON"), std::string::npos);
}

} // namespace
