// Sequence subcommands of korvel-cli: compile (a sequence source into the
// bytes of a .bin file) and sendfile (a .bin file to the printer).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliHistory.h"
#include "link/Drukarka.h"
#include "link/ServiceObserver.h"
#include "link/TrailingAnswer.h"
#include "platform/AtomicFile.h"
#include "platform/FileReader.h"
#include "sequences/Seqcompileclass.h"

namespace {

// The printer's answer after the last accepted piece is awaited while bytes
// keep arriving, never longer than the file sender window's fixed wait.
constexpr int kAnswerWaitMs = 1000;
// Room for the answer ReadAnswer copies (one read of what has arrived).
constexpr int kAnswerSize = 64 * 1024;

// Both commands test the path with this before loading it. compile depends on it to report an
// unreadable source, because it takes no result from LoadSourceFile.
bool readable(const std::string& path)
{
    return korvel::ProbeRegularFile(path, SIZE_MAX) == korvel::FileReadStatus::Ok;
}

// SOURCE.txt -> SOURCE.bin beside it (only the file name's extension changes).
std::string defaultOutput(const std::string& source)
{
    std::filesystem::path out(source);
    out.replace_extension(".bin");
    // A source already ending in .bin would be its own output, so the extension is added again:
    // menu.bin gives menu.bin.bin, and the source is not overwritten.
    if (out == std::filesystem::path(source))
        out += ".bin";
    return out.string();
}

int runCompile(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {}, {"-o"}))
        return CliUsageError("compile", options.error);
    if (options.positional.size() != 1)
        return CliUsageError("compile", "podaj jeden plik ŹRÓDŁO");
    const std::string source = options.positional[0];
    if (!readable(source)) {
        CliError("compile", "nie można odczytać pliku \"" + source + "\"");
        return kCliNoAnswer;
    }
    const auto out = options.values.find("-o");
    const std::string output = out != options.values.end() ? out->second : defaultOutput(source);
    // Only an empty -o value gets here, since the default name always ends in .bin.
    if (output.empty())
        return CliUsageError("compile", "pusta nazwa pliku wynikowego");

    SeqCompileClass compiler;
    compiler.FileName = source;
    std::vector<std::string> lines;
    compiler.LoadSourceFile(lines);
    std::vector<std::string> messages;
    const bool ok = compiler.Compile(lines, &messages);
    // Printed before the result is looked at, so a failed compilation still shows its messages.
    for (const std::string& m : messages)
        std::printf("%s\n", m.c_str());
    // Pushes the messages out before anything goes to standard error, which keeps the order right
    // when both streams share a destination.
    std::fflush(stdout);
    // Leaving before the write keeps an existing output file as it was.
    if (!ok)
        return kCliNoAnswer;
    if (!korvel::writeFileAtomically(output, compiler.Output.Data(),
                                     static_cast<std::size_t>(compiler.Output.Length()))) {
        CliError("compile", "nie można zapisać pliku \"" + output + "\" (poprzedni plik pozostał bez zmian)");
        return kCliNoAnswer;
    }
    // Goes to standard error so that standard output carries the compiler's messages alone.
    std::fprintf(stderr, "korvel-cli compile: zapisano %d bajtów do \"%s\"\n", compiler.Output.Length(),
                 output.c_str());
    return kCliOk;
}

// Sends one file and prints what the printer answered. An unreadable file, a lost line and a
// refused sequence all end in kCliNoAnswer, so the message tells them apart.
int runSendfile(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options))
        return CliUsageError("sendfile", options.error);
    if (options.positional.size() != 1)
        return CliUsageError("sendfile", "podaj jeden PLIK.bin");
    const std::string path = options.positional[0];
    iBuffer bytes;
    if (!readable(path) || !bytes.LoadFromFile(path.c_str())) {
        CliError("sendfile", "nie można odczytać pliku \"" + path + "\" (albo jest pusty)");
        return kCliNoAnswer;
    }
    // Declared before the printer it is attached to, so it is destroyed after it.
    CliHistory history("sendfile", options);
    DrukarkaClass printer;
    StderrLogSink sink;
    history.Attach(printer);
    if (const int rc = CliOpenPrinter("sendfile", options, printer, sink); rc != kCliOk)
        return rc;
    // CliOpenPrinter left the port open, so it is closed for the readout and opened again for the
    // send.
    if (history.On()) {
        // The history keeps the file under the printer that got it: read it first.
        printer.ClosePort();
        CliReadoutForm state;
        // The result is not checked: a failed readout does not stop the send, unlike the
        // irreversible operations of the service commands.
        history.ReadPrinter(printer, state);
        if (!printer.OpenPort()) {
            CliError("sendfile", "nie można ponownie otworzyć portu " + options.port);
            return kCliNoAnswer;
        }
    }
    bool answered = false;
    std::vector<char> answer(kAnswerSize);
    bool sent = false;
    {
        // The block ends the observed operation before the line is checked and the port closed.
        korvel::history::ObservedOperation op(printer, korvel::history::kKindFile,
                                              std::filesystem::path(path).filename().string());
        sent = op.Sent(printer.SendSequence(bytes, 1));
        // Has to come before ReadAnswer, which copies only what has arrived. It runs after a
        // failed send too, so an answer to a refused piece can still be collected.
        WaitForTrailingAnswer(printer.Port(), kTrailingSilenceMs, kAnswerWaitMs);
        op.ReleaseLines();
        answered = printer.ReadAnswer(answer.data(), kAnswerSize);
    }
    // A lost line ends the command here, so neither an answer nor the refusal message below is
    // printed on top of it.
    if (CliLineLost("sendfile", printer))
        return kCliNoAnswer;
    printer.ClosePort();
    // The answer is printed whether or not the send succeeded; only afterwards does sent decide
    // the exit code.
    if (answered) {
        iBuffer text(answer.data(), static_cast<int>(std::strlen(answer.data())));
        text.Escape();
        std::printf("%s\n", text.Data());
    }
    if (!sent) {
        CliError("sendfile", "drukarka nie przyjęła sekwencji albo nie odpowiedziała na ENQ");
        return kCliNoAnswer;
    }
    return kCliOk;
}

// The variable exists to make the registrations run during static initialisation. Because of the
// &&, sendfile is registered only when registering compile returned true.
const bool registered =
    RegisterCliCommand({"compile",
                        "compile ŹRÓDŁO [-o PLIK.bin]: kompiluje źródło sekwencji; komunikaty "
                        "kompilatora na standardowe wyjście, plik tylko po udanej kompilacji "
                        "(domyślnie ŹRÓDŁO z rozszerzeniem .bin)",
                        &runCompile}) &&
    RegisterCliCommand({"sendfile",
                        "sendfile PLIK.bin --port PORT [--speed N] [-v]: wysyła plik sekwencji "
                        "(z potwierdzeniem ENQ po każdej ramce) i wypisuje odpowiedź drukarki",
                        &runSendfile});

} // namespace
