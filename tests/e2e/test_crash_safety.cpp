// Saves killed with SIGKILL at random moments: afterwards the old or the new
// file is there whole (never a torn one), and a temporary a killed save left
// behind is removed by the next save of that file. A full disk and a
// read-only folder keep the old file and report the failure.

#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "E2eChild.h"
#include "Processes.h"
#include "SaveKinds.h"
#include "shell/Config.h"

namespace fs = std::filesystem;

namespace {

// Runs a separate saver program, whose path is built in as KORVEL_E2E_SAVER, and judges it by its
// exit status and the files it leaves in a temporary folder. KilledSave prepares the acceptable
// contents, kills a looping saver again and again, and checks the target after each kill. The
// FullDisk tests call SaveConfig or the CLI on a 64 KiB tmpfs, and the last test runs the saver as
// a user who may not write to the target folder. leftovers() is the shared check for stray
// temporaries.
const std::string& saver()
{
    static const std::string path = KORVEL_E2E_SAVER;
    return path;
}

// Matches the marker anywhere in the name and does not descend into subfolders. A folder that
// cannot be opened gives an empty list instead of an exception.
std::vector<fs::path> leftovers(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (e.path().filename().string().find(".korvel-tmp-") != std::string::npos)
            found.push_back(e.path());
    }
    return found;
}

// A history database is whole when SQLite finds it intact.
bool wholeDatabase(const fs::path& path)
{
    sqlite3* db = nullptr;
    // Read-only, so a missing file fails here instead of being created empty. SQLite can hand back
    // a handle even when opening fails, hence the close on that path too.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = false;
    sqlite3_stmt* st = nullptr;
    // An intact database answers with the single row "ok"; otherwise the rows describe problems,
    // so the first row is enough to decide.
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        ok = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has an
    // unfinalized statement. After a failed prepare st is null, which finalize accepts.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

class KilledSave : public ::testing::TestWithParam<std::string> {};

TEST_P(KilledSave, LeavesTheOldOrTheNewFileWholeAndItsTemporaryIsRemovedByTheNextSave)
{
    const std::string kind = GetParam();
    korvel::test::TempDir dir;
    // Both runs must succeed before the first kill, because the checks below read the expect
    // folders and the target.
    ASSERT_EQ(korvel::test::runMeasured({saver(), kind, dir.path.string(), "prepare"}, 60000).status, 0);
    ASSERT_EQ(korvel::test::runMeasured({saver(), kind, dir.path.string(), "once"}, 60000).status, 0);
    // A kill can land in any round of the loop, so a target equal to any one of these three
    // contents counts as whole.
    std::vector<std::string> whole;
    for (int g = 0; g < 3; ++g)
        whole.push_back(korvel::test::readFile(dir.path / ("expect" + std::to_string(g)) /
                                               korvel::test::SaveFileOf(kind)));
    const fs::path target = dir.path / "target" / korvel::test::SaveFileOf(kind);

    constexpr int kKills = 30;
    // The fixed seed repeats the same delays in every run, though where a kill lands inside a save
    // still depends on scheduling.
    std::mt19937 rng(20261218);
    int torn = 0;
    int leftBehind = 0;
    for (int i = 0; i < kKills; ++i) {
        // Kill it somewhere inside its saves (it starts in a few ms).
        korvel::test::MeasuredChild child({saver(), kind, dir.path.string(), "loop"});
        // The delay is 20 to 219 ms: a draw of 345 leaves 145 after the modulo and gives 165 ms.
        const korvel::test::MeasuredRun r = child.finish(static_cast<int>(20 + rng() % 200));
        ASSERT_TRUE(r.killed) << "the save loop ended by itself: " << r.err;
        // The history database is judged by its integrity, not by comparing its bytes with the
        // expected files.
        const bool ok = kind == "history" ? wholeDatabase(target)
                                          : std::find(whole.begin(), whole.end(),
                                                      korvel::test::readFile(target)) != whole.end();
        if (!ok)
            ++torn;
        // Whether a kill leaves a temporary is chance, so the number is only recorded. The extra
        // save runs only when there is something for it to remove.
        if (!leftovers(target.parent_path()).empty()) {
            ++leftBehind;
            ASSERT_EQ(korvel::test::runMeasured({saver(), kind, dir.path.string(), "once"}, 60000).status, 0);
            EXPECT_TRUE(leftovers(target.parent_path()).empty()) << "the next save left the temporary";
        }
    }
    EXPECT_EQ(torn, 0) << "torn files after " << kKills << " kills";
    RecordProperty("kills", kKills);
    RecordProperty("temporaries_left_and_removed", leftBehind);
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledSave,
                         ::testing::Values("config", "commap", "sek", "bin", "roll", "history", "entity",
                                           "source", "compiled", "monitor"));

// A small tmpfs of our own, when this process may mount one.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        mountPoint = dir.path / "disk";
        fs::create_directories(mountPoint);
        // Skipping here keeps the test body from running, but TearDown still runs; mounted stays
        // false so that it unmounts nothing.
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (not privileged): full disk not tested";
        mounted = true;
    }
    void TearDown() override
    {
        // A lazy unmount succeeds even if a file on the disk is still open. It happens before dir
        // is destroyed.
        if (mounted)
            ::umount2(mountPoint.c_str(), MNT_DETACH);
    }
    korvel::test::TempDir dir;
    fs::path mountPoint;
    bool mounted = false;
};

