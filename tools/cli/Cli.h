#pragma once
// korvel-cli framework: the subcommand registry, exit codes, the common
// options (--port, --speed, -v) and opening a printer for a --port value.
// Each Cmd*.cpp registers its own subcommands:
//   static const bool registered = RegisterCliCommand({"name", "opis", &run});

#include <map>
#include <set>
#include <string>
#include <vector>

#include "link/Drukarka.h"
#include "link/Loging.h"

struct CliCommand {
    const char* name;
    const char* usage;                                // Polish one-liner shown in the list of subcommands
    int (*run)(const std::vector<std::string>& args); // args after the subcommand name
};

// Adds a subcommand; false when the name is taken already.
bool RegisterCliCommand(const CliCommand& command);
// All subcommands, sorted by name.
std::vector<CliCommand> CliCommands();

constexpr int kCliOk = 0;
constexpr int kCliNoAnswer = 1; // the port did not open or no answer came
constexpr int kCliUsage = 2;
constexpr int kCliRefused = 3; // a check refused the input (a Polish message went to stderr)

constexpr int kCliDefaultSpeed = 9600;

struct CliOptions {
    std::string port;                          // --port NAME (empty when not given)
    std::string folder;                        // --folder DIR: program folder (config.kvl, ports.kvl)
    std::string record;                        // --record FILE: the exchange is recorded there
    int speed = kCliDefaultSpeed;              // --speed N
    bool verbose = false;                      // -v
    std::set<std::string> flags;               // extra flags that were given
    std::map<std::string, std::string> values; // extra valued options that were given
    std::vector<std::string> positional;       // everything else, in order
    std::string error;                         // Polish reason when parsing failed
};

// Parses the common options and the subcommand's own ones: `flags` are
// switches without a value ("--no-checksum"), `valued` take the next
// argument or "=value" ("--out"). "--" ends the options. A given --folder
// is put in force as the program folder at once, so that COM names resolve
// through that folder's port map. Returns false and fills `error` for an
// unknown option, a missing value, a bad speed or a folder that does not exist.
// A given --record starts recording every port opened afterwards to that
// file (it fails when the file cannot be created).
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options,
                     const std::set<std::string>& flags = {}, const std::set<std::string>& valued = {});

// Prints "korvel-cli NAME: message" and the usage line to stderr; returns kCliUsage.
int CliUsageError(const char* name, const std::string& message);
// Prints "korvel-cli NAME: message" to stderr.
void CliError(const char* name, const std::string& message);

// Writes every exchange log line to standard error (for -v); with --decode,
// each question and answer is followed by its decoded lines.
class StderrLogSink : public LogSink {
public:
    void addLine(const std::string& line) override;
};

// -v --decode (CmdDecode.cpp): switched on by the --decode option; the
// decoded lines of one exchange log line, empty for other lines or while off.
void CliSetLogDecoding(bool on);
std::vector<std::string> CliDecodeLogLine(const std::string& line);

// The COM name for a --port value: "com3"/"COM3" as is; a device path is
// registered in the COM map for this process and named "com<N>". Empty when
// the value names neither.
std::string CliResolvePort(const std::string& value);

// Sets up the printer for the options and opens its port. Attaches
// `verboseSink` to the log when -v was given. Returns kCliOk, kCliUsage
// (no or bad --port) or kCliNoAnswer (the port did not open: a Polish
// message with the failure's kind went to stderr).
int CliOpenPrinter(const char* name, const CliOptions& options, DrukarkaClass& printer,
                   StderrLogSink& verboseSink);

// True when the printer's line hung up during the exchange (the device went
// away): prints "korvel-cli NAME: " and a Polish message saying the
// connection was broken. Check before the port is closed; the command then
// exits with kCliNoAnswer whatever it received.
bool CliLineLost(const char* name, DrukarkaClass& printer);

// With --no-history a command that wrote to the printer confirms it with
// the printer's status (one ENQ on `printer`'s closed port): false, with a
// Polish message, when no status byte came (no sign of life).
bool CliConfirmWrite(const char* name, DrukarkaClass& printer);

// The exit code of a command run with --record: a recording the file did not
// take whole (a full disk) turns `rc` into kCliNoAnswer, with a Polish message.
// Ends the recording.
int CliFinishRecording(const char* name, int rc);

// clock --set TEXT / --set-system (CmdService.cpp); the clock subcommand hands them over.
bool CliClockSettingRequested(const std::vector<std::string>& args);
int RunClockSetting(const std::vector<std::string>& args);

// Process entry for tests of the framework: runs the subcommand in argv.
int CliMain(int argc, char** argv);
