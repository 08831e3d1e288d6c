// Shared pieces of korvel-cli: the registry, option parsing, messages and
// opening a printer for --port.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Cli.h"
#include "link/SerialLine.h"
#include "logs/ExchangeRecord.h"
#include "platform/ProgramFolder.h"
#include "ports/ComMap.h"
#include "ports/PortOpenMessage.h"

namespace {

// The list is a function-local static because commands are registered from initializers of
// namespace-scope constants, whose order between files the language leaves open. The first call
// builds the vector, whichever file makes it.
std::vector<CliCommand>& registry()
{
    static std::vector<CliCommand> commands;
    return commands;
}

// Matches the name exactly, case included. The pointer leads into the registry's vector, which a
// later registration may move, so it is to be used at once and not kept.
const CliCommand* findCommand(const char* name)
{
    for (const CliCommand& c : registry())
        if (std::string(c.name) == name)
            return &c;
    return nullptr;
}

// Line speeds a serial port may be set to; anything else is a typing error.
constexpr int kMinSpeed = 50;
constexpr int kMaxSpeed = 4000000;

// The whole text must be a decimal number in range; on failure `speed` keeps its old value. "9600"
// passes, "9600x" stops before the end, "" and " 9600" give no number, and "4000001" is over the
// limit.
bool parseSpeed(const std::string& text, int& speed)
{
    int value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    // A number too big for an int is consumed to its end, so only `ec` tells that case apart.
    if (ec != std::errc() || p != end || value < kMinSpeed || value > kMaxSpeed)
        return false;
    speed = value;
    return true;
}

// The --record file of this run (its failed lines are read at the end).
std::shared_ptr<korvel::ExchangeRecorder>& recorder()
{
    static std::shared_ptr<korvel::ExchangeRecorder> r;
    return r;
}
// Kept apart from the recorder so that CliFinishRecording can still name the file after it has
// reset the recorder.
std::string& recordPath()
{
    static std::string path;
    return path;
}

// The serial lines in force before the recording wrapped them.
korvel::SerialLineFactory& unrecordedLines()
{
    static korvel::SerialLineFactory factory;
    return factory;
}

// Records every serial line opened from now on to `path`; a later --record
// takes the place of an earlier one.
bool startRecording(const std::string& path, std::string& error)
{
    // The plain factory goes back first, since the copy taken further down must be the unrecorded
    // one. With the old recording factory still installed, each new line would be wrapped twice,
    // the inner wrapper holding the closed recorder.
    if (recorder()) {
        korvel::setSerialLineFactory(unrecordedLines());
        recorder()->close();
        recorder().reset();
    }
    auto r = std::make_shared<korvel::ExchangeRecorder>();
    if (!r->open(path, error))
        return false;
    recorder() = r;
    recordPath() = path;
    unrecordedLines() = korvel::serialLineFactory();
    // The lambda gets its own copy of the factory and a share in the recorder, so it doesn't
    // depend on the statics, which a later --record overwrites.
    const korvel::SerialLineFactory inner = unrecordedLines();
    korvel::setSerialLineFactory([r, inner]() -> std::unique_ptr<korvel::SerialLine> {
        // An empty factory means that nothing was installed, and then the platform's own line is
        // the one to wrap.
        return korvel::MakeRecordingLine(inner ? inner() : korvel::makePlatformSerialLine(), r);
    });
    return true;
}

} // namespace

bool RegisterCliCommand(const CliCommand& command)
{
    // The null checks come first because findCommand builds a std::string from the name. A name
    // already taken is refused, so the first registration stays in force.
    if (command.name == nullptr || command.run == nullptr || findCommand(command.name))
        return false;
    registry().push_back(command);
    return true;
}

std::vector<CliCommand> CliCommands()
{
    // Sorts a copy, so the registry keeps its order and pointers from findCommand stay good.
    std::vector<CliCommand> list = registry();
    std::sort(list.begin(), list.end(),
              [](const CliCommand& a, const CliCommand& b) { return std::string(a.name) < b.name; });
    return list;
}

