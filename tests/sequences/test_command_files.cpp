// The command editor's file forms: .sek text lines and .bin frames, their
// round trips, the extension rule and the reading limits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "EditorTestKit.h"
#include "link/Ibuffer.h"
#include "sequences/CommandFiles.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using korvel::test::CheckedFrame;
using korvel::test::EditorFolder;
using korvel::test::readFile;
using korvel::test::writeBytes;

// The simplest round trip: bytes to lines to bytes, with the same payload twice so that a frame
// lost or merged would show.
TEST(CommandFiles, TwoFramesLoadAsTwoLinesAndSaveBackIdentical)
{
    EditorFolder f;
    const std::string frame = "\x1B"
                              "P0#s9F\x1B\\"; // the printer's own example
    // Ties the helper to a literal frame, since the other tests build their expected bytes with
    // it. The checksum is 0xFF ^ 0x30 ^ 0x23 ^ 0x73 = 0x9F.
    ASSERT_EQ(CheckedFrame("0#s"), frame);
    writeBytes(f.path("two.bin"), frame + frame);
    Lines lines;
    ASSERT_TRUE(korvel::LoadBinaryFile(f.path("two.bin"), lines));
    EXPECT_EQ(lines, (Lines{"0#s", "0#s"}));
    ASSERT_TRUE(korvel::SaveBinaryFile(f.path("again.bin"), lines));
    EXPECT_EQ(readFile(f.path("again.bin")), frame + frame);
}

TEST(CommandFiles, MazoviaLettersLoadAsTheirCp1250EscapeAndSaveBack)
{
    // 0x86 is Mazovia "ą", CP1250 0xB9; "ł" is 0x92 in Mazovia, 0xB3 in CP1250.
    const std::string bytes = CheckedFrame(std::string("A\x86") + "\x92");
    // The scan drops the frame and checksum, turns the payload into CP1250 and writes the bytes
    // above ASCII as escapes.
    const korvel::FrameScan scan = korvel::LinesFromFrames(bytes);
    EXPECT_EQ(scan.lines, (Lines{"A[xB9][xB3]"}));
    // On the way back [xB9] must become 0x86 before the checksum is formed; a checksum over the
    // CP1250 bytes would differ from the file's.
    EXPECT_EQ(korvel::FramesFromLines(scan.lines), bytes);
    // A letter typed in the editor goes out in Mazovia too.
    EXPECT_EQ(korvel::FrameOfLine("Aął"), bytes);
}

TEST(CommandFiles, FrameScanTable)
{
    // open is true when the bytes end inside a frame that was started and not finished.
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
        bool open;
    };
    const std::string esc = "\x1B";
    // The last two characters before the frame's end are taken as the checksum. "F" alone leaves
    // no payload, and "FF" is the right checksum of an empty one; both give an empty line, not a
    // missing one.
    const Case cases[] = {
        {"empty file", "", {}, false},
        {"bytes outside frames are ignored",
         "xx" + CheckedFrame("1#r") + "\r\n" + CheckedFrame("2#r") + "yy",
         {"1#r", "2#r"},
         false},
        {"checksum is not verified", esc + "P0#s00" + esc + "\\", {"0#s"}, false},
        {"a payload shorter than two bytes is an empty line", esc + "PF" + esc + "\\", {""}, false},
        {"empty frame", esc + "PFF" + esc + "\\", {""}, false},
        {"control bytes escaped", CheckedFrame("a\tb\x1B"), {"a[x09]b[x1B]"}, false},
        {"a frame without its end is dropped", CheckedFrame("1#r") + esc + "P2#r", {"1#r"}, true},
        {"only an open frame", esc + "P0#s9F", {}, true},
    };
    for (const Case& c : cases) {
        const korvel::FrameScan scan = korvel::LinesFromFrames(c.bytes);
        EXPECT_EQ(scan.lines, c.lines) << c.name;
        EXPECT_EQ(scan.openFrame, c.open) << c.name;
        // The count covers complete frames, so it must match the lines even when an open frame
        // follows.
        EXPECT_EQ(korvel::CountFrames(c.bytes), static_cast<int>(c.lines.size())) << c.name;
    }
}

