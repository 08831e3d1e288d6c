#pragma once
// The two file forms of printer commands the editors move lines between, and
// the small path rules the editors and the sender share.
//
// Editor lines are UTF-8 texts in which every byte outside 0x20..0x7E may be
// written as "[xHH]". A .sek file holds one line per text line in CP1250,
// each followed by CR LF. A .bin file is a concatenation of printer frames,
// one per line: ESC P, the line's bytes (escapes decoded, CP1250 converted to
// Mazovia), two upper-case hexadecimal checksum characters (0xFF combined by
// exclusive or with every payload byte), ESC \. Nothing else is stored.
//
// Writing replaces a file atomically: on any error the old file stays and the
// result is false.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Paths.h"

namespace korvel {

// Files above this size are not taken into an editor: a command file is a
// few kilobytes, and a text area of hundreds of megabytes would freeze the
// window.
constexpr std::size_t kMaxEditorFileBytes = std::size_t{8} << 20;

enum class FileRead {
    Ok,         // the bytes were read (possibly none)
    Missing,    // no such file
    Unreadable, // a directory, no permission, or a read error
    TooLarge    // larger than the limit; nothing read
};

// Reads a whole file, at most `limit` bytes.
FileRead ReadWholeFile(const std::string& path, std::string& bytes, std::size_t limit = kMaxEditorFileBytes);
// What ReadWholeFile would give, without reading the bytes.
FileRead ProbeFile(const std::string& path, std::size_t limit = kMaxEditorFileBytes);
// A sentence for the user about a failed read (Polish); empty for Ok.
std::string FileReadProblem(FileRead result, const std::string& path);
// The sentence for a file that could not be replaced (Polish).
std::string FileSaveProblem(const std::string& path);
// Characters of a UTF-8 text (continuation bytes not counted).
std::size_t Utf8Characters(const std::string& text);

// The lines of a .sek file's bytes: a line ends at LF, a CR before the LF is
// dropped (as are CR bytes that start a line); empty lines are skipped.
std::vector<std::string> TextLinesFromBytes(std::string_view bytes);
// The .sek bytes of the lines: each in CP1250, then CR LF.
std::string TextBytesFromLines(const std::vector<std::string>& lines);

// What a .bin file's bytes hold.
struct FrameScan {
    std::vector<std::string> lines; // one escaped line per complete frame
    bool openFrame = false;         // a frame without its ESC \ at the end was dropped
};
FrameScan LinesFromFrames(std::string_view bytes);
// The frame of one editor line; the frames of all lines, in order.
std::string FrameOfLine(const std::string& line);
std::string FramesFromLines(const std::vector<std::string>& lines);
// The bytes a line stands for when it is transmitted as it is: CP1250 with
// its "[xHH]" escapes decoded (no frame, no Mazovia).
std::string BytesOfLine(const std::string& line);

// The four file functions of the command editor: the Load functions append
// to `lines` and are false when the file could not be read (a missing file
// included); the Save functions are false when the file was not replaced.
bool LoadTextFile(const std::string& path, std::vector<std::string>& lines);
bool SaveTextFile(const std::string& path, const std::vector<std::string>& lines);
bool LoadBinaryFile(const std::string& path, std::vector<std::string>& lines);
bool SaveBinaryFile(const std::string& path, const std::vector<std::string>& lines);

// Complete frames (ESC P ... ESC \) in a .bin file's bytes.
int CountFrames(std::string_view bytes);
// "N ramek, M bajtów" and "N wierszy, M bajtów" (Polish plural forms).
std::string FramesAndSize(int frames, std::size_t size);
std::string LinesAndSize(int lines, std::size_t size);

// Lines of an editor text: split at LF; an empty text has no lines, and an
// empty line after the last line break is not a line.
std::vector<std::string> SplitEditorLines(std::string_view text);
std::string JoinEditorLines(const std::vector<std::string>& lines);

// Gives the path the extension `ext` (".sek", ".bin", ".txt") unless its file
// name already contains it in any letter case: the file name is cut at its
// first '.' and the extension appended. Folders are never touched.
std::string ForceExtension(const std::string& path, const std::string& ext);

} // namespace korvel
