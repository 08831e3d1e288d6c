// The one file reader: regular files only, opened without blocking, a cap
// per caller, and a status for every way a read can fail.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Processes.h"
#include "platform/FileReader.h"
#include "platform/Paths.h"

namespace {

using korvel::FileReadStatus;
using korvel::ReadRegularFile;

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the caller reads it.
void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(FileReader, ReadsRegularFilesUpToTheCallersCap)
{
    korvel::test::TempDir dir;
    const std::string folder = dir.path.string();
    writeBytes(folder + "/empty", "");
    writeBytes(folder + "/ten", std::string("0123456789"));
    // The length is given because a string built from the bare literal would end at the zero byte
    // and hold just "a".
    writeBytes(folder + "/zero", std::string("a\0b", 3));
    // The cap is inclusive: ten bytes under a cap of 10 are Ok, while a cap of 9 gives TooLarge
    // and still hands over the first nine bytes.
    const struct {
        const char* name;
        std::size_t cap;
        FileReadStatus status;
        std::string bytes;
    } cases[] = {
        {"empty", 4, FileReadStatus::Ok, ""},
        {"ten", 100, FileReadStatus::Ok, "0123456789"},
        {"ten", 10, FileReadStatus::Ok, "0123456789"},
        {"ten", 9, FileReadStatus::TooLarge, "012345678"}, // the first cap bytes
        {"zero", 3, FileReadStatus::Ok, std::string("a\0b", 3)},
        {"missing", 10, FileReadStatus::Missing, ""},
        {"ten/below", 10, FileReadStatus::Missing, ""}, // a file is no folder
        {"", 10, FileReadStatus::NotRegular, ""},       // the folder itself
    };
    for (const auto& c : cases) {
        // Old text in the buffer shows that the reader replaces it even when it fails: Missing and
        // NotRegular must leave an empty string.
        std::string bytes = "left over";
        const std::string path = korvel::joinPath(folder, c.name);
        EXPECT_EQ(ReadRegularFile(path, bytes, c.cap), c.status) << c.name << " cap " << c.cap;
        EXPECT_EQ(bytes, c.bytes) << c.name << " cap " << c.cap;
        // The probe takes no buffer but must reach the same status as the read for the same path
        // and cap, TooLarge included.
        EXPECT_EQ(korvel::ProbeRegularFile(path, c.cap), c.status) << c.name << " cap " << c.cap;
    }
    std::string bytes;
    // Starting from -1 means that ENOENT below can only have been stored by the call.
    int error = -1;
    EXPECT_EQ(ReadRegularFile("", bytes, 10, &error), FileReadStatus::Missing);
    EXPECT_EQ(error, ENOENT);
}

TEST(FileReader, ANamedPipeOrADeviceIsRefusedAtOnceWithoutBlocking)
{
    korvel::test::TempDir dir;
    const std::string fifo = (dir.path / "config.kvl").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string bytes;
    // No writer: an open for reading would wait for one for ever.
    EXPECT_EQ(ReadRegularFile(fifo, bytes, 1024), FileReadStatus::NotRegular);
    EXPECT_EQ(korvel::ProbeRegularFile(fifo, 1024), FileReadStatus::NotRegular);
    // The null device opens at once and reads as empty, so without a check of the file type it
    // would pass for an empty regular file.
    EXPECT_EQ(ReadRegularFile("/dev/null", bytes, 1024), FileReadStatus::NotRegular);
}

TEST(FileReader, AFileThatWillNotOpenIsUnreadableWithTheSystemsReason)
{
    // Permission bits do not stop root from reading, so the open below would succeed and the test
    // would fail for the wrong reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    korvel::test::TempDir dir;
    const std::string path = (dir.path / "secret").string();
    writeBytes(path, "x");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    std::string bytes;
    // The reason is handed back through the pointer, apart from the status, so a caller can tell
    // the user why the open failed.
    int error = 0;
    EXPECT_EQ(ReadRegularFile(path, bytes, 10, &error), FileReadStatus::Unreadable);
    EXPECT_EQ(error, EACCES);
    EXPECT_TRUE(bytes.empty());
}

TEST(Paths, JoinSplitAndExtension)
{
    // An empty folder adds no separator, so a bare name stays relative, and a slash already there
    // is not doubled.
    EXPECT_EQ(korvel::joinPath("", "a.pod"), "a.pod");
    EXPECT_EQ(korvel::joinPath("/a/", "c.pod"), "/a/c.pod");
    EXPECT_EQ(korvel::joinPath("/a", "c.pod"), "/a/c.pod");
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } splits[] = {
        {"/a/b/c.pod", "/a/b/", "c.pod"}, {"c.pod", "", "c.pod"}, {"/c.pod", "/", "c.pod"},
        {"/a.d/b", "/a.d/", "b"},         {"/a/", "/a/", ""},
    };
    // The folder part keeps its final slash, so folder plus name gives the path back: "/a/b/" and
    // "c.pod". A dot in a folder name does not affect the split, and a path ending in a slash has
    // an empty name.
    for (const auto& s : splits) {
        EXPECT_EQ(korvel::FolderOf(s.path), s.folder) << s.path;
        EXPECT_EQ(korvel::FileNameOf(s.path), s.name) << s.path;
    }
    EXPECT_TRUE(korvel::NameHasExtension("Klient.PoD", ".POD"));
    // The extension is matched without regard to case and need not end the name: "a.bin.txt"
    // counts as ".BIN", but the shorter "a.bi" does not.
    EXPECT_TRUE(korvel::NameHasExtension("a.bin.txt", ".BIN"));
    EXPECT_FALSE(korvel::NameHasExtension("a.bi", ".BIN"));
}

} // namespace