TEST_F(FullDisk, KeepsTheOldSettingsFileAndSaysTheSaveFailed)
{
    const std::string path = (mountPoint / "config.kvl").string();
    ConfigType old;
    old.ListPath = "stary";
    ASSERT_TRUE(SaveConfig(path, old));
    const std::string before = korvel::test::readFile(path);
    ConfigType big;
    // 200000 bytes cannot fit into the 65536 of the tmpfs, while the short first save does.
    big.ListPath = std::string(200000, 'x');
    EXPECT_FALSE(SaveConfig(path, big));
    EXPECT_EQ(korvel::test::readFile(path), before);
    // Unlike after a kill, the failed save has to remove its own temporary at once.
    EXPECT_TRUE(leftovers(mountPoint).empty());
}

TEST_F(FullDisk, CompileKeepsTheOldOutputAndSaysSo)
{
    const fs::path source = dir.path / "zrodlo.txt";
    // One literal of 200 kB: more than the disk holds.
    const std::string text = " seq =\r\n'" + std::string(200000, 'A') + "'\r\n\\<end>\r\n";
    // The stream is a temporary object, closed at the end of the statement, so the CLI reads the
    // complete source. The source lies outside the small disk; only the output is on it.
    std::ofstream(source, std::ios::binary) << text;
    const fs::path out = mountPoint / "wynik.bin";
    std::ofstream(out, std::ios::binary) << "stary";
    const korvel::test::ProcessResult r =
        korvel::test::runCli({"compile", source.string(), "-o", out.string()});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("nie można zapisać pliku"), std::string::npos) << r.err;
    EXPECT_EQ(korvel::test::readFile(out), "stary");
}

TEST(ReadOnlyFolder, KeepsTheOldFileAndTheSaveFails)
{
    const std::vector<std::string> prefix = korvel::test::unprivileged();
    // Root is not stopped by permission bits, so without a way to drop privileges the save would
    // succeed.
    if (prefix.empty() && ::geteuid() == 0)
        GTEST_SKIP() << "cannot drop privileges";
    korvel::test::TempDir dir;
    fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const std::string kind : {"config", "commap", "sek"}) {
        ASSERT_EQ(korvel::test::runMeasured({saver(), kind, dir.path.string(), "once"}, 60000).status, 0);
        const fs::path target = dir.path / "target" / korvel::test::SaveFileOf(kind);
        // Mode 0755 lets another user enter the folder and read the old file, but create or
        // replace nothing in it.
        fs::permissions(target.parent_path(), fs::perms::owner_all | fs::perms::group_read |
                                                  fs::perms::group_exec | fs::perms::others_read |
                                                  fs::perms::others_exec);
        const std::string before = korvel::test::readFile(target);
        std::vector<std::string> argv = prefix;
        argv.insert(argv.end(), {saver(), kind, dir.path.string(), "once"});
        EXPECT_EQ(korvel::test::runMeasured(argv, 60000).status, 1) << kind;
        EXPECT_EQ(korvel::test::readFile(target), before) << kind;
        EXPECT_TRUE(leftovers(target.parent_path()).empty()) << kind;
        // The kinds share one target folder, so it is removed to let the next kind's first save
        // start afresh with normal rights.
        fs::remove_all(target.parent_path());
    }
}

} // namespace
