#include "CliHistory.h"

#include <cstdio>

#include "connection/Fiscalbiblio.h"

namespace {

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
    m_store.OnFailure = [this](const std::string& text) {
        if (!m_reported)
            CliError(m_name, text);
        m_reported = true;
    };
    m_recorder = std::make_unique<korvel::history::HistoryRecorder>(m_store);
}

void CliHistory::open()
{
    if (!m_on || m_opened)
        return;
    m_opened = true;
    const std::string path = korvel::history::DefaultHistoryPath();
    if (!m_store.Open(path)) {
        CliError(m_name, "nie można otworzyć historii serwisowej " + path + " (" + m_store.LastError() +
                             "); praca z drukarką trwa dalej bez zapisu historii");
        m_reported = true;
    }
}

void CliHistory::Attach(DrukarkaClass& printer)
{
    if (m_recorder)
        printer.SetObserver(m_recorder.get());
}

int CliHistory::ReadPrinter(DrukarkaClass& printer, korvel::Form& form)
{
    // Nothing is recorded before a readout names the printer: the database
    // is opened (and created) only now.
    open();
    return ReadPrinterIntoWindow(form, printer.PortName(), printer.Speed(), &printer);
}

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
