// Link subcommands of korvel-cli: frame, enq, dle, bel, identify, clock,
// status and send. All but frame talk to a printer through DrukarkaClass.

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "Cli.h"
#include "link/Conversion.h"
#include "link/Drukarka.h"

namespace {

// Silence after which the answer to `send` counts as complete.
constexpr int kSendSilenceMs = 1000;
// Upper limit of --timeout in milliseconds, itself still accepted.
constexpr int kMaxSilenceMs = 60000;

// Command text typed in UTF-8, with "[xHH]" for any byte, as CP1250 bytes.
iBuffer commandBytes(const std::string& typed)
{
    // The conversion has to come before Unescape. "[x9C]" is plain ASCII and passes through it
    // untouched, then becomes the single byte 0x9C; unescaped first, that byte would be taken for
    // part of a UTF-8 text.
    iBuffer bytes(std::string_view(korvel::AnsiFromUtf8(typed)));
    bytes.Unescape();
    return bytes;
}

// The [xHH] form of a buffer. Escape() works in place, so it is given a copy and the caller's
// frame or answer stays as it was.
std::string escaped(const iBuffer& bytes)
{
    iBuffer e(bytes);
    e.Escape();
    return e.ToString();
}

// Printer text for the terminal: CP1250 to UTF-8, control bytes escaped.
std::string printable(const std::string& bytes)
{
    std::string safe;
    for (char c : bytes) {
        // Made unsigned before the comparison: where char is signed, a CP1250 letter such as 0xB3
        // would be negative, pass as less than 0x20 and be printed as a control byte.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "[x%02X]", b);
            safe += hex;
        } else {
            safe += c;
        }
    }
    // Converted only after escaping, because the loop judges single CP1250 bytes. The escapes it
    // added are ASCII and come through unchanged: 0x0A ends up as "[x0A]", 0xB3 as "ł".
    return korvel::Utf8FromAnsi(safe);
}

// Accepts only a text that is a decimal int from end to end: "12" and "-1" pass, while "", "+5", "
// 5", "12a" and a number too large for int fail. After "12a" value already holds 12, so callers
// must not use it when the result is false.
bool parseNumber(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end && !text.empty();
}

void noAnswer(const char* name)
{
    CliError(name, "brak odpowiedzi drukarki");
}

// Parses the options and opens the printer; kCliOk when the exchange may start.
int prepare(const char* name, const std::vector<std::string>& args, CliOptions& options,
            DrukarkaClass& printer, StderrLogSink& sink, std::size_t maxPositional,
            const std::set<std::string>& flags = {}, const std::set<std::string>& valued = {})
{
    // A wrong command line ends here, before the port is opened. Commands that take numbers as
    // arguments do these steps themselves, so that the numbers too are checked before the printer
    // is reached.
    if (!ParseCliOptions(args, options, flags, valued))
        return CliUsageError(name, options.error);
    if (options.positional.size() > maxPositional)
        return CliUsageError(name, "za dużo argumentów");
    return CliOpenPrinter(name, options, printer, sink);
}

int runFrame(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {"--no-checksum"}))
        return CliUsageError("frame", options.error);
    // A command with spaces has to be quoted in the shell; unquoted it arrives as several
    // arguments and is refused.
    if (options.positional.size() != 1)
        return CliUsageError("frame", "podaj jeden TEKST polecenia");
    // The frame is built on a printer without a port: the write fails, the
    // buffer holds the frame all the same.
    DrukarkaClass printer;
    iBuffer frame = commandBytes(options.positional[0]);
    if (options.flags.count("--no-checksum"))
        printer.SendFrameNoChecksum(frame);
    else
        printer.SendFrame(frame);
    std::printf("%s\n", escaped(frame).c_str());
    return kCliOk;
}

// Shared body of enq and dle, which differ only in the query sent and in the name used in
// messages.
int runByteQuery(const char* name, bool dle, const std::vector<std::string>& args)
{
    CliOptions options;
    DrukarkaClass printer;
    StderrLogSink sink;
    if (const int rc = prepare(name, args, options, printer, sink, 0); rc != kCliOk)
        return rc;
    const std::int8_t answer = dle ? printer.QueryDLE() : printer.QueryENQ();
    // Asked before the answer is looked at, so that a broken connection is reported as such and
    // not as a silent printer. The other commands keep the same order.
    if (CliLineLost(name, printer))
        return kCliNoAnswer;
    if (answer == -1) {
        noAnswer(name);
        return kCliNoAnswer;
    }
    // The answer is signed, so it goes through uint8_t first. A byte 0x90 is held as -112 and
    // would otherwise be widened to 0xFFFFFF90.
    std::printf("0x%02X\n", static_cast<unsigned>(static_cast<std::uint8_t>(answer)));
    return kCliOk;
}

