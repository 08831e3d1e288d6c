// korvel-cli fiscalize: the main window's fiscalization procedure of the
// printer's generation, with the header, NIP and VAT rates of an entity file.
// The printer is read first (its generation, mode and date); a printer in
// fiscal mode already is refused. Each of the procedure's questions is asked
// on the terminal ("t" or "tak" goes on, anything else stops); --yes answers
// them all. --dry-run opens no port: it prints the questions and the frames
// in the order the procedure would send them.

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliHistory.h"
#include "DryRunLine.h"
#include "app/DateTexts.h"
#include "app/Fiscalization.h"
#include "connection/Fiscalbiblio.h"
#include "entities/Parampod.h"
#include "link/PrinterExchange.h"
#include "link/SerialLine.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Form.h"
#include "platform/MapForm.h"

namespace {

constexpr const char* kName = "fiscalize";
constexpr const char* kCaption = "korvel-cli";
constexpr const char* kDryRunPort = "com1";

const char* const kUsage =
    "fiscalize --pod PLIK.pod --port PORT [--no-header] [--no-clock] [--no-vat] [--generation 1|2] "
    "[--dry-run] [--yes] [--no-history]: fiskalizacja drukarki z nagłówkiem, NIP i stawkami VAT z pliku "
    "podmiotu; procedura według generacji drukarki (odczytanej z drukarki, chyba że podano --generation); "
    "pyta o każdy krok (t/tak: dalej), --yes odpowiada tak; --dry-run wypisuje pytania i ramki bez "
    "otwierania portu";

// The main window's fields the procedure and the readout use (UTF-8).
class FiscalForm : public korvel::MapForm {
public:
    FiscalForm()
    {
        for (int n = 1; n <= 8; ++n) {
            add("Line" + std::to_string(n));
            add("BLine" + std::to_string(n), "0");
            add("CLine" + std::to_string(n), "0");
        }
        for (char letter = 'A'; letter <= 'G'; ++letter) {
            add(std::string("E_Vat") + letter);
            add(std::string("EVat") + letter);
        }
        for (const char* name :
             {"ENIP", "FHeaderCheck", "FDateCheck", "FVatCheck", "ETypDrukarki", "EWersjaSoftu", "EFiskalny",
              "ENumerPF", "ECzasDrukarki", "ComboCom", "AktualnyCom"})
            add(name);
    }
};

// The procedure's message boxes on the terminal. A question (OK/Cancel) is
// asked unless --yes; an OK-only box is the procedure telling what is wrong,
// except the newer procedure's request to finish the physical steps, which
// waits for Enter.
class TerminalDialogs : public korvel::Dialogs {
public:
    TerminalDialogs(bool ask, std::FILE* out) : m_ask(ask), m_out(out) {}

