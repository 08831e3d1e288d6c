// Sequence source files: CP1250 with CR LF on disk, UTF-8 lines in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sequences/Seqcompileclass.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Gives each test a folder of its own under the system's temporary directory and removes it
// afterwards. Process id and test name are both part of the folder name, so tests running at the
// same time do not share files.
class SourceFiles : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("korvel-seqfiles-" + std::to_string(::getpid()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        // The error code overload keeps a failed removal from throwing out of the teardown; the
        // result is ignored on purpose of cleanup alone.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string path(const char* name) const { return (m_dir / name).string(); }
    static void write(const std::string& p, const std::string& bytes)
    {
        // Binary mode keeps CR and LF as given on platforms that translate line ends. The
        // temporary stream is closed at the end of the statement, so the bytes are on disk before
        // a test loads the file.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    fs::path m_dir;
};

TEST_F(SourceFiles, SaveWritesCp1250WithCrLfAndLoadsBack)
{
    SeqCompileClass compiler;
    compiler.FileName = path("a.txt");
    const Lines lines{"seq = 'Łódź'", "", "\\<end> €"};
    ASSERT_TRUE(compiler.SaveSourceFile(lines));
    // In CP1250 Ł is A3, ó F3, ź 9F and € 80. The empty line and the last line get their CR LF
    // too.
    EXPECT_EQ(read(compiler.FileName), "seq = '\xA3\xF3\x64\x9F'\r\n\r\n\\<end> \x80\r\n");
    Lines loaded{"kept"};
    compiler.LoadSourceFile(loaded);
    // Loading appends to the list, so "kept" stays in front of the three lines read back.
    EXPECT_EQ(loaded, Lines({"kept", "seq = 'Łódź'", "", "\\<end> €"}));
}

TEST_F(SourceFiles, SaveReplacesAndRefusesWhatItCannotWrite)
{
    SeqCompileClass compiler;
    compiler.FileName = path("b.txt");
    write(compiler.FileName, "old content that is longer\r\n");
    ASSERT_TRUE(compiler.SaveSourceFile({"x"}));
    // The new content is shorter than the old, so leftover bytes would show here if the file were
    // overwritten without being truncated.
    EXPECT_EQ(read(compiler.FileName), "x\r\n");

    // The folder does not exist and saving does not create it; the failure is reported through the
    // result.
    compiler.FileName = path("missing/folder/c.txt");
    EXPECT_FALSE(compiler.SaveSourceFile({"x"}));
    compiler.FileName.clear();
    EXPECT_FALSE(compiler.SaveSourceFile({"x"}));
}

TEST_F(SourceFiles, LoadSplitsLines)
{
    struct Row {
        const char* name;
        std::string bytes;
        Lines lines;
    };
    // CR LF counts as one line end, while a lone CR, a lone LF and a zero byte each end a line as
    // well. An end at the very end of the file adds no empty line: "a\r\nb\r\n" and "a\r\nb" both
    // give two lines.
    const Row rows[] = {
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"last_line_without_end", "a\r\nb", {"a", "b"}},
        {"empty_lines_kept", "\r\n\r\na\r\n", {"", "", "a"}},
        {"lone_cr", "a\rb\r", {"a", "b"}},
        {"zero_byte_ends_a_line", std::string("a\0b", 3), {"a", "b"}},
        {"bare_lf_ends_a_line", "a\nb\n\nc", {"a", "b", "", "c"}},
        {"cp1250_letters", "\xB9\xE6\r\n", {"ąć"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SeqCompileClass compiler;
        compiler.FileName = path("load.txt");
        write(compiler.FileName, row.bytes);
        Lines loaded;
        compiler.LoadSourceFile(loaded);
        EXPECT_EQ(loaded, row.lines);
    }
}

// No file name, a missing file and an empty file in turn. Loading reports nothing back, so the
// untouched list is what shows the outcome.
TEST_F(SourceFiles, LoadOfNothingAddsNothing)
{
    SeqCompileClass compiler;
    Lines loaded{"kept"};
    compiler.LoadSourceFile(loaded); // no file name
    compiler.FileName = path("missing.txt");
    compiler.LoadSourceFile(loaded);
    write(path("empty.txt"), "");
    compiler.FileName = path("empty.txt");
    compiler.LoadSourceFile(loaded);
    EXPECT_EQ(loaded, Lines({"kept"}));
}

// Runs the whole path from CP1250 bytes on disk to printer bytes. "Raport" lies before the marker
// and "ramka" behind a line comment, so neither reaches the output, and the space between \E and P
// is dropped. The sum over 0#s is FF ^ 30 ^ 23 ^ 73 = 9F.
TEST_F(SourceFiles, LoadedSourceCompiles)
{
    SeqCompileClass compiler;
    compiler.FileName = path("frame.txt");
    write(compiler.FileName,
          "Raport\r\nseq =\r\n\\E P \\<check_start>'0#s'\\<check_insert> \\E\\\\ \\; ramka\r\n\\<end>\r\n");
    Lines source;
    compiler.LoadSourceFile(source);
    Lines messages;
    EXPECT_TRUE(compiler.Compile(source, &messages));
    EXPECT_EQ(compiler.Output.ToString(), "\x1B"
                                          "P0#s9F\x1B\\");
    // Four lines were loaded and \<end> stands on the fourth, which gives the message its number.
    EXPECT_EQ(messages, Lines({"4: Koniec przetwarzania. Brak błędów."}));
}

} // namespace