int runEnq(const std::vector<std::string>& args)
{
    return runByteQuery("enq", false, args);
}
int runDle(const std::vector<std::string>& args)
{
    return runByteQuery("dle", true, args);
}

int runBel(const std::vector<std::string>& args)
{
    CliOptions options;
    DrukarkaClass printer;
    StderrLogSink sink;
    if (const int rc = prepare("bel", args, options, printer, sink, 0); rc != kCliOk)
        return rc;
    // No reply is read after BEL, so success means only that the line was still there after
    // sending.
    printer.SendBEL();
    if (CliLineLost("bel", printer))
        return kCliNoAnswer;
    return kCliOk;
}

int runIdentify(const std::vector<std::string>& args)
{
    CliOptions options;
    DrukarkaClass printer;
    StderrLogSink sink;
    if (!ParseCliOptions(args, options))
        return CliUsageError("identify", options.error);
    // Stays 0 when no form is given, which is neither 1 nor 2 and so asks for the whole answer.
    int form = 0;
    if (options.positional.size() > 1)
        return CliUsageError("identify", "za dużo argumentów");
    if (!options.positional.empty() && !parseNumber(options.positional[0], form))
        return CliUsageError("identify", "błędna POSTAĆ \"" + options.positional[0] + "\"");
    if (const int rc = CliOpenPrinter("identify", options, printer, sink); rc != kCliOk)
        return rc;
    const std::string text = printer.Identify(form);
    if (CliLineLost("identify", printer))
        return kCliNoAnswer;
    // An empty text has two causes. No bytes at all means a silent printer; bytes without an
    // identification are shown in escaped form below, so that the user can see what came back.
    if (printer.LastAnswer().Length() == 0) {
        noAnswer("identify");
        return kCliNoAnswer;
    }
    if (text.empty()) {
        CliError("identify", "odpowiedź bez identyfikacji: " + escaped(printer.LastAnswer()));
        return kCliNoAnswer;
    }
    std::printf("%s\n", printable(text).c_str());
    return kCliOk;
}

int runClock(const std::vector<std::string>& args)
{
    // Setting the clock is recognized from the raw arguments before any parsing, because its
    // options are not among those that prepare() is given below.
    if (CliClockSettingRequested(args))
        return RunClockSetting(args);
    CliOptions options;
    DrukarkaClass printer;
    StderrLogSink sink;
    if (const int rc = prepare("clock", args, options, printer, sink, 0); rc != kCliOk)
        return rc;
    const std::string text = printer.ReadClock();
    if (CliLineLost("clock", printer))
        return kCliNoAnswer;
    if (printer.LastAnswer().Length() == 0) {
        noAnswer("clock");
        return kCliNoAnswer;
    }
    std::printf("%s\n", text.c_str());
    return kCliOk;
}

int runStatus(const std::vector<std::string>& args)
{
    CliOptions options;
    DrukarkaClass printer;
    StderrLogSink sink;
    if (!ParseCliOptions(args, options))
        return CliUsageError("status", options.error);
    if (options.positional.size() > 2)
        return CliUsageError("status", "za dużo argumentów");
    int command = 0;
    // Lies outside 0 to 10, so leaving the selector out prints the whole answer.
    int selector = -1;
    if (options.positional.size() >= 1 && !parseNumber(options.positional[0], command))
        return CliUsageError("status", "błędne POLECENIE \"" + options.positional[0] + "\"");
    if (options.positional.size() == 2 && !parseNumber(options.positional[1], selector))
        return CliUsageError("status", "błędny SELEKTOR \"" + options.positional[1] + "\"");
    if (const int rc = CliOpenPrinter("status", options, printer, sink); rc != kCliOk)
        return rc;
    printer.ReadStatus(command, selector);
    if (CliLineLost("status", printer))
        return kCliNoAnswer;
    const iBuffer& answer = printer.LastAnswer();
    if (answer.Length() == 0) {
        noAnswer("status");
        return kCliNoAnswer;
    }
    // Selectors 0 to 10 pick one item of the answer. "status 0 3" prints item 3 as text, while
    // "status 0" and "status 0 11" print the whole answer with its control bytes escaped.
    if (selector < 0 || selector > 10)
        std::printf("%s\n", escaped(answer).c_str());
    else
        std::printf("%s\n", printable(korvel::StatusItem(answer, selector)).c_str());
    return kCliOk;
}