    korvel::DialogAnswer message(const std::string&, const std::string& text, korvel::DialogButtons buttons,
                                 korvel::DialogIcon) override
    {
        const bool question = buttons != korvel::DialogButtons::Ok;
        if (!question && text != kNewerFiscalizationDoneMessage) {
            std::fprintf(stderr, "%s\n", text.c_str());
            refused = true;
            return korvel::DialogAnswer::Ok;
        }
        std::fprintf(m_out, "%s\n", text.c_str());
        if (stopped) // the procedure goes on to its end after a "no"; nothing more is asked
            return korvel::DialogAnswer::Cancel;
        if (!m_ask) {
            std::fflush(m_out);
            return korvel::DialogAnswer::Ok;
        }
        std::fprintf(m_out,
                     question ? "Kontynuować? (t/n): " : "Naciśnij Enter po wykonaniu tych czynności: ");
        std::fflush(m_out);
        std::string answer;
        const bool got = static_cast<bool>(std::getline(std::cin, answer));
        if (!question)
            return korvel::DialogAnswer::Ok;
        while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\r'))
            answer.pop_back();
        while (!answer.empty() && answer.front() == ' ')
            answer.erase(0, 1);
        for (char& c : answer)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (got && (answer == "t" || answer == "tak"))
            return korvel::DialogAnswer::Ok;
        stopped = true;
        return korvel::DialogAnswer::Cancel;
    }
    std::string openFile(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::string saveFile(const std::string&, const std::string&, const std::string&,
                         const std::string&) override
    {
        return {};
    }

    bool refused = false;
    bool stopped = false;

private:
    bool m_ask;
    std::FILE* m_out;
};

// A line that prints every frame written to it, in order, and answers nothing.
class PrintingLine : public DryRunLine {
protected:
    void take(const std::uint8_t* src, std::size_t n) override
    {
        iBuffer bytes(std::string_view(reinterpret_cast<const char*>(src), n));
        bytes.Escape();
        std::printf("%s\n", bytes.ToString().c_str());
        std::fflush(stdout);
    }
};

// Wraps the line the procedure opens and notes when it was lost (the far end
// hung up): the procedure's steps only say that a command did not go through,
// and the port is closed again before the procedure ends.
class LossWatchingLine final : public korvel::SerialLine {
public:
    struct State {
        bool opened = false; // a port of the procedure opened
        bool lost = false;
    };
    LossWatchingLine(std::unique_ptr<korvel::SerialLine> inner, std::shared_ptr<State> state)
        : m_inner(std::move(inner)), m_state(std::move(state))
    {
    }
    ~LossWatchingLine() override { note(); }
    // A port that opened before in this procedure and is gone now was
    // unplugged (or its far end hung up) in the middle of it.
    bool open(const std::string& name) override
    {
        const bool ok = m_inner->open(name);
        const korvel::LineFailure f = m_inner->failure();
        if (ok)
            m_state->opened = true;
        else if (m_state->opened && (f == korvel::LineFailure::NotFound || f == korvel::LineFailure::Lost))
            m_state->lost = true;
        return ok;
    }
    void close() override
    {
        note();
        m_inner->close();
    }
    bool isOpen() const override { return m_inner->isOpen(); }
    bool setQueues(std::uint32_t rx, std::uint32_t tx) override { return m_inner->setQueues(rx, tx); }
    bool purge(unsigned flags) override { return m_inner->purge(flags); }
    bool counts(std::uint32_t& input, std::uint32_t& output) override
    {
        return m_inner->counts(input, output);
    }
    bool configure(const korvel::LineSettings& settings) override { return m_inner->configure(settings); }
    bool setTimeouts(const korvel::LineTimeouts& timeouts) override { return m_inner->setTimeouts(timeouts); }
    bool read(std::uint8_t* dst, std::size_t n, std::size_t& got) override
    {
        const bool ok = m_inner->read(dst, n, got);
        note();
        return ok;
    }
    bool write(const std::uint8_t* src, std::size_t n, std::size_t& written) override
    {
        const bool ok = m_inner->write(src, n, written);
        note();
        return ok;
    }
    void waitReadable(int ms) override
    {
        m_inner->waitReadable(ms);
        note();
    }
    korvel::LineFailure failure() const override { return m_inner->failure(); }
    std::string failureDetail() const override { return m_inner->failureDetail(); }

private:
    void note()
    {
        if (m_inner->failure() == korvel::LineFailure::Lost)
            m_state->lost = true;
    }

