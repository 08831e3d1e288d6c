// The Windows files of the platform seams: atomic replace, the file reader,
// write rights, and the settings folder's fall-back to %APPDATA%\korvel.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/FileAccess.h"
#include "platform/FileReader.h"
#include "platform/ProgramFolder.h"
#include "support/Processes.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

// Changes the read-only bit alone and keeps the file's other attributes; false when Windows
// refuses the change.
bool setReadOnly(const fs::path& p, bool on)
{
    const DWORD a = ::GetFileAttributesW(p.c_str());
    return ::SetFileAttributesW(p.c_str(), on ? (a | FILE_ATTRIBUTE_READONLY)
                                              : (a & ~DWORD{FILE_ATTRIBUTE_READONLY})) != 0;
}

} // namespace

TEST(WindowsAtomicFile, ReplacesKeepsAndNeverLeavesATemporary)
{
    korvel::test::TempDir dir;
    const fs::path target = dir.path / "config.kvl";
    write(target, "old");
    // The length 5 counts CR and LF; readFile() opens in binary mode, so a changed line end would
    // show.
    ASSERT_TRUE(korvel::writeFileAtomically(target.string(), "new\r\n", 5));
    EXPECT_EQ(korvel::test::readFile(target), "new\r\n");

    // A leftover of a killed save goes with the next save.
    write(dir.path / "config.kvl.korvel-tmp-abc123", "left over");
    ASSERT_TRUE(korvel::writeFileAtomically(target.string(), "x", 1));
    // One entry proves two things: the planted leftover is gone, and neither save left a temporary
    // of its own.
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);

    // A read-only target and a folder are never replaced.
    ASSERT_TRUE(setReadOnly(target, true));
    EXPECT_FALSE(korvel::writeFileAtomically(target.string(), "y", 1));
    // Made writable again so that the folder can be removed at the end: the Windows TempDir does
    // not change permissions first.
    ASSERT_TRUE(setReadOnly(target, false));
    EXPECT_EQ(korvel::test::readFile(target), "x");
    fs::create_directory(dir.path / "folder");
    EXPECT_FALSE(korvel::writeFileAtomically((dir.path / "folder").string(), "z", 1));
    // Missing parent folders make the write fail; they are not created on the way.
    EXPECT_FALSE(korvel::writeFileAtomically((dir.path / "no" / "such" / "file").string(), "z", 1));
}

TEST(WindowsFileAccess, ReadsRegularFilesAndTellsWriteRights)
{
    korvel::test::TempDir dir;
    const fs::path file = dir.path / "a.pod";
    // The explicit length keeps the NUL and the B; without it the string would end after the A.
    write(file, std::string("A\0B", 3));
    std::string bytes;
    EXPECT_EQ(korvel::ReadRegularFile(file.string(), bytes, 100), korvel::FileReadStatus::Ok);
    EXPECT_EQ(bytes, std::string("A\0B", 3));
    // Three bytes against a limit of 2: the status reports the excess, yet the bytes that fit are
    // still handed over.
    EXPECT_EQ(korvel::ReadRegularFile(file.string(), bytes, 2), korvel::FileReadStatus::TooLarge);
    EXPECT_EQ(bytes, std::string("A\0", 2)) << "the first bytes up to the limit";
    EXPECT_EQ(korvel::ReadRegularFile(dir.path.string(), bytes, 100), korvel::FileReadStatus::NotRegular);
    EXPECT_EQ(korvel::ReadRegularFile((dir.path / "missing").string(), bytes, 100),
              korvel::FileReadStatus::Missing);
    // `bytes` is shared by the calls above and held two bytes after the limited read, so an empty
    // string shows that old content does not survive a failed read.
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(korvel::ProbeRegularFile(file.string(), 2), korvel::FileReadStatus::TooLarge);
    EXPECT_TRUE(korvel::IsReadableRegularFile(file.string()));
    EXPECT_FALSE(korvel::IsReadableRegularFile(dir.path.string()));

    EXPECT_TRUE(korvel::UserMayWrite(file.string()));
    // The same file is asked about before and after, so only the attribute can account for the
    // changed answer.
    ASSERT_TRUE(setReadOnly(file, true));
    EXPECT_FALSE(korvel::UserMayWrite(file.string()));
    ASSERT_TRUE(setReadOnly(file, false));
    EXPECT_TRUE(korvel::UserMayWrite(dir.path.string()));
    EXPECT_FALSE(korvel::UserMayWrite((dir.path / "missing").string()));
    // Expects the test process itself to run without administrator rights.
    EXPECT_FALSE(korvel::RunsAsAdministrator());
}

TEST(WindowsProgramFolder, SettingsGoToAppDataWhenTheProgramFolderCannotBeWritten)
{
    korvel::test::TempDir dir;
    const std::string appData = (dir.path / "AppData").string();
    fs::create_directory(appData);
    // Set before the first settingsFolder() call, so the fall-back lands inside the temporary
    // folder and not among the user's real settings.
    ASSERT_EQ(_putenv_s("APPDATA", appData.c_str()), 0);

    korvel::setProgramFolder(dir.path.string());
    EXPECT_EQ(fs::path(korvel::settingsFolder()), fs::path(korvel::programFolder()))
        << "a writable program folder holds the settings";

    // "gone" is never created, so the program folder cannot take the settings and the fall-back
    // applies.
    korvel::setProgramFolder((dir.path / "gone").string());
    const fs::path user = korvel::settingsFolder();
    // Both sides are normalised first, so a different spelling of the same folder does not fail
    // the comparison.
    EXPECT_EQ(fs::weakly_canonical(user), fs::weakly_canonical(fs::path(appData) / "korvel"));
    // The test made only AppData, so the korvel folder inside it must come from the
    // settingsFolder() call.
    EXPECT_TRUE(fs::is_directory(user));
    // `dir` is deleted when the test ends, so the program folder must not go on naming a path
    // inside it.
    korvel::setProgramFolder({});

    const std::string exe = korvel::executableFolder();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.back(), '/');
    // Ties the test to the name of its own program: renaming the test executable means changing
    // this line too.
    EXPECT_TRUE(fs::exists(fs::path(exe) / "test_windows_platform.exe")) << exe;
}
