// Service subcommands of korvel-cli: header, vat, clock --set/--set-system,
// report daily|periodic and receipt-test. Each fills the main window's
// fields in a small form of its own and runs the same procedure as the
// window. --dry-run runs it against a line that only records: the frames go
// to standard output and no port is opened. Message boxes become lines on
// standard error; a refusal (the procedure's own OK-only message) exits 3,
// and its questions count as answered OK.

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliHistory.h"
#include "DryRunLine.h"
#include "app/ClockService.h"
#include "app/DateTexts.h"
#include "app/HeaderRates.h"
#include "app/Reports.h"
#include "link/Conversion.h"
#include "link/PrinterExchange.h"
#include "link/SerialLine.h"
#include "platform/Dialogs.h"
#include "platform/Form.h"
#include "platform/MapForm.h"

namespace {

constexpr const char* kCaption = "korvel-cli";
// The port name of a dry run: the recording line never opens a device.
constexpr const char* kDryRunPort = "com1";

using CliForm = korvel::MapForm;

// Message boxes on standard error. An OK-only box is a refusal; a question
// is answered OK (the technician runs the command knowing what it does).
class CliDialogs : public korvel::Dialogs {
public:
    korvel::DialogAnswer message(const std::string&, const std::string& text, korvel::DialogButtons buttons,
                                 korvel::DialogIcon) override
    {
        std::fprintf(stderr, "%s\n", text.c_str());
        if (buttons == korvel::DialogButtons::Ok)
            refused = true;
        return buttons == korvel::DialogButtons::YesNo ? korvel::DialogAnswer::Yes : korvel::DialogAnswer::Ok;
    }
    std::string openFile(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::string saveFile(const std::string&, const std::string&, const std::string&,
                         const std::string&) override
    {
        return {};
    }
    bool refused = false;
};

// A serial line that takes every byte and answers nothing.
class RecordingLine : public DryRunLine {
public:
    explicit RecordingLine(std::string& sink) : m_sink(sink) {}

protected:
    void take(const std::uint8_t* src, std::size_t n) override
    {
        m_sink.append(reinterpret_cast<const char*>(src), n);
    }

private:
    std::string& m_sink;
};

// One service run: the printer, the form, the message boxes, and for a dry
// run the recording line in place of the serial backend.
class ServiceRun {
public:
    ServiceRun(const char* name, const CliOptions& options)
        : m_name(name), m_options(options), m_history(name, options)
    {
        m_dryRun = options.flags.count("--dry-run") != 0;
        m_history.Attach(m_printer);
        if (m_options.verbose)
            m_printer.Log().SetTextArea(&m_sink);
        m_printer.SetQuestionAnswer(true);
    }
    ~ServiceRun()
    {
        m_printer.ClosePort();
        if (m_dryRun)
            korvel::setSerialLineFactory({});
    }
    ServiceRun(const ServiceRun&) = delete;
    ServiceRun& operator=(const ServiceRun&) = delete;

    bool dryRun() const { return m_dryRun; }
    CliForm& form() { return m_form; }
    DrukarkaClass& printer() { return m_printer; }
    ProcedureContext context() { return {m_printer, m_form, m_dialogs, kCaption}; }

    // Sets the printer up: the recording line for a dry run, otherwise the
    // --port (checked by opening it once). kCliOk when the procedure may run.
    // The printer is read first when the history records the run (it keys the
    // record and gives the before-state) and always before an irreversible
    // operation, which needs an answering printer.
    int prepare(bool irreversible = false)
    {
        if (m_dryRun) {
            korvel::setSerialLineFactory([this] { return std::make_unique<RecordingLine>(m_written); });
            m_printer.SetPort(kDryRunPort, m_options.speed);
            return kCliOk;
        }
        const int rc = CliOpenPrinter(m_name, m_options, m_printer, m_sink);
        // The procedure opens and closes the port itself, as in the window.
        m_printer.ClosePort();
        if (rc != kCliOk || !(irreversible || m_history.On()))
            return rc;
        CliReadoutForm state;
        const int read = m_history.ReadPrinter(m_printer, state);
        if (irreversible && read != 1) {
            CliError(m_name, "drukarka nie odpowiedziała na odczyt stanu; polecenie nie zostało wysłane");
            return kCliNoAnswer;
        }
        return kCliOk;
    }
    // The exit code for the procedure's result; a dry run prints its frames.
    int finish(bool done)
    {
        if (m_dryRun)
            printFrames();
        if (done)
            return kCliOk;
        if (m_dialogs.refused)
            return kCliRefused;
        if (!m_dryRun)
            CliError(m_name, "polecenie nie zostało wysłane do drukarki");
        return kCliNoAnswer;
    }

private:
    void printFrames() const
    {
        std::size_t at = 0;
        while (at < m_written.size()) {
            std::size_t end = m_written.find("\x1b\\", at);
            end = end == std::string::npos ? m_written.size() : end + 2;
            iBuffer frame(std::string_view(m_written).substr(at, end - at));
            frame.Escape();
            std::printf("%s\n", frame.ToString().c_str());
            at = end;
        }
    }