    std::unique_ptr<korvel::SerialLine> m_inner;
    std::shared_ptr<State> m_state;
};

// A dry run waits for nothing: its sleeps pass at once.
class DryRunClock final : public korvel::Clock {
public:
    std::int64_t nowMs() override { return m_now; }
    void sleepMs(int ms) override { m_now += ms; }
    korvel::LocalTime localNow() override { return m_real.localNow(); }

private:
    korvel::SteadyClock m_real;
    std::int64_t m_now = 0;
};

// The main window's connection state for the procedure.
class FiscalWindow : public ConnectionState {
public:
    FiscalWindow(FiscalForm& form, TerminalDialogs& dialogs, DrukarkaClass& printer)
        : m_form(form), m_dialogs(dialogs), m_printer(printer)
    {
    }
    // ConnectPrinter asks for the port name before anything else: the
    // procedure has started reading the printer again.
    std::string& PortName() override
    {
        readAgain = true;
        return portName;
    }
    int& Speed() override { return speed; }
    bool& FiscalFlag() override { return fiscal; }
    char& PrinterGeneration() override { return generation; }
    DrukarkaClass& Printer() override { return m_printer; }
    korvel::Form& Fields() override { return m_form; }
    korvel::Dialogs& Dialogs() override { return m_dialogs; }
    std::string Caption() override { return kCaption; }
    // Called when ConnectPrinter found the printer and read it.
    void ApplyFiscalFlag() override { connected = true; }
    void ConnectLog() override {}

    std::string portName;
    int speed = kCliDefaultSpeed;
    bool fiscal = false;
    char generation = '0';
    bool readAgain = false;
    bool connected = false;

private:
    FiscalForm& m_form;
    TerminalDialogs& m_dialogs;
    DrukarkaClass& m_printer;
};

char generationOfType(const std::string& type)
{
    std::string upper = type;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper.find("QX-7") != std::string::npos || upper.find(" EJ") != std::string::npos ? '2' : '1';
}

int run(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {"--no-header", "--no-clock", "--no-vat", "--dry-run", "--yes"},
                         {"--pod", "--generation"}))
        return CliUsageError(kName, options.error);
    if (!options.positional.empty())
        return CliUsageError(kName, "za dużo argumentów");
    if (!options.values.count("--pod") || options.values["--pod"].empty())
        return CliUsageError(kName, "brak opcji --pod PLIK.pod");
    const bool dryRun = options.flags.count("--dry-run") != 0;
    char generation = '0';
    if (options.values.count("--generation")) {
        const std::string& g = options.values["--generation"];
        if (g != "1" && g != "2")
            return CliUsageError(kName, "błędna generacja \"" + g + "\" (1 albo 2)");
        generation = g[0];
    } else if (dryRun) {
        return CliUsageError(kName, "bez drukarki podaj --generation 1 albo 2");
    }

    FiscalForm form;
    ParamPodClass entity(EntityDescriptors, form);
    const std::string pod = options.values["--pod"];
    if (!entity.Load(pod.c_str())) {
        CliError(kName, "nie można odczytać pliku podmiotu \"" + pod + "\"");
        return kCliNoAnswer;
    }
    form.setFieldText("FHeaderCheck", options.flags.count("--no-header") ? "0" : "1");
    form.setFieldText("FDateCheck", options.flags.count("--no-clock") ? "0" : "1");
    form.setFieldText("FVatCheck", options.flags.count("--no-vat") ? "0" : "1");

    // The dry run's questions go to standard output between the frames.
    TerminalDialogs dialogs(!dryRun && !options.flags.count("--yes"), dryRun ? stdout : stderr);
    CliHistory history(kName, options);
    StderrLogSink sink;
    DrukarkaClass printer;
    history.Attach(printer);
    FiscalWindow window(form, dialogs, printer);
    DryRunClock dryClock;

    if (dryRun) {
        korvel::setSerialLineFactory([] { return std::make_unique<PrintingLine>(); });
        korvel::setClock(&dryClock);
        printer.SetPort(kDryRunPort, options.speed);
        if (options.verbose)
            printer.Log().SetTextArea(&sink);
        printer.SetQuestionAnswer(true);
        // No printer to ask: its date is taken to be the computer's. The port
        // name stays empty, so the closing readout finds no port to probe.
        form.setFieldText("ECzasDrukarki", ComputerDateDashed() + " 00:00");
        window.generation = generation;
        FiskalizacjaProcedure(window);
        // The newer procedure stopped by a check ends without reading.
        if (window.readAgain)
            std::printf("(koniec: program odczytuje drukarkę ponownie)\n");
        korvel::setClock(nullptr);
        korvel::setSerialLineFactory({});
        if (dialogs.refused)
            return kCliRefused;
        return kCliOk;
    }