TEST(CommandFiles, AnyBytesScanWithoutFaultAndFramesRoundTrip)
{
    // Random files, and random lines saved and loaded again: the payload
    // bytes are ASCII, control bytes other than ESC and Mazovia letters,
    // which the two forms carry unchanged.
    std::mt19937 random(20091);
    // No 'x' among them, so no "[xHH]" text can come about by chance.
    const std::string alphabet = "\x01\x05\t\r\n0#s;$&/ABCyz[]\\\x86\x92\xA7\x9C\xA5";
    for (int round = 0; round < 500; ++round) {
        std::string bytes(random() % 64, '\0');
        // About one byte in seven is forced to ESC; with plain random bytes, frame starts and ends
        // would hardly occur.
        for (char& c : bytes)
            c = static_cast<char>(random() % 7 == 0 ? 0x1B : random() % 256);
        const korvel::FrameScan scan = korvel::LinesFromFrames(bytes);
        EXPECT_EQ(korvel::CountFrames(bytes), static_cast<int>(scan.lines.size()));

        std::string file;
        // Between 0 and 3 frames with payloads of 0 to 11 bytes, so the empty file and the empty
        // payload are covered too.
        for (int n = static_cast<int>(random() % 4); n > 0; --n) {
            std::string payload(random() % 12, '\0');
            for (char& c : payload)
                c = alphabet[random() % alphabet.size()];
            file += CheckedFrame(payload);
        }
        const korvel::FrameScan lines = korvel::LinesFromFrames(file);
        EXPECT_EQ(korvel::FramesFromLines(lines.lines), file) << testing::PrintToString(file);
    }
}

TEST(CommandFiles, EmptyLineSavesAsTheEmptyFrame)
{
    EXPECT_EQ(korvel::FramesFromLines({"", "[x1B]"}), "\x1B"
                                                      "PFF\x1B\\" +
                                                          CheckedFrame("\x1B"));
    // BytesOfLine adds no frame and no checksum: it only resolves the escapes. Hex digits may be
    // in either case, and "[xZZ]" stays as text because it is not a hex number.
    EXPECT_EQ(korvel::BytesOfLine("[x1B]P[x41]bc[x1b]\\ [xZZ]"), "\x1B"
                                                                 "PAbc\x1B\\ [xZZ]");
}

TEST(CommandFiles, TextFileSkipsEmptyLinesAndRoundTrips)
{
    EditorFolder f;
    // The input mixes a blank line, two CP1250 letters (ł, ó) and a last line without a line end.
    writeBytes(f.path("a.sek"), "0#s\r\n1#r\r\n\r\n2;0;0;1#r\r\n\xB3\xF3\r\nlast");
    Lines lines;
    ASSERT_TRUE(korvel::LoadTextFile(f.path("a.sek"), lines));
    EXPECT_EQ(lines, (Lines{"0#s", "1#r", "2;0;0;1#r", "łó", "last"}));
    ASSERT_TRUE(korvel::SaveTextFile(f.path("b.sek"), lines));
    // Saving ends each line with CR LF, the last one too, so the text is not byte for byte the one
    // first read: the blank line is gone and an end was added.
    EXPECT_EQ(readFile(f.path("b.sek")), "0#s\r\n1#r\r\n2;0;0;1#r\r\n\xB3\xF3\r\nlast\r\n");
    // Loading appends.
    ASSERT_TRUE(korvel::LoadTextFile(f.path("b.sek"), lines));
    // Five lines were already there and five more came from the file.
    EXPECT_EQ(lines.size(), 10u);
}

TEST(CommandFiles, TextLinesSplitAsTheBufferSplitsThem)
{
    // The editor's splitter must give the non-empty lines the buffer's
    // NextLine gives.
    const std::string inputs[] = {"a\r\nb",     "a\nb\n",     "\r\ra\r\n",   "a\rb\r\n",
                                  "a\r\r\nb\r", "\n\n\nx",    "x\r",         "\r",
                                  "",           "a\r\n\r\nb", "ab\r\rc\r\n", std::string("a\0b\nc", 5)};
    for (const std::string& in : inputs) {
        iBuffer buffer(in);
        Lines expected;
        // NextLine returns null at the end and an empty string for a blank line; the blank ones
        // are left out because the editor's splitter gives none.
        while (const char* line = buffer.NextLine())
            if (*line)
                expected.emplace_back(line);
        Lines got = korvel::TextLinesFromBytes(in);
        if (in.find('\0') != std::string::npos)
            continue; // NextLine stops a line at a zero byte; the editor keeps it
        EXPECT_EQ(got, expected) << testing::PrintToString(in);
    }
    EXPECT_EQ(korvel::TextLinesFromBytes(std::string("a\0b\nc", 5)), (Lines{std::string("a\0b", 3), "c"}));
}

