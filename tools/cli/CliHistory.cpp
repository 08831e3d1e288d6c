/*
 * Ties a command's work on the printer to the service history and turns a readout into text. The
 * constructor decides once whether the run records; without a recorder the other methods still
 * talk to the printer but store nothing. Attach hands the recorder to the printer object as its
 * observer, and NamePrinter then settles which device the coming records belong to, from an
 * earlier readout or from a fresh one. Trouble with the database is reported through callbacks on
 * the store, so it doesn't change what the methods return.
 */
#include "CliHistory.h"

#include <cstdio>

#include "connection/Fiscalbiblio.h"
#include "history/HistoryLatest.h"
#include "link/Conversion.h"
#include "link/PrinterAnswers.h"

namespace {

// CliDescribeReadout asks for these fields by name, so a field added to its text has to be added
// here too.
const char* const kReadoutFields[] = {"ETypDrukarki", "EWersjaSoftu", "EFiskalny", "EVatA",
                                      "EVatB",        "EVatC",        "EVatD",     "EVatE",
                                      "EVatF",        "EVatG",        "ENumerPF",  "ECzasDrukarki"};

} // namespace

CliReadoutForm::CliReadoutForm()
{
    for (const char* name : kReadoutFields)
        add(name);
}

CliHistory::CliHistory(const char* name, const CliOptions& options) : m_name(name)
{
    m_on = !options.flags.count("--no-history") && !options.flags.count("--dry-run");
    if (!m_on)
        return;
    // The handlers hold `this`, which is one reason the class can't be copied. The flag lets one
    // message through, however many writes fail.
    m_store.OnFailure = [this](const std::string& text) {
        if (!m_reported)
            CliError(m_name, text);
        m_reported = true;
    };
    m_recorder = std::make_unique<korvel::history::HistoryRecorder>(m_store);
    // The command that sets a damaged history aside names the folder this
    // one was given (quoted for the shell), so that it acts on the same file.
    std::string setAside = "korvel-cli history --set-aside-damaged";
    if (!options.folder.empty()) {
        std::string quoted = "'";
        // A quote can't be escaped inside single quotes, so the string is closed, an escaped quote
        // added and the string opened again: it's becomes 'it'\''s'. The closing quote is added
        // below, where the quoted form is chosen.
        for (const char c : options.folder)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        setAside +=
            " --folder " + (options.folder.find_first_not_of(
                                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:=@") ==
                                    std::string::npos
                                ? options.folder
                                : quoted + "'");
    }
    // Nothing is recorded before a readout names the printer: the database
    // is opened (and created) only at the first record.
    m_store.OnOpenFailure = [this, setAside] {
        // The path is asked for when the opening fails. Setting the flag afterwards also silences
        // OnFailure, since the write failures that follow have the same cause.
        const std::string path = korvel::history::DefaultHistoryPath();
        if (m_store.IsDamaged())
            CliError(m_name, "historia serwisowa " + path + " jest uszkodzona (" + m_store.LastError() +
                                 "); nic w niej nie zapisano, praca z drukarką trwa dalej bez zapisu "
                                 "historii. \"" +
                                 setAside + "\" zachowuje ją obok pod nową nazwą i zaczyna nową historię");
        else
            CliError(m_name, "nie można otworzyć historii serwisowej " + path + " (" + m_store.LastError() +
                                 "); praca z drukarką trwa dalej bez zapisu historii");
        m_reported = true;
    };
    // Comes after both handlers are in place, so that no failure can go unreported.
    m_store.OpenWhenUsed(korvel::history::DefaultHistoryPath());
}

// The printer gets a bare pointer to a recorder this object owns, so the CliHistory must outlive
// the printer's use of it. Declaring it before the printer does that.
void CliHistory::Attach(DrukarkaClass& printer)
{
    if (m_recorder)
        printer.SetObserver(m_recorder.get());
}

int CliHistory::ReadPrinter(DrukarkaClass& printer, korvel::Form& form)
{
    return ReadPrinterIntoWindow(form, printer.PortName(), printer.Speed(), &printer);
}

// Returns false when the printer can't be reached, and the caller must then not send its command.
// With the history off it still checks that the printer answers.
bool CliHistory::NamePrinter(DrukarkaClass& printer)
{
    // On the port as the caller holds it: an open port saves a close's
    // settle time and an open.
    const bool wasOpen = printer.Port().IsOpen();
    if (!wasOpen && !printer.OpenPort()) {
        CliError(m_name, std::string("nie można otworzyć portu ") + printer.PortName());
        return false;
    }
    printer.ReadStatus(0, 10);
    const iBuffer& answer = printer.LastAnswer();
    const bool status = answer.Find("#X") >= 0 && answer.Find("\x1b\\") >= 0;
    const std::string number = status ? korvel::Utf8FromAnsi(korvel::StatusItem(answer, 10)) : std::string();
    const bool lost = CliLineLost(m_name, printer);
    // A port the caller had open stays open, unless the line was lost and the handle is of no more
    // use.
    if (!wasOpen || lost)
        printer.ClosePort();
    if (lost)
        return false;
    if (!status) {
        CliError(m_name, "drukarka nie odpowiedziała na zapytanie o stan; polecenie nie zostało wysłane");
        return false;
    }
    if (!m_recorder)
        return true;
    const std::int64_t latest =
        korvel::history::LatestReadoutOf(korvel::history::DefaultHistoryPath(), number);
    // A readout already stored serves as the before-state, which spares reading the whole printer
    // again.
    if (latest > 0) {
        m_recorder->UseDevice(number, latest);
        return true;
    }
    // The history meets this printer for the first time: its before-state is
    // a whole readout, on a port object of its own.
    if (wasOpen)
        printer.ClosePort();
    CliReadoutForm state;
    ReadPrinter(printer, state);
    // Gives the port back open, as the caller had it before the readout needed it closed.
    if (wasOpen && !printer.OpenPort()) {
        CliError(m_name, std::string("nie można ponownie otworzyć portu ") + printer.PortName());
        return false;
    }
    return true;
}

// The text ends with a newline, so callers print it as it is.
std::string CliDescribeReadout(const korvel::Form& form)
{
    std::string text = "Drukarka: " + form.fieldText("ETypDrukarki") + ", wersja " +
                       form.fieldText("EWersjaSoftu") + "\n" + form.fieldText("EFiskalny") +
                       "\nNumer unikatowy: " + form.fieldText("ENumerPF") +
                       "\nZegar drukarki: " + form.fieldText("ECzasDrukarki") + "\nStawki VAT:";
    for (char letter = 'A'; letter <= 'G'; ++letter)
        text += std::string(" ") + letter + "=" + form.fieldText(std::string("EVat") + letter);
    return text + "\n";
}