// Walks the arguments once, left to right; `flags` and `valued` name what the command accepts
// beyond the common options. A repeated option overwrites its earlier value. Options act as they
// are met: --folder, --record and --decode may already have changed process-wide state when a
// later argument makes the call return false with the reason in options.error.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options,
                     const std::set<std::string>& flags, const std::set<std::string>& valued)
{
    options = CliOptions{};
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "-1" is a number (a selector), not an option.
        const bool negativeNumber = a.size() >= 2 && a[0] == '-' && a[1] >= '0' && a[1] <= '9';
        // A lone "-" is positional too, which is how decode is told to read standard input. After
        // "--" even "--port" is taken as data.
        if (optionsEnded || a.size() < 2 || a[0] != '-' || negativeNumber) {
            options.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        std::string key = a;
        std::string value;
        bool inlineValue = false;
        const std::size_t eq = a.find('=');
        // Only the double-dash form is split, at its first '=': "--port=a=b" gives "--port" and
        // "a=b". "-v=1" stays whole and ends up as an unknown option.
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            key = a.substr(0, eq);
            value = a.substr(eq + 1);
            inlineValue = true;
        }
        if (key == "-v" && !inlineValue) {
            options.verbose = true;
            continue;
        }
        // Every command takes it: the -v lines are followed by their decoded form.
        if (key == "--decode" && !inlineValue) {
            options.flags.insert(key);
            CliSetLogDecoding(true);
            continue;
        }
        // Every command takes it; the commands that record leave the history out.
        if (key == "--no-history" && !inlineValue) {
            options.flags.insert(key);
            continue;
        }
        if (flags.count(key)) {
            if (inlineValue) {
                options.error = "opcja " + key + " nie przyjmuje wartości";
                return false;
            }
            options.flags.insert(key);
            continue;
        }
        const bool known = key == "--port" || key == "--speed" || key == "--folder" || key == "--record" ||
                           valued.count(key);
        if (!known) {
            options.error = "nieznana opcja " + key;
            return false;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                options.error = "opcja " + key + " wymaga wartości";
                return false;
            }
            // The next argument is taken whatever it looks like, so a value of "-1" works. Moving
            // `i` keeps it from being parsed again as an argument of its own.
            value = args[++i];
        }
        if (key == "--port") {
            if (value.empty()) {
                options.error = "pusta nazwa portu";
                return false;
            }
            options.port = value;
        } else if (key == "--folder") {
            std::error_code ec;
            // With the error_code overload a path that can't be examined counts as no folder
            // instead of throwing.
            if (value.empty() || !std::filesystem::is_directory(value, ec)) {
                options.error = "nie ma katalogu \"" + value + "\"";
                return false;
            }
            options.folder = value;
            korvel::setProgramFolder(value);
        } else if (key == "--record") {
            // Every port opened from here on is recorded, whatever the command.
            if (!startRecording(value, options.error))
                return false;
            options.record = value;
        } else if (key == "--speed") {
            if (!parseSpeed(value, options.speed)) {
                options.error = "błędna prędkość \"" + value + "\"";
                return false;
            }
        } else {
            // An empty value, as from "--pod=", gets through here; a command that needs one has to
            // check for it.
            options.values[key] = value;
        }
    }
    return true;
}

void CliError(const char* name, const std::string& message)
{
    std::fprintf(stderr, "korvel-cli %s: %s\n", name, message.c_str());
}

// Returns the usage exit code so that a command can report and leave in one statement.
int CliUsageError(const char* name, const std::string& message)
{
    CliError(name, message);
    if (const CliCommand* c = findCommand(name))
        std::fprintf(stderr, "Użycie: %s\n", c->usage);
    return kCliUsage;
}