TEST(CommandFiles, ForceExtensionTouchesTheFileNameOnly)
{
    struct Case {
        const char* in;
        const char* ext;
        const char* out;
    };
    // A name that already contains the extension in any case is kept, even with more after it, as
    // "abc.Sek.old" shows. Otherwise the name is cut at its first dot: "a.b.c" becomes "a.bin".
    const Case cases[] = {
        {"/tmp/x/abc", ".sek", "/tmp/x/abc.sek"},
        {"/tmp/x/abc.txt", ".sek", "/tmp/x/abc.sek"},
        {"/tmp/x/ABC.SEK", ".sek", "/tmp/x/ABC.SEK"},
        {"/tmp/x/abc.Sek.old", ".sek", "/tmp/x/abc.Sek.old"},
        {"/tmp/my.dir/abc", ".sek", "/tmp/my.dir/abc.sek"},
        {"/tmp/my.bin/abc", ".bin", "/tmp/my.bin/abc.bin"},
        {"/tmp/my.dir/a.b.c", ".bin", "/tmp/my.dir/a.bin"},
        {"abc", ".txt", "abc.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(korvel::ForceExtension(c.in, c.ext), c.out) << c.in;
    // The folder keeps its final slash, so folder and name put together give the path again; a
    // bare name has an empty folder.
    EXPECT_EQ(korvel::FolderOf("/a/b.c/d.bin"), "/a/b.c/");
    EXPECT_EQ(korvel::FileNameOf("/a/b.c/d.bin"), "d.bin");
    EXPECT_EQ(korvel::FolderOf("d.bin"), "");
}

TEST(CommandFiles, UnwritableTargetKeepsTheOldFile)
{
    EditorFolder f;
    writeBytes(f.path("keep.bin"), "old");
    EXPECT_FALSE(korvel::SaveBinaryFile(f.path("no/such/folder/x.bin"), {"0#s"}));
    EXPECT_FALSE(korvel::SaveTextFile("", {"0#s"}));
    fs::create_directory(f.path("ro"));
    writeBytes(f.path("ro/keep.sek"), "old");
    ::chmod(f.path("ro").c_str(), 0555);
    // The file itself can still be written, only its folder cannot. That the save must fail shows
    // that it needs to create an entry in the folder and does not overwrite the old file in place.
    if (::geteuid() != 0) { // root writes into a read-only folder all the same
        EXPECT_FALSE(korvel::SaveTextFile(f.path("ro/keep.sek"), {"new"}));
        EXPECT_EQ(readFile(f.path("ro/keep.sek")), "old");
    }
    ::chmod(f.path("ro").c_str(), 0755);
    EXPECT_EQ(readFile(f.path("keep.bin")), "old");
}

TEST(CommandFiles, ReadingTellsMissingUnreadableEmptyAndTooLarge)
{
    EditorFolder f;
    std::string bytes;
    EXPECT_EQ(korvel::ReadWholeFile(f.path("none.bin"), bytes), korvel::FileRead::Missing);
    // A folder exists but cannot be read as a file, so it is told apart from a missing one.
    EXPECT_EQ(korvel::ReadWholeFile(f.folder(), bytes), korvel::FileRead::Unreadable);
    writeBytes(f.path("empty.sek"), "");
    EXPECT_EQ(korvel::ReadWholeFile(f.path("empty.sek"), bytes), korvel::FileRead::Ok);
    EXPECT_TRUE(bytes.empty());
    // 100 MB without writing them: a sparse file.
    fs::resize_file((writeBytes(f.path("big.bin"), ""), f.path("big.bin")), 100u << 20);
    EXPECT_EQ(korvel::ReadWholeFile(f.path("big.bin"), bytes), korvel::FileRead::TooLarge);
    EXPECT_EQ(korvel::ProbeFile(f.path("big.bin")), korvel::FileRead::TooLarge);
    EXPECT_TRUE(bytes.empty());
    // A failed load must leave the caller's lines alone, because loading appends to them.
    Lines lines{"kept"};
    EXPECT_FALSE(korvel::LoadTextFile(f.path("big.bin"), lines));
    EXPECT_FALSE(korvel::LoadBinaryFile(f.path("none.bin"), lines));
    EXPECT_EQ(lines, Lines{"kept"});
    EXPECT_NE(korvel::FileReadProblem(korvel::FileRead::TooLarge, "x").find("za duży"), std::string::npos);
}

// Polish takes one form for 1, another for numbers ending in 2 to 4, and a third for the rest. The
// endings 12 to 14 belong to the third, hence "12 ramek" and "114 bajtów" beside "22 bajty".
TEST(CommandFiles, CountsInPolish)
{
    EXPECT_EQ(korvel::FramesAndSize(1, 1), "1 ramka, 1 bajt");
    EXPECT_EQ(korvel::FramesAndSize(2, 18), "2 ramki, 18 bajtów");
    EXPECT_EQ(korvel::FramesAndSize(12, 22), "12 ramek, 22 bajty");
    EXPECT_EQ(korvel::FramesAndSize(0, 0), "0 ramek, 0 bajtów");
    EXPECT_EQ(korvel::LinesAndSize(3, 114), "3 wiersze, 114 bajtów");
}

// A newline ends a line and does not open another: "a\n" is one line and "\n" is one empty line.
// Joining puts newlines between the lines only, so a final one is not restored.
TEST(CommandFiles, EditorLinesFollowTheTextArea)
{
    EXPECT_TRUE(korvel::SplitEditorLines("").empty());
    EXPECT_EQ(korvel::SplitEditorLines("a\n"), Lines{"a"});
    EXPECT_EQ(korvel::SplitEditorLines("a\n\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(korvel::SplitEditorLines("\n"), Lines{""});
    EXPECT_EQ(korvel::JoinEditorLines({"a", "", "b"}), "a\n\nb");
}

} // namespace
