/*
 * Converts command lines to and from two file forms and reads and writes those files. A text file
 * holds one escaped command per line in the ANSI code page; a binary file holds frames of ESC P, a
 * Mazovia payload, two checksum digits and ESC \. Lines in memory are UTF-8, so decoding ends with
 * Utf8FromAnsi and encoding begins with the step back to ANSI. Whole-file reads pass through
 * ReadWholeFile, which empties its buffer on failure, and writes through writeBytes.
 */
#include "sequences/CommandFiles.h"

#include <algorithm>
#include <cctype>

#include "link/Conversion.h"
#include "link/Ibuffer.h"
#include "platform/AtomicFile.h"
#include "platform/FileReader.h"
#include "platform/Paths.h"

namespace korvel {

namespace {

constexpr char kEsc = '\x1B';

std::string toMazovia(const std::string& bytes)
{
    iBuffer b(bytes);
    b.ToMazovia();
    return b.ToString();
}

std::string escaped(std::string_view bytes)
{
    iBuffer b(bytes);
    b.Escape();
    return b.ToString();
}

bool writeBytes(const std::string& path, const std::string& bytes)
{
    // An empty path counts as a failed save. FileSaveProblem tells the user that the old file is
    // unchanged, so the writer used here has to replace a file completely or not at all.
    if (path.empty())
        return false;
    return writeFileAtomically(path, bytes.data(), bytes.size());
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

FileRead fromReader(FileReadStatus status)
{
    // A folder, a pipe or a device is as unreadable to the editors as a file
    // they may not open.
    if (status == FileReadStatus::Missing)
        return FileRead::Missing;
    if (status == FileReadStatus::TooLarge)
        return FileRead::TooLarge;
    return status == FileReadStatus::Ok ? FileRead::Ok : FileRead::Unreadable;
}

// Calls `each` with every piece of the text between LF bytes; the text after
// the last LF is a piece when it is not empty.
template <typename Each> void forEachLine(std::string_view text, Each each)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        each(text.substr(pos, end - pos));
        // Without a further LF, end is the text size and pos moves past it, which ends the loop.
        // "a", LF, LF, "b", LF gives a, an empty piece and b.
        pos = end + 1;
    }
}

} // namespace

FileRead ReadWholeFile(const std::string& path, std::string& bytes, std::size_t limit)
{
    const FileRead read = fromReader(ReadRegularFile(path, bytes, limit));
    // Whatever a failed read left in the buffer is dropped, so the caller gets the whole file or
    // nothing.
    if (read != FileRead::Ok)
        bytes.clear();
    return read;
}

FileRead ProbeFile(const std::string& path, std::size_t limit)
{
    return fromReader(ProbeRegularFile(path, limit));
}

std::string FileReadProblem(FileRead result, const std::string& path)
{
    switch (result) {
    case FileRead::Ok:
        return {};
    case FileRead::Missing:
        return "Brak pliku:\n" + path;
    case FileRead::Unreadable:
        return "Nie można odczytać pliku:\n" + path;
    case FileRead::TooLarge:
        // The shift divides by 1048576, so the message shows whole megabytes, rounded down.
        return "Plik jest za duży do edycji (ponad " + std::to_string(kMaxEditorFileBytes >> 20) + " MB):\n" +
               path;
    }
    return {};
}

std::string FileSaveProblem(const std::string& path)
{
    return "Nie udało się zapisać pliku:\n" + path + "\nPlik na dysku nie został zmieniony.";
}

std::size_t Utf8Characters(const std::string& text)
{
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

// Blank lines are dropped, so the result can be shorter than the file's line count: "A\r\n\r\n\rB"
// gives A and B.
std::vector<std::string> TextLinesFromBytes(std::string_view bytes)
{
    std::vector<std::string> lines;
    forEachLine(bytes, [&lines](std::string_view line) {
        // A CR that starts what is left counts as a break of its own.
        while (!line.empty() && line.front() == '\r')
            line.remove_prefix(1);
        // One CR at most goes here, the one that belongs to a CR LF end.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            lines.push_back(Utf8FromAnsi(line));
    });
    return lines;
}

// The last line gets its CR LF too, and an empty list gives an empty file.
std::string TextBytesFromLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) {
        AppendAnsiFromUtf8(out, line);
        out += "\r\n";
    }
    return out;
}

FrameScan LinesFromFrames(std::string_view bytes)
{
    FrameScan scan;
    iBuffer converted(bytes);
    // The markers are searched after this conversion, which therefore has to leave ESC, P and the
    // backslash as they are.
    converted.FromMazovia();
    // data and the payloads cut from it look into converted, which must stay alive and unchanged
    // until the loop ends.
    const std::string_view data = converted.View();
    std::size_t pos = 0;
    for (;;) {
        const std::size_t start = data.find("\x1BP", pos);
        if (start == std::string_view::npos)
            break;
        const std::size_t body = start + 2;
        const std::size_t end = data.find("\x1B\\", body);
        if (end == std::string_view::npos) {
            scan.openFrame = true;
            break;
        }
        // Fewer than two bytes between the markers give an empty line that still counts as a
        // frame; the size test also keeps the unsigned subtraction from wrapping.
        std::string_view payload = data.substr(body, end - body);
        // The two checksum characters are not part of the line.
        payload = payload.size() < 2 ? std::string_view{} : payload.substr(0, payload.size() - 2);
        // Escaping turns the payload into editable text; BytesOfLine undoes it when the line is
        // framed or sent.
        scan.lines.push_back(Utf8FromAnsi(escaped(payload)));
        pos = end + 2;
    }
    return scan;
}

