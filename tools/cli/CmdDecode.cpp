// korvel-cli decode: reads an exchange back as commands and fields. It takes
// a record file (--record), a saved log monitor, or raw bytes ("-" for
// standard input). It also decodes the exchange log lines of -v --decode.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "app/PrinterErrors.h"
#include "app/StatusText.h"
#include "decode/FrameDecoder.h"
#include "link/CodePage.h"
#include "logs/ExchangeRecord.h"
#include "logs/MonitorLines.h"

namespace {

using korvel::decode::Decoder;
using korvel::decode::Direction;
using korvel::decode::Record;

// runDecode looks for this at the very start of the input to tell a record file from the other
// kinds.
constexpr const char* kRecordHeader = "# KORVEL zapis wymiany";

// The decoder names error numbers and status bits with the program's own texts.
const bool kDictionariesInstalled = [] {
    // Runs while the program's statics are set up, so the texts are in place before main starts a
    // command. The constant exists just to make that happen.
    korvel::decode::SetDecodeDictionaries({&PrinterErrorText, &InterpretEnq, &InterpretDle});
    return true;
}();

// Off until ParseCliOptions meets --decode; CliDecodeLogLine does nothing while it is off.
bool g_decodeLog = false;

// `time` is printed as a ready prefix and has to bring its own trailing space; input without times
// passes "".
void printRecords(const std::vector<Record>& records, const std::string& time, bool detail)
{
    for (const Record& r : records) {
        std::printf("%s%c %s\n", time.c_str(), korvel::decode::DirectionMark(r.direction),
                    korvel::decode::RecordSummary(r).c_str());
        if (detail) {
            for (const std::string& line : korvel::decode::RecordDetail(r))
                std::printf("      %s\n", line.c_str());
        }
    }
}

bool readAll(const std::string& path, std::string& bytes)
{
    if (path == "-") {
        char chunk[65536];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
            bytes.append(chunk, n);
        // fread returns 0 both at the end of input and on an error, and ferror tells the two
        // apart.
        return std::ferror(stdin) == 0;
    }
    std::error_code ec;
    // Folders and devices are turned down before the stream is opened. The error_code overload
    // makes a missing path a plain false, not an exception.
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int decodeRecordFile(const std::string& text, bool detail)
{
    std::vector<korvel::RecordEntry> entries;
    std::string error;
    if (!korvel::ParseExchangeRecord(text, entries, error)) {
        CliError("decode", error);
        return kCliRefused;
    }
    // One decoder serves the whole file, so what it carries over from one entry is there for the
    // next. It is told to finish at a Close entry and at the end of the file.
    Decoder decoder;
    std::vector<Record> out;
    for (const korvel::RecordEntry& e : entries) {
        const std::string time = korvel::TimeText(e.time) + " ";
        out.clear();
        switch (e.kind) {
        case korvel::RecordKind::Write:
            decoder.feed(Direction::ToPrinter, e.bytes, out);
            break;
        case korvel::RecordKind::Read:
            decoder.feed(Direction::FromPrinter, e.bytes, out);
            break;
        case korvel::RecordKind::Close:
            // What was still pending belongs before the closing of the port, so it is printed
            // ahead of the Close line itself.
            decoder.finish(out);
            printRecords(out, time, detail);
            out.clear();
            [[fallthrough]];
        default:
            // The record line without its own time.
            const std::string line = korvel::RecordLine(e);
            // Drops everything up to the first space, as the time has just been printed. Without a
            // space, npos + 1 wraps to 0 and the whole line is kept.
            std::printf("%s  %s\n", time.c_str(),
                        line.substr(std::min(line.size(), line.find(' ') + 1)).c_str());
            // Continues the outer loop, past the printing that the Write and Read cases share.
            continue;
        }
        printRecords(out, time, detail);
    }
    out.clear();
    // A file may end without a Close entry, so the rest is fetched here. It has no entry of its
    // own and is printed without a time.
    decoder.finish(out);
    printRecords(out, "", detail);
    return kCliOk;
}

// True for text that is well-formed UTF-8 (ASCII included).
bool isUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the sequence: 0xC5 is 110 in its top three bits, so 2.
        // A byte such as 0xB3 (ł in CP1250) fits no pattern, gives 0 and ends the check.
        const std::size_t n = b < 0x80           ? 1
                              : (b >> 5) == 0x6  ? 2
                              : (b >> 4) == 0xE  ? 3
                              : (b >> 3) == 0x1E ? 4
                                                 : 0;
        // The second test catches a sequence cut off by the end of the string and keeps the loop
        // below within bounds.
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// A monitor line as UTF-8: the monitor saves CP1250, -v writes UTF-8 (a
// CP1250 line with a Polish letter is never well-formed UTF-8).
std::string lineAsUtf8(const std::string& line)
{
    return isUtf8(line) ? line : korvel::Utf8FromAnsi(line);
}

// A saved monitor (CP1250) or a saved -v log (UTF-8): each question or
// answer decoded on its own.
int decodeMonitorSave(const std::string& text, bool detail)
{
    Decoder decoder;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the '\r' of a CRLF file on the line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string utf8 = lineAsUtf8(line);
        const korvel::LineDirection d = korvel::DirectionOf(utf8);
        const std::string bytes = korvel::BytesOf(utf8);
        // Lines that carry no exchange are kept as indented text, so the output still reads in the
        // order of the log.
        if (d == korvel::LineDirection::Other || bytes.empty()) {
            std::printf("  %s\n", utf8.c_str());
            continue;
        }
        const Direction dir =
            d == korvel::LineDirection::Question ? Direction::ToPrinter : Direction::FromPrinter;
        std::vector<Record> out;
        decoder.feed(dir, bytes, out);
        // Flushing after each line makes the decoder give up what it has, so an incomplete frame
        // doesn't run into the next line.
        decoder.flush(dir, out);
        printRecords(out, "", detail);
    }
    return kCliOk;
}

bool looksLikeMonitorSave(const std::string& text)
{
    // The start of the input is enough to decide, and a large raw file isn't converted as a whole.
    const std::string head = text.substr(0, 4096);
    const std::string utf8 = korvel::Utf8FromAnsi(head);
    // Looks at the bytes both ways. A log already in UTF-8 shows its "ź" only in the unconverted
    // text, a CP1250 save only after conversion.
    return head.find("> Odpowiedź: ") != std::string::npos ||
           utf8.find("> Zapytanie: ") != std::string::npos ||
           utf8.find("> Odpowiedź: ") != std::string::npos ||
           utf8.find("> Brak odpowiedzi") != std::string::npos;
}

// Settles the kind of input in a fixed order: the record header, then monitor lines, then raw
// bytes as the fallback. --raw skips the guessing, for raw data that happens to look like one of
// the others.
int runDecode(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {"--answers", "--detail", "--raw"}))
        return CliUsageError("decode", options.error);
    if (options.positional.size() != 1)
        return CliUsageError("decode", "podaj jeden plik (albo - dla standardowego wejścia)");
    const std::string& path = options.positional[0];
    std::string bytes;
    if (!readAll(path, bytes)) {
        CliError("decode", "nie można odczytać pliku \"" + path + "\"");
        return kCliNoAnswer;
    }
    // Nothing to decode is said, so that an empty result is not mistaken for a silent fault.
    if (bytes.empty()) {
        CliError("decode", (path == "-" ? std::string("standardowe wejście") : "plik \"" + path + "\"") +
                               " nie zawiera żadnych bajtów");
        return kCliOk;
    }
    const bool detail = options.flags.count("--detail") != 0;
    if (!options.flags.count("--raw")) {
        if (bytes.rfind(kRecordHeader, 0) == 0)
            return decodeRecordFile(bytes, detail);
        if (looksLikeMonitorSave(bytes))
            return decodeMonitorSave(bytes, detail);
    }
    // The direction matters for raw bytes alone, as the other two formats tell it for each entry
    // or line.
    const Direction d = options.flags.count("--answers") ? Direction::FromPrinter : Direction::ToPrinter;
    printRecords(korvel::decode::DecodeBytes(d, bytes), "", detail);
    return kCliOk;
}

