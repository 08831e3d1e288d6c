#include "sequences/CommandFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "link/Conversion.h"
#include "link/Ibuffer.h"
#include "platform/AtomicFile.h"

namespace korvel {

namespace {

constexpr char kEsc = '\x1B';

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string toMazovia(std::string bytes)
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

// What the file's status alone tells: Missing, Unreadable, or Ok to open it.
FileRead statusOf(const std::string& path, std::filesystem::file_status& st)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    st = fs::status(path, ec);
    if (path.empty() || st.type() == fs::file_type::not_found)
        return FileRead::Missing;
    if (ec || st.type() == fs::file_type::directory)
        return FileRead::Unreadable;
    return FileRead::Ok;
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
        pos = end + 1;
    }
}

} // namespace

FileRead ReadWholeFile(const std::string& path, std::string& bytes, std::size_t limit)
{
    bytes.clear();
    std::filesystem::file_status st;
    if (const FileRead problem = statusOf(path, st); problem != FileRead::Ok)
        return problem;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return errno == ENOENT ? FileRead::Missing : FileRead::Unreadable;
    // Read in pieces up to the limit: the size a special file reports says
    // nothing, and a file may grow while it is read.
    char piece[64 * 1024];
    for (;;) {
        const std::size_t got = std::fread(piece, 1, sizeof piece, f.get());
        if (bytes.size() + got > limit) {
            bytes.clear();
            return FileRead::TooLarge;
        }
        bytes.append(piece, got);
        if (got < sizeof piece)
            break;
    }
    if (std::ferror(f.get())) {
        bytes.clear();
        return FileRead::Unreadable;
    }
    return FileRead::Ok;
}

FileRead ProbeFile(const std::string& path, std::size_t limit)
{
    namespace fs = std::filesystem;
    fs::file_status st;
    if (const FileRead problem = statusOf(path, st); problem != FileRead::Ok)
        return problem;
    if (st.type() == fs::file_type::regular) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path, ec);
        if (!ec && size > limit)
            return FileRead::TooLarge;
    }
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    return f ? FileRead::Ok : FileRead::Unreadable;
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

std::vector<std::string> TextLinesFromBytes(std::string_view bytes)
{
    std::vector<std::string> lines;
    forEachLine(bytes, [&lines](std::string_view line) {
        // A CR that starts what is left counts as a break of its own.
        while (!line.empty() && line.front() == '\r')
            line.remove_prefix(1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty())
            lines.push_back(Utf8FromAnsi(line));
    });
    return lines;
}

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
    converted.FromMazovia();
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
        std::string_view payload = data.substr(body, end - body);
        // The two checksum characters are not part of the line.
        payload = payload.size() < 2 ? std::string_view{} : payload.substr(0, payload.size() - 2);
        scan.lines.push_back(Utf8FromAnsi(escaped(payload)));
        pos = end + 2;
    }
    return scan;
}

std::string FrameOfLine(const std::string& line)
{
    static const char digits[] = "0123456789ABCDEF";
    const std::string payload = toMazovia(BytesOfLine(line));
    unsigned sum = 0xFF;
    for (const char c : payload)
        sum ^= static_cast<unsigned char>(c);
    std::string frame;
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

std::string FramesFromLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += FrameOfLine(line);
    return out;
}

std::string BytesOfLine(const std::string& line)
{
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
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool NameHasExtension(const std::string& name, const std::string& upperExt)
{
    return upper(name).find(upperExt) != std::string::npos;
}

std::string ForceExtension(const std::string& path, const std::string& ext)
{
    const std::string folder = FolderOf(path);
    std::string name = FileNameOf(path);
    if (NameHasExtension(name, upper(ext)))
        return path;
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return folder + name + ext;
}

} // namespace korvel
