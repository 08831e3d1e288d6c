/*
 * Checks how the settings record is read from and written to config.kvl, and which folder's copy
 * is used. Most tests put raw bytes into a file in a temporary folder, load it into a ConfigType
 * and look at single fields; others save a record and look at the bytes on disk. The file is
 * CP1250 text with one key=value line for each row of the settings table, while the record in
 * memory holds UTF-8. The last tests point the program folder and the per-user folder into the
 * temporary folder and ask for the read and write paths.
 */
#include "TempDir.h"
#include "shell/Config.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Seams.h"
#include "platform/ProgramFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Gives each test its own folder and the path of a config.kvl in it, which does not exist until
// the test writes it.
class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With an empty folder path m_path would be a bare "config.kvl" in the working directory;
        // a failed assertion here keeps the test body from running.
        ASSERT_FALSE(m_temp.path.empty());
        m_dir = m_temp.path;
        m_path = (m_dir / "config.kvl").string();
    }
    void write(const std::string& bytes)
    {
        // Binary mode keeps line ends and CP1250 bytes exactly as given. The stream closes on
        // return, so the bytes are on disk before the file is loaded.
        std::ofstream out(m_path, std::ios::binary);
        out << bytes;
    }
    std::string read() const
    {
        std::ifstream in(m_path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    korvel::test::TempDir m_temp;
    fs::path m_dir;
    std::string m_path;
};

// Splits at CR LF only and marks a last piece without it, so a wrong line end shows up in a
// comparison: "A=1\r\nB" gives "A=1" and "B<no CR LF>". A text that ends in CR LF gives no empty
// last entry.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            out.push_back(text.substr(from) + "<no CR LF>");
            break;
        }
        out.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return out;
}