std::string FrameOfLine(const std::string& line)
{
    static const char digits[] = "0123456789ABCDEF";
    const std::string payload = toMazovia(BytesOfLine(line));
    // The checksum starts at FF and takes in every payload byte by XOR, after the Mazovia
    // conversion. Payload "A" is 41 hex and FF ^ 41 = BE, so the frame is ESC P, "A", "BE", ESC \.
    unsigned sum = 0xFF;
    for (const char c : payload)
        sum ^= static_cast<unsigned char>(c);
    std::string frame;
    // Six bytes surround the payload: two for each marker and two for the checksum.
    frame.reserve(payload.size() + 6);
    frame += kEsc;
    frame += 'P';
    frame += payload;
    frame += digits[(sum >> 4) & 15];
    frame += digits[sum & 15];
    frame += kEsc;
    frame += '\\';
    return frame;
}

// Frames follow one another with nothing between them. An empty line is not skipped: it becomes a
// frame holding only the checksum FF.
std::string FramesFromLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += FrameOfLine(line);
    return out;
}

std::string BytesOfLine(const std::string& line)
{
    // The conversion comes before Unescape, so the raw bytes that escapes stand for are never read
    // as UTF-8.
    iBuffer b(AnsiFromUtf8(line));
    b.Unescape();
    return b.ToString();
}

bool LoadTextFile(const std::string& path, std::vector<std::string>& lines)
{
    std::string bytes;
    if (ReadWholeFile(path, bytes) != FileRead::Ok)
        return false;
    std::vector<std::string> read = TextLinesFromBytes(bytes);
    // The lines are added behind those the caller already has; a failed read returns earlier and
    // leaves them untouched.
    lines.insert(lines.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    return true;
}

bool SaveTextFile(const std::string& path, const std::vector<std::string>& lines)
{
    return writeBytes(path, TextBytesFromLines(lines));
}

bool LoadBinaryFile(const std::string& path, std::vector<std::string>& lines)
{
    std::string bytes;
    if (ReadWholeFile(path, bytes) != FileRead::Ok)
        return false;
    FrameScan scan = LinesFromFrames(bytes);
    lines.insert(lines.end(), std::make_move_iterator(scan.lines.begin()),
                 std::make_move_iterator(scan.lines.end()));
    return true;
}

bool SaveBinaryFile(const std::string& path, const std::vector<std::string>& lines)
{
    return writeBytes(path, FramesFromLines(lines));
}

// Walks the markers as LinesFromFrames does, but over the raw bytes and without building lines. A
// frame still open at the end is not counted.
int CountFrames(std::string_view bytes)
{
    int frames = 0;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t start = bytes.find("\x1BP", pos);
        if (start == std::string_view::npos)
            return frames;
        const std::size_t end = bytes.find("\x1B\\", start + 2);
        if (end == std::string_view::npos)
            return frames;
        ++frames;
        pos = end + 2;
    }
}

namespace {

// Polish counted nouns: 1 ramka, 2-4 ramki (not 12-14), otherwise ramek.
std::string counted(long long n, const char* one, const char* few, const char* many)
{
    // The last two digits are needed for the exception: 22 takes the few form, 12 the many form.
    // 21 takes many as well, since only 1 itself is singular.
    const long long tens = n % 100;
    const long long units = n % 10;
    const char* word = many;
    if (n == 1)
        word = one;
    else if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
        word = few;
    return std::to_string(n) + " " + word;
}

} // namespace

std::string FramesAndSize(int frames, std::size_t size)
{
    return counted(frames, "ramka", "ramki", "ramek") + ", " +
           counted(static_cast<long long>(size), "bajt", "bajty", "bajtów");
}

std::string LinesAndSize(int lines, std::size_t size)
{
    return counted(lines, "wiersz", "wiersze", "wierszy") + ", " +
           counted(static_cast<long long>(size), "bajt", "bajty", "bajtów");
}

// Keeps empty lines between others, unlike TextLinesFromBytes, and changes no bytes; an LF at the
// very end adds no further line.
std::vector<std::string> SplitEditorLines(std::string_view text)
{
    std::vector<std::string> lines;
    forEachLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::string JoinEditorLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // LF stands between lines only. A list of "A" and an empty line becomes "A" and one LF,
        // which SplitEditorLines reads back as "A" alone.
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}

std::string ForceExtension(const std::string& path, const std::string& ext)
{
    const std::string folder = FolderOf(path);
    std::string name = FileNameOf(path);
    // A path that already has the extension comes back unchanged, with its own letter case.
    if (NameHasExtension(name, upper(ext)))
        return path;
    // The name is cut at its first dot: "a.b.txt" forced to ".sek" becomes "a.sek". The folder was
    // split off before, so dots in folder names do not count.
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return folder + name + ext;
}

} // namespace korvel