    const char* m_name;
    const CliOptions& m_options;
    CliHistory m_history;
    bool m_dryRun = false;
    // The recording line and the log write into these: they outlive the printer.
    std::string m_written;
    StderrLogSink m_sink;
    DrukarkaClass m_printer;
    CliForm m_form;
    CliDialogs m_dialogs;
};

bool parseNumber(const std::string& text, long long low, long long high, int& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < low || v > high)
        return false;
    value = static_cast<int>(v);
    return true;
}

// "1,3,5": line numbers 1 to 8.
bool parseLineList(const std::string& text, std::set<int>& lines)
{
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        int n = 0;
        if (!parseNumber(text.substr(at, comma - at), 1, kHeaderSlots, n))
            return false;
        lines.insert(n);
        at = comma + 1;
    }
    return true;
}

int runHeader(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {"--dry-run"}, {"--bold", "--center"}))
        return CliUsageError("header", options.error);
    if (options.positional.empty() || options.positional.size() > kHeaderSlots)
        return CliUsageError("header", "podaj od 1 do 8 linii nagłówka");
    std::set<int> bold, centre;
    if (options.values.count("--bold") && !parseLineList(options.values["--bold"], bold))
        return CliUsageError("header", "błędna lista linii --bold \"" + options.values["--bold"] + "\"");
    if (options.values.count("--center") && !parseLineList(options.values["--center"], centre))
        return CliUsageError("header", "błędna lista linii --center \"" + options.values["--center"] + "\"");
    ServiceRun run("header", options);
    for (int n = 1; n <= kHeaderSlots; ++n) {
        const std::size_t i = static_cast<std::size_t>(n - 1);
        const std::string number = std::to_string(n);
        run.form().add("Line" + number, i < options.positional.size() ? options.positional[i] : "");
        run.form().add("BLine" + number, bold.count(n) ? "1" : "0");
        run.form().add("CLine" + number, centre.count(n) ? "1" : "0");
    }
    // Validation first: a refused header needs no port.
    if (BuildHeaderRecord(run.form()).status < 0)
        return run.finish(WriteHeader(run.context()));
    if (const int rc = run.prepare(); rc != kCliOk)
        return rc;
    return run.finish(WriteHeader(run.context()));
}

int runVat(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {"--dry-run"}, {"--variant"}))
        return CliUsageError("vat", options.error);
    if (options.positional.size() != 7)
        return CliUsageError("vat", "podaj siedem stawek A B C D E F G");
    int variant = -1;
    if (options.values.count("--variant") && !parseNumber(options.values["--variant"], 0, 9, variant))
        return CliUsageError("vat", "błędny wariant \"" + options.values["--variant"] + "\"");
    ServiceRun run("vat", options);
    for (std::size_t i = 0; i < 7; ++i)
        run.form().add(std::string("E_Vat") + static_cast<char>('A' + i), options.positional[i]);
    double rates[7] = {0, 0, 0, 0, 0, 0, 0};
    if (ParseVatRates(run.form(), "E_Vat", rates) < 0)
        return run.finish(WriteVatRates(run.context()));
    if (const int rc = run.prepare(true); rc != kCliOk)
        return rc;
    if (variant >= 0) {
        run.printer().SetModelVariant(variant);
    } else if (!run.dryRun()) {
        // The model variant chooses the old or the new form of the rates.
        PrinterExchange exchange(run.printer());
        run.printer().Identify(1);
        if (run.printer().LastAnswer().Length() == 0) {
            CliError("vat", "brak odpowiedzi drukarki na identyfikację");
            return kCliNoAnswer;
        }
    }
    return run.finish(WriteVatRates(run.context()));
}