// CliDecodeLogLine gives an empty list unless --decode was seen, so a plain -v prints just the
// line itself.
void StderrLogSink::addLine(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    for (const std::string& decoded : CliDecodeLogLine(line))
        std::fprintf(stderr, "    %s\n", decoded.c_str());
    std::fflush(stderr);
}

std::string CliResolvePort(const std::string& value)
{
    std::string lower = value;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The lower-case copy serves the comparison alone: "COM3" is accepted and returned as typed. A
    // bare "com" fails on its length, and "com3x" on the digits.
    if (lower.size() > 3 && lower.rfind("com", 0) == 0 &&
        std::all_of(lower.begin() + 3, lower.end(), [](char ch) { return ch >= '0' && ch <= '9'; }) &&
        lower.size() <= kPortNameLimit)
        return value;
    // A device path gets a number of this process only; ports.kvl stays as it is.
    if (value.find('/') != std::string::npos) {
        const int number = korvel::ComMap::registerTransient(value);
        if (number > 0)
            return "com" + std::to_string(number);
    }
    return {};
}

// On success the port is left open for the caller. The sink is handed over by address, so it must
// live as long as the printer logs to it.
int CliOpenPrinter(const char* name, const CliOptions& options, DrukarkaClass& printer,
                   StderrLogSink& verboseSink)
{
    if (options.port.empty())
        return CliUsageError(name, "brak opcji --port");
    const std::string port = CliResolvePort(options.port);
    if (port.empty())
        return CliUsageError(name, "błędna nazwa portu \"" + options.port + "\"");
    // Attached before the port is opened, so that whatever is logged during the opening is shown
    // as well.
    if (options.verbose)
        printer.Log().SetTextArea(&verboseSink);
    printer.SetQuestionAnswer(true);
    printer.SetPort(port.c_str(), options.speed);
    if (!printer.OpenPort()) {
        // Every failure kind exits 1 (scripts rely on it); the message tells which.
        CliError(name, "nie można otworzyć portu " + options.port + ": " +
                           korvel::PortOpenMessage(printer.Port(), options.port));
        return kCliNoAnswer;
    }
    return kCliOk;
}

// Opens and closes the port itself, then judges the earlier command by whether the printer still
// answers a status query.
bool CliConfirmWrite(const char* name, DrukarkaClass& printer)
{
    // The starting value doubles as "no answer": -1 is 0xFF as a byte, its high half is 0xF0, and
    // the test below fails. A byte such as 0x62 gives 0x60 and passes.
    std::int8_t status = -1;
    if (printer.OpenPort()) {
        status = printer.QueryENQ();
        printer.ClosePort();
    }
    // A status byte, as the sequence handshake takes it.
    if ((static_cast<std::uint8_t>(status) & 0xF0) == 0x60)
        return true;
    CliError(name, "drukarka nie potwierdziła polecenia: brak odpowiedzi na zapytanie o status (ENQ); "
                   "nie wiadomo, czy polecenie zostało wykonane");
    return false;
}

// Runs after the command has returned, and passes its exit code through when nothing was recorded
// or every line was written.
int CliFinishRecording(const char* name, int rc)
{
    const std::shared_ptr<korvel::ExchangeRecorder> r = recorder();
    if (!r)
        return rc;
    const std::size_t failed = r->failedLines();
    r->close();
    recorder().reset();
    if (failed == 0)
        return rc;
    CliError(name, "zapis wymiany w pliku " + recordPath() + " jest niepełny: " + std::to_string(failed) +
                       " wierszy nie zostało zapisanych (pełny dysk?)");
    // An incomplete record turns success into a failure, but a command's own error code is kept
    // because it says more: 0 becomes kCliNoAnswer, 3 stays 3.
    return rc == kCliOk ? kCliNoAnswer : rc;
}

bool CliLineLost(const char* name, DrukarkaClass& printer)
{
    if (!printer.Port().LineLost())
        return false;
    CliError(name, "połączenie z drukarką zostało przerwane w trakcie wymiany (urządzenie odłączone?); "
                   "odpowiedź jest niepełna");
    return true;
}
