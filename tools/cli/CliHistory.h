#pragma once
// The service history of a korvel-cli run: history.sqlite of the settings
// folder (the same database the window writes), unless --no-history was
// given or the run is a --dry-run. A failed write is reported once on
// standard error and never stops the command.

#include <map>
#include <memory>
#include <string>

#include "Cli.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "link/ServiceObserver.h"
#include "platform/MapForm.h"

// The readout's fields as a map (UTF-8 texts).
class CliReadoutForm : public korvel::MapForm {
public:
    CliReadoutForm();
};

class CliHistory {
public:
    CliHistory(const char* name, const CliOptions& options);
    CliHistory(const CliHistory&) = delete;
    CliHistory& operator=(const CliHistory&) = delete;

    // Whether this run records (the database may still have failed to open).
    bool On() const { return m_on; }
    // Lets the printer object record into the history (nothing when off).
    void Attach(DrukarkaClass& printer);
    // Reads the printer on `printer`'s port (closed) into `form`, recorded as a
    // readout; the ReadPrinterIntoWindow result.
    int ReadPrinter(DrukarkaClass& printer, korvel::Form& form);

private:
    const char* m_name;
    bool m_on = false;
    bool m_reported = false;
    korvel::history::HistoryStore m_store;
    std::unique_ptr<korvel::history::HistoryRecorder> m_recorder;
};

// "Tryb fiskalny." and the like, one field a line, for the technician.
std::string CliDescribeReadout(const korvel::Form& form);