// Pins names and order: a renamed or moved key changes the file and must be a deliberate change
// here too.
TEST(ConfigTableTest, HoldsTheFiftyKeysInFileOrder)
{
    const std::vector<std::string> expected = {
        "ListPath",       "ListTop",       "ListLeft",     "ListWidth",     "ListHeight",   "ListShowing",
        "MainTop",        "MainLeft",      "MainWidth",    "MainHeight",    "PodPath",      "PodFile",
        "PodTop",         "PodLeft",       "PodWidth",     "PodHeight",     "PodShowing",   "EditPath",
        "EditFile",       "EditTop",       "EditLeft",     "EditWidth",     "EditHeight",   "EditShowing",
        "EditSeqPath",    "EditSeqFile",   "EditSeqTop",   "EditSeqLeft",   "EditSeqWidth", "EditSeqHeight",
        "EditSeqShowing", "SenderPath",    "SenderFile",   "SenderTop",     "SenderLeft",   "SenderWidth",
        "SenderHeight",   "SenderShowing", "FontInfoSet",  "FontInfoCol",   "FontInfoSize", "FontInfoStyle",
        "FontEditSet",    "FontEditCol",   "FontEditSize", "FontEditStyle", "FontWindSet",  "FontWindCol",
        "FontWindSize",   "FontWindStyle"};
    std::vector<std::string> keys;
    // The table has no stored length; a row of kind End closes it.
    for (const ConfigRow* row = ConfigTable(); row->kind != ConfigKind::End; ++row)
        keys.push_back(row->key);
    EXPECT_EQ(keys, expected);

    ConfigType c;
    const auto text = lines(ConfigText(c));
    // Must stop the test on a mismatch, because the loop below uses the line number as an index
    // into the expected keys.
    ASSERT_EQ(text.size(), 50u);
    for (std::size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(text[i].substr(0, text[i].find('=')), expected[i]) << i;
    // These three lines show how defaults are written: a text as nothing, a flag as 0 and a number
    // as 0.
    EXPECT_EQ(text[0], "ListPath=");
    EXPECT_EQ(text[5], "ListShowing=0");
    EXPECT_EQ(text[6], "MainTop=0");
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// The file content is a std::string so that it can contain zero bytes.
struct LoadCase {
    const char* name;
    std::string file;
    bool result;
    // Checks on the loaded record.
    std::function<void(const ConfigType&)> check;
};

class LoadConfigCases : public ConfigFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadConfigCases, ReadsAsTheFileSays)
{
    write(GetParam().file);
    // A fresh record starts with zeros and empty texts, so a field that was not read can be told
    // from one that was.
    ConfigType c;
    // Does not stop the test on a mismatch: even when loading gives false, the fields read before
    // the stop are kept and checked next.
    EXPECT_EQ(LoadConfig(m_path, c), GetParam().result);
    GetParam().check(c);
}

// Ten complete lines, so that an empty line added after them is the eleventh.
std::string firstTenLines()
{
    return "ListPath=/l/\r\nListTop=1\r\nListLeft=2\r\nListWidth=3\r\nListHeight=4\r\n"
           "ListShowing=1\r\nMainTop=5\r\nMainLeft=6\r\nMainWidth=7\r\nMainHeight=8\r\n";
}

// The cases separate three outcomes. A line with an unknown key is skipped and reading goes on; an
// empty or very short line such as "ab" ends reading with true; a longer line without an equals
// sign ends it with false. Whatever was read before the stop stays in the record. Numbers wrap to
// 32 bits: 4294967297 is 2^32 + 1 and gives 1.
INSTANTIATE_TEST_SUITE_P(
    Edges, LoadConfigCases,
    ::testing::Values(
        LoadCase{"spaces_before_key_ignored", "   MainTop=12\r\n", true,
                 [](const ConfigType& c) { EXPECT_EQ(c.MainTop, 12); }},
        LoadCase{"space_before_equals_skips_line", "MainTop =12\r\nMainLeft=3\r\n", true,
                 [](const ConfigType& c) {
                     // "MainTop " with its space matches no key, so the field keeps 0, and the
                     // next line is still read.
                     EXPECT_EQ(c.MainTop, 0);
                     EXPECT_EQ(c.MainLeft, 3);
                 }},
        LoadCase{"flag_two_is_true", "ListShowing=2\r\n", true,
                 [](const ConfigType& c) { EXPECT_TRUE(c.ListShowing); }},
        LoadCase{"flag_zero_and_no_digits_false", "ListShowing=0\r\nPodShowing=tak\r\n", true,
                 [](const ConfigType& c) {
                     // A flag is read as a number, so "tak", which has no digits, counts as 0.
                     EXPECT_FALSE(c.ListShowing);
                     EXPECT_FALSE(c.PodShowing);
                 }},
        LoadCase{"negative_int", "MainLeft=-40\r\n", true,
                 [](const ConfigType& c) { EXPECT_EQ(c.MainLeft, -40); }},
        LoadCase{"text_after_digits_ignored", "MainWidth=  0640px\r\n", true,
                 [](const ConfigType& c) { EXPECT_EQ(c.MainWidth, 640); }},
        LoadCase{"int_low_32_bits_of_64_bit_reading", "MainTop=4294967297\r\n", true,
                 [](const ConfigType& c) { EXPECT_EQ(c.MainTop, 1); }},
        LoadCase{"empty_line_after_ten_ends_reading", firstTenLines() + "\r\nPodPath=/p/\r\n", true,
                 [](const ConfigType& c) {
                     // The tenth line is still read, but PodPath behind the empty line is not.
                     EXPECT_EQ(c.MainHeight, 8);
                     EXPECT_EQ(c.ListPath, "/l/");
                     EXPECT_TRUE(c.PodPath.empty());
                 }},
        LoadCase{"short_line_ends_reading", "MainTop=1\r\nab\r\nMainLeft=2\r\n", true,
                 [](const ConfigType& c) {
                     EXPECT_EQ(c.MainTop, 1);
                     EXPECT_EQ(c.MainLeft, 0);
                 }},
        LoadCase{"line_without_equals_stops_false", "MainTop=1\r\nMainLeft\r\nMainWidth=5\r\n", false,
                 [](const ConfigType& c) {
                     // The line before the bad one is kept and the line after it is never reached.
                     EXPECT_EQ(c.MainTop, 1);
                     EXPECT_EQ(c.MainWidth, 0);
                 }},
        LoadCase{"key_twice_last_wins", "MainTop=1\r\nMainTop=9\r\n", true,
                 [](const ConfigType& c) { EXPECT_EQ(c.MainTop, 9); }},
        LoadCase{"text_keeps_spaces_after_equals", "PodFile=  abc.pod \r\n", true,
                 [](const ConfigType& c) { EXPECT_EQ(c.PodFile, "  abc.pod "); }},
        LoadCase{"keys_case_sensitive", "maintop=7\r\n", true,
                 [](const ConfigType& c) { EXPECT_EQ(c.MainTop, 0); }},
        LoadCase{"unix_line_ends_and_last_line_without_end", "MainTop=3\nMainLeft=4", true,
                 [](const ConfigType& c) {
                     EXPECT_EQ(c.MainTop, 3);
                     EXPECT_EQ(c.MainLeft, 4);
                 }},
        LoadCase{"cp1250_text_becomes_utf8", "PodPath=/dane/\xb9\xe6\xea\xb3\xf1\xf3\x9c\x9f\xbf/\r\n", true,
                 [](const ConfigType& c) {
                     // Each of the nine CP1250 letters becomes two UTF-8 bytes, for example b9
                     // becomes c4 85, while the ASCII part stays the same.
                     EXPECT_EQ(c.PodPath, "/dane/\xc4\x85\xc4\x87\xc4\x99\xc5\x82\xc5\x84\xc3\xb3"
                                          "\xc5\x9b\xc5\xba\xc5\xbc/");
                 }},
        LoadCase{"empty_file", "", true, [](const ConfigType& c) { EXPECT_EQ(c.MainTop, 0); }},
        LoadCase{"binary_garbage_with_zero_bytes",
                 "\xff\xfe\x01=\x02\x03\r\nMainLeft=2\r\nMain\0Top=5\r\nMainWidth=4\r\n"s, false,
                 [](const ConfigType& c) {
                     // The s suffix on the literal keeps its zero byte and what follows; a plain C
                     // string would end there. The first line has an equals sign but an unknown
                     // key, so it is skipped, and the line with the zero byte stops the reading.
                     EXPECT_EQ(c.MainLeft, 2);
                     EXPECT_EQ(c.MainTop, 0);
                     EXPECT_EQ(c.MainWidth, 0);
                 }},
        LoadCase{"truncated_mid_line", "MainTop=12\r\nMainLe", false,
                 [](const ConfigType& c) { EXPECT_EQ(c.MainTop, 12); }}),
    [](const ::testing::TestParamInfo<LoadCase>& p) { return std::string(p.param.name); });

TEST_F(ConfigFile, MissingFileChangesNothing)
{
    ConfigType c;
    // A value other than the default shows that loading leaves the record alone instead of
    // resetting it. A missing file still counts as success.
    c.MainTop = 77;
    EXPECT_TRUE(LoadConfig(m_path, c));
    EXPECT_EQ(c.MainTop, 77);
}

TEST_F(ConfigFile, SaveThenLoadGivesEveryFieldBack)
{
    ConfigType c;
    c.ListPath = "/home/serwis/logi/";
    // The values cover what a round trip could lose: a minus sign, a Polish letter, leading and
    // trailing spaces, and a set flag.
    c.MainLeft = -40;
    c.MainWidth = 812;
    c.PodFile = "Żabka sp. z o.o..pod";
    c.EditSeqShowing = true;
    c.SenderFile = "  z odstępami ";
    c.FontInfoSet = "Arial";
    c.FontInfoCol = 6908495;
    c.FontEditCol = -1;
    c.FontWindStyle = 15;
    ASSERT_TRUE(SaveConfig(m_path, c));

    const std::string text = read();
    EXPECT_NE(text.find("MainLeft=-40\r\n"), std::string::npos);
    EXPECT_NE(text.find("EditSeqShowing=1\r\n"), std::string::npos);
    // The literal is split after \xaf because the following "ab" would otherwise be taken as more
    // hex digits of the escape.
    EXPECT_NE(text.find("PodFile=\xaf"
                        "abka sp. z o.o..pod\r\n"),
              std::string::npos);
    // Fields left at their defaults are written too, so the file has its full fifty lines.
    EXPECT_EQ(lines(text).size(), 50u);

    ConfigType back;
    EXPECT_TRUE(LoadConfig(m_path, back));
    // Comparing the two texts covers all fifty rows at once; the names with Polish letters are
    // compared again as they stand in the record.
    EXPECT_EQ(ConfigText(back), ConfigText(c));
    EXPECT_EQ(back.PodFile, c.PodFile);
    EXPECT_EQ(back.SenderFile, c.SenderFile);
}

TEST_F(ConfigFile, UnmappableCharactersAreWrittenAsQuestionMarks)
{
    ConfigType c;
    c.PodFile = "a\xe2\x82\xac\xe6\x97\xa5z"; // euro sign maps, the CJK character does not
    ASSERT_TRUE(SaveConfig(m_path, c));
    // The euro sign becomes the single byte 80, and the three UTF-8 bytes of the CJK character
    // become one question mark, not three.
    EXPECT_NE(read().find("PodFile=a\x80"
                          "?z\r\n"),
              std::string::npos);
}

TEST_F(ConfigFile, TextBytesWithoutACharacterComeBackAsTheyWere)
{
    // 0x81 and 0x98 have no CP1250 character; SenderFile is written back as read.
    write("SenderFile=a\x81z\x98\r\n");
    ConfigType c;
    ASSERT_TRUE(LoadConfig(m_path, c));
    ASSERT_TRUE(SaveConfig(m_path, c));
    EXPECT_NE(read().find("SenderFile=a\x81z\x98\r\n"), std::string::npos);
}

TEST_F(ConfigFile, FailedWriteKeepsThePreviousFile)
{
    ConfigType written;
    // Saving does not create a missing folder; it reports false.
    EXPECT_FALSE(SaveConfig((m_dir / "no-such-folder" / "config.kvl").string(), written));

    // A disk that fills up in the middle of the write: a file size limit makes
    // the write fail for root too. The old file must stay, with no stray
    // temporary beside it.
    write("MainTop=3\r\n");
    // The size limit holds for a whole process, so it is set in a child and the test program
    // itself can go on writing.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Fifty lines are far more than 64 bytes, so the write breaks off partway. The signal is
        // ignored above because its default action would kill the child before SaveConfig could
        // return.
        rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ConfigType c;
        // Differs from the 3 in the old file, so an overwritten file would show. The child then
        // exits with 0 when the save reports failure and with 1 when it claims success.
        c.MainTop = 9;
        ::_exit(SaveConfig(m_path, c) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to check.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a failed write must report false";
    EXPECT_EQ(read(), "MainTop=3\r\n");
    int files = 0;
    for (const auto& e : fs::directory_iterator(m_dir)) {
        (void)e;
        ++files;
    }
    // The one entry is config.kvl itself; a temporary left behind would make two.
    EXPECT_EQ(files, 1);
}

// Runs `read` and gives its result, or fails when it blocks: then a writer
// opens and closes the pipe at `fifo` so that the blocked read ends.
template <class Read> void expectNoBlock(Read read, const std::string& fifo, const char* what)
{
    // The read runs on a second thread, since a blocked open could not be given up on this one.
    // The future's destructor waits for that thread, so a blocked read has to be released before
    // the function returns.
    auto result = std::async(std::launch::async, read);
    // Five seconds is only the limit for a hang; a read that does not block goes on at once.
    if (result.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        ADD_FAILURE() << what << " blocks on a named pipe";
        // Without O_NONBLOCK this open would itself wait if no reader were there; with it the open
        // fails instead, hence the check of fd.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    // Waits for the thread to end and passes on an exception thrown by the read.
    result.get();
}

TEST_F(ConfigFile, FileThatIsAFolderOrAPipeLeavesTheDefaults)
{
    // A folder named config.kvl opens on Linux but every read of it fails.
    fs::create_directory(m_path);
    ConfigType c;
    c.MainTop = 7;
    EXPECT_NO_THROW(EXPECT_TRUE(LoadConfig(m_path, c)));
    EXPECT_EQ(c.MainTop, 7);
    // Frees the name, because mkfifo fails when the path already exists.
    fs::remove(m_path);

    // A named pipe without a writer would block the opening for ever.
    ASSERT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
    expectNoBlock(
        [&] {
            // The record lives inside the lambda, so the checks on it run on the second thread as
            // well.
            ConfigType fromPipe;
            fromPipe.MainTop = 7;
            EXPECT_TRUE(LoadConfig(m_path, fromPipe));
            EXPECT_EQ(fromPipe.MainTop, 7);
        },
        m_path, "LoadConfig");
}

TEST_F(ConfigFile, PipeAsThePerUserCopyDoesNotBlockTheChoice)
{
    const korvel::test::EnvVarScope configHome("XDG_CONFIG_HOME", m_dir.string());
    const korvel::test::ProgramFolderScope folder((m_dir / "no-such-program-folder").string());
    fs::create_directories(m_dir / "korvel");
    // This is where the per-user copy would be, so the choice of path has to look at the pipe
    // without opening it in a way that waits.
    const std::string user = (m_dir / "korvel" / "config.kvl").string();
    ASSERT_EQ(::mkfifo(user.c_str(), 0600), 0);
    // The pipe is no settings file: the program folder's file is read.
    expectNoBlock([] { EXPECT_EQ(ConfigReadPath().find("/korvel/"), std::string::npos); }, user,
                  "ConfigReadPath");
}

TEST_F(ConfigFile, UnwritableProgramFolderUsesThePerUserFolder)
{
    const korvel::test::EnvVarScope configHome("XDG_CONFIG_HOME", m_dir.string());
    const korvel::test::ProgramFolderScope folder((m_dir / "no-such-program-folder").string());
    const std::string user = (m_dir / "korvel" / "config.kvl").string();
    // The program folder does not exist and cannot be written to, so the write path falls back to
    // the per-user folder.
    EXPECT_EQ(ConfigWritePath(), user);
    // Until the per-user copy exists, the program folder's file is read.
    EXPECT_EQ(ConfigReadPath(), (m_dir / "no-such-program-folder" / "config.kvl").string());
    ConfigType c;
    c.MainTop = 5;
    // The test never makes the korvel folder itself, and saving does not create folders, so it
    // must exist once ConfigWritePath has returned.
    ASSERT_TRUE(SaveConfig(ConfigWritePath(), c));
    // The saved copy now exists, and reading moves from the program folder to it.
    EXPECT_EQ(ConfigReadPath(), user);
}

TEST_F(ConfigFile, PathsFollowTheProgramFolder)
{
    const korvel::test::ProgramFolderScope folder(m_dir.string());
    // A program folder that can be written to serves both reading and writing, even though no
    // config.kvl exists there yet.
    EXPECT_EQ(ConfigWritePath(), m_path);
    EXPECT_EQ(ConfigReadPath(), m_path);
}

} // namespace