int runSend(const std::vector<std::string>& args)
{
    CliOptions options;
    DrukarkaClass printer;
    StderrLogSink sink;
    if (!ParseCliOptions(args, options, {"--no-checksum", "--no-wait"}, {"--timeout"}))
        return CliUsageError("send", options.error);
    if (options.positional.size() != 1)
        return CliUsageError("send", "podaj jeden TEKST polecenia");
    int silence = kSendSilenceMs;
    // The default stays unless the option is given, in which case parseNumber writes over it.
    // Values from 1 to 60000 pass; 0, a negative number or a text like "5s" ends in the usage
    // error before the port is opened.
    if (options.values.count("--timeout") &&
        (!parseNumber(options.values["--timeout"], silence) || silence < 1 || silence > kMaxSilenceMs))
        return CliUsageError("send", "błędny czas oczekiwania \"" + options.values["--timeout"] + "\"");
    if (const int rc = CliOpenPrinter("send", options, printer, sink); rc != kCliOk)
        return rc;
    iBuffer frame = commandBytes(options.positional[0]);
    const bool sent =
        options.flags.count("--no-checksum") ? printer.SendFrameNoChecksum(frame) : printer.SendFrame(frame);
    if (CliLineLost("send", printer))
        return kCliNoAnswer;
    // Reached with the line still up, so this is a frame that could not be sent for another
    // reason.
    if (!sent) {
        CliError("send", "nie udało się wysłać ramki");
        return kCliNoAnswer;
    }
    // Placed after both checks, so even without waiting the exit code tells whether the frame went
    // out.
    if (options.flags.count("--no-wait"))
        return kCliOk;
    iBuffer answer;
    // The time is a length of silence, not a limit for the whole reply, so a printer that keeps
    // sending can hold the command for longer than this.
    printer.ReadReply(answer, silence);
    if (CliLineLost("send", printer))
        return kCliNoAnswer;
    if (answer.Length() == 0) {
        noAnswer("send");
        return kCliNoAnswer;
    }
    std::printf("%s\n", escaped(answer).c_str());
    return kCliOk;
}

// The calls are joined by && only to fit into one initializer, run during static initialization.
// They go in the written order, and a false result from one would leave those after it
// unregistered.
const bool registered =
    RegisterCliCommand({"frame",
                        "frame [--no-checksum] TEKST: bajty ramki polecenia w postaci [xHH] "
                        "(TEKST w UTF-8, dowolny bajt jako [xHH])",
                        &runFrame}) &&
    RegisterCliCommand({"enq", "enq --port PORT [--speed N] [-v]: bajt statusu ENQ drukarki", &runEnq}) &&
    RegisterCliCommand({"dle", "dle --port PORT [--speed N] [-v]: bajt statusu DLE drukarki", &runDle}) &&
    RegisterCliCommand(
        {"bel", "bel --port PORT [--speed N] [-v]: sygnał dźwiękowy drukarki (BEL)", &runBel}) &&
    RegisterCliCommand({"identify",
                        "identify --port PORT [--speed N] [-v] [POSTAĆ]: identyfikacja drukarki "
                        "(1 typ, 2 wersja, inna cała odpowiedź)",
                        &runIdentify}) &&
    RegisterCliCommand(
        {"clock",
         "clock --port PORT [--speed N] [-v] [--set TEKST | --set-system] [--dry-run]: data i godzina zegara "
         "drukarki; ustawia ją z tekstu jak w oknie daty albo z zegara komputera",
         &runClock}) &&
    RegisterCliCommand({"status",
                        "status --port PORT [--speed N] [-v] [POLECENIE [SELEKTOR]]: status drukarki "
                        "(domyślnie 0 i cała odpowiedź)",
                        &runStatus}) &&
    RegisterCliCommand({"send",
                        "send --port PORT [--speed N] [-v] [--no-checksum] [--no-wait] [--timeout MS] "
                        "TEKST: wysyła ramkę polecenia i wypisuje odpowiedź",
                        &runSend});

} // namespace