// The constant's initializer puts the command in the registry before main runs; the value isn't
// needed afterwards.
const bool registered = RegisterCliCommand(
    {"decode",
     "decode PLIK|- [--detail] [--raw] [--answers]: odczytuje wymianę jako rozkazy i pola (zapis --record, "
     "zapis monitora albo surowe bajty; --detail: pola w osobnych liniach, --raw: plik to surowe bajty, "
     "--answers: surowe bajty są odpowiedziami drukarki)",
     &runDecode});

} // namespace

void CliSetLogDecoding(bool on)
{
    g_decodeLog = on;
}

// Called by StderrLogSink for each line it prints. An empty result means that decoding is off or
// the line carries no exchange bytes.
std::vector<std::string> CliDecodeLogLine(const std::string& line)
{
    std::vector<std::string> lines;
    if (!g_decodeLog)
        return lines;
    // One decoder for the run, so that a status byte is read as the answer to its query.
    static Decoder decoder;
    const korvel::LineDirection d = korvel::DirectionOf(line);
    const std::string bytes = korvel::BytesOf(line);
    if (d == korvel::LineDirection::Other || bytes.empty())
        return lines;
    const Direction dir =
        d == korvel::LineDirection::Question ? Direction::ToPrinter : Direction::FromPrinter;
    std::vector<Record> out;
    decoder.feed(dir, bytes, out);
    // The sink prints the result right under its line, so nothing may be held back for a later
    // call.
    decoder.flush(dir, out);
    for (const Record& r : out)
        lines.push_back(std::string(1, korvel::decode::DirectionMark(r.direction)) + " " +
                        korvel::decode::RecordSummary(r));
    return lines;
}