int runReport(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {"--dry-run"}))
        return CliUsageError("report", options.error);
    const std::vector<std::string>& p = options.positional;
    const bool daily = p.size() == 1 && p[0] == "daily";
    const bool periodic = p.size() == 3 && p[0] == "periodic";
    if (!daily && !periodic)
        return CliUsageError("report", "podaj \"daily\" albo \"periodic OD DO\"");
    ServiceRun run("report", options);
    run.form().add("ECzasDrukarki");
    if (periodic) {
        const std::string from = korvel::AnsiFromUtf8(p[1]);
        const std::string to = korvel::AnsiFromUtf8(p[2]);
        if (to < from)
            return run.finish(SendPeriodicReport(run.context(), from, to));
        if (const int rc = run.prepare(); rc != kCliOk)
            return rc;
        return run.finish(SendPeriodicReport(run.context(), from, to));
    }
    if (const int rc = run.prepare(); rc != kCliOk)
        return rc;
    if (run.dryRun()) {
        // No printer to ask: its date is taken to be the computer's.
        run.form().setFieldText("ECzasDrukarki", ComputerDateDashed() + " 00:00");
    } else {
        ReadPrinterClock(run.context());
        if (run.printer().LastAnswer().Length() == 0) {
            CliError("report", "brak odpowiedzi drukarki na odczyt zegara");
            return kCliNoAnswer;
        }
    }
    return run.finish(DailyReportWithDateCheck(run.context()));
}

int runReceiptTest(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {"--dry-run"}))
        return CliUsageError("receipt-test", options.error);
    if (!options.positional.empty())
        return CliUsageError("receipt-test", "za dużo argumentów");
    ServiceRun run("receipt-test", options);
    if (const int rc = run.prepare(); rc != kCliOk)
        return rc;
    return run.finish(PrintTestReceipt(run.context()));
}

const bool registered =
    RegisterCliCommand({"header",
                        "header [--port PORT] [--dry-run] [--bold LISTA] [--center LISTA] LINIA...: "
                        "programuje nagłówek (linie 1 do 8; LISTA numerów linii po przecinku: "
                        "duży druk, wyśrodkowanie)",
                        &runHeader}) &&
    RegisterCliCommand({"vat",
                        "vat [--port PORT] [--dry-run] [--variant N] A B C D E F G: programuje stawki VAT "
                        "jak wpisane w oknie (np. 23 8 5 0 zw nak nak); postać stawek według identyfikacji "
                        "drukarki albo --variant",
                        &runVat}) &&
    RegisterCliCommand({"report",
                        "report [--port PORT] [--dry-run] daily | periodic OD DO: raport dobowy (po odczycie "
                        "i sprawdzeniu daty drukarki) albo okresowy między dwiema datami RRRR-MM-DD",
                        &runReport}) &&
    RegisterCliCommand({"receipt-test", "receipt-test [--port PORT] [--dry-run]: paragon testowy za 1 grosz",
                        &runReceiptTest});

} // namespace

bool CliClockSettingRequested(const std::vector<std::string>& args)
{
    for (const std::string& a : args) {
        if (a == "--")
            break;
        if (a == "--set" || a.rfind("--set=", 0) == 0 || a == "--set-system")
            return true;
    }
    return false;
}

int RunClockSetting(const std::vector<std::string>& args)
{
    CliOptions options;
    if (!ParseCliOptions(args, options, {"--dry-run", "--set-system"}, {"--set"}))
        return CliUsageError("clock", options.error);
    const bool system = options.flags.count("--set-system") != 0;
    const bool text = options.values.count("--set") != 0;
    if (system == text || !options.positional.empty())
        return CliUsageError("clock", "podaj --set TEKST albo --set-system");
    ServiceRun run("clock", options);
    if (system) {
        if (const int rc = run.prepare(true); rc != kCliOk)
            return rc;
        return run.finish(WriteSystemClock(run.context()));
    }
    const std::string typed = korvel::AnsiFromUtf8(options.values["--set"]);
    if (typed.size() < 2)
        return CliUsageError("clock", "podaj datę i czas, np. 2024-05-17 14:30");
    if (!ClockTextInRange(typed))
        return run.finish(SendClockText(run.context(), typed));
    if (const int rc = run.prepare(true); rc != kCliOk)
        return rc;
    return run.finish(SendClockText(run.context(), typed));
}