    if (const int rc = CliOpenPrinter(kName, options, printer, sink); rc != kCliOk)
        return rc;
    printer.ClosePort();
    // An irreversible operation starts from what the printer says now.
    if (history.ReadPrinter(printer, form) != 1) {
        CliError(kName, "drukarka nie odpowiedziała na odczyt stanu; fiskalizacja nie została rozpoczęta");
        return kCliNoAnswer;
    }
    std::printf("Stan przed fiskalizacją:\n%s", CliDescribeReadout(form).c_str());
    if (form.fieldText("EFiskalny") == "Tryb fiskalny.") {
        CliError(kName, "drukarka jest już w trybie fiskalnym; fiskalizacja nie jest potrzebna");
        return kCliRefused;
    }
    // The rates' form follows the model variant, which only the
    // identification tells (the readout identifies on a printer object of its own).
    {
        PrinterExchange exchange(printer);
        printer.Identify(0);
    }
    if (CliLineLost(kName, printer))
        return kCliNoAnswer;
    if (printer.LastAnswer().Length() == 0) {
        CliError(kName, "brak odpowiedzi drukarki na identyfikację; fiskalizacja nie została rozpoczęta");
        return kCliNoAnswer;
    }
    window.portName = printer.PortName();
    window.speed = printer.Speed();
    window.generation = generation != '0' ? generation : generationOfType(form.fieldText("ETypDrukarki"));
    std::printf("Procedura dla %s drukarek (generacja %c).\n",
                window.generation == '2' ? "nowszych" : "starszych", window.generation);
    std::fflush(stdout);
    auto lost = std::make_shared<LossWatchingLine::State>();
    const korvel::SerialLineFactory previous = korvel::serialLineFactory();
    korvel::setSerialLineFactory([previous, lost]() -> std::unique_ptr<korvel::SerialLine> {
        return std::make_unique<LossWatchingLine>(previous ? previous() : korvel::makePlatformSerialLine(),
                                                  lost);
    });
    FiskalizacjaProcedure(window);
    korvel::setSerialLineFactory(previous);

    if (lost->lost) {
        // Whatever the closing readout found, the procedure did not run on a
        // whole line: its steps after the loss never reached the printer.
        CliError(kName, "połączenie z drukarką zostało przerwane w trakcie fiskalizacji (urządzenie "
                        "odłączone?); fiskalizacja nie została dokończona");
        return kCliNoAnswer;
    }
    // Only a printer read again has a state after the procedure.
    const bool fiscal = window.connected && form.fieldText("EFiskalny") == "Tryb fiskalny.";
    if (window.connected)
        std::printf("Stan po fiskalizacji:\n%s", CliDescribeReadout(form).c_str());
    std::fflush(stdout);
    if (dialogs.refused)
        return kCliRefused;
    if (dialogs.stopped) {
        // One rule for both procedures: a cancelled fiscalization is not done,
        // even where the printer is fiscal already (its later steps were left out).
        CliError(kName, fiscal ? "fiskalizacja przerwana; drukarka jest już w trybie fiskalnym, ale "
                                 "pozostałe kroki procedury nie zostały wykonane"
                               : "fiskalizacja przerwana");
        return kCliRefused;
    }
    if (!window.readAgain) {
        CliError(kName, "polecenie fiskalizacji nie zostało wysłane do drukarki; fiskalizacja nie została "
                        "dokończona");
        return kCliNoAnswer;
    }
    if (!window.connected) {
        CliError(kName, "drukarka nie odpowiada po fiskalizacji; jej stan jest nieznany");
        return kCliNoAnswer;
    }
    if (fiscal)
        return kCliOk;
    CliError(kName, "drukarka nie przeszła w tryb fiskalny");
    return kCliNoAnswer;
}

const bool registered = RegisterCliCommand({kName, kUsage, &run});

} // namespace
