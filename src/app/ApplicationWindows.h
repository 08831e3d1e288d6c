#pragma once
// The registry of the program's windows: the main window and the twelve
// windows of the tool's own set are created once at start in the fixed order
// below (the main window first); the search report and the service history
// windows are made at their first use (they are never reopened at start, and
// the start-up then does not pay for their tables and fonts). Every window is
// hidden until asked for and lives to the end of the program.
//
// Ownership: the registry is the one owner of every window. The windows have
// no Qt parent (so Qt never deletes one behind the registry's back); a
// secondary window names the main window as its owner window (the window
// system's transient parent), which keeps it in front of the main window.
// The members are destroyed in the reverse of their declaration order, so
// the secondary windows, which borrow the main window's printer object,
// always go before the main window, and the history service, declared first
// and made after the windows, goes last: the order holds by construction,
// with no hand-written reset sequence. A new window is declared after
// KorvelForm.

#include <memory>
#include <string>
#include <vector>

class TKorvelForm;
class TListingForm;
class TEditDateTimeForm;
class TPodmiotyForm;
class TEdytorSeqForm;
class TSenderForm;
class TBazaForm;
class TInfoForm;
class TErrorForm;
class TEdytorForm;
class TCompileListForm;
class TSerialPortsForm;
class TLicencjaForm;
class TRaportWyszukiwaniaForm;
class THistoriaForm;
class HistoryService;

namespace korvel {
class Dialogs;
}

struct ApplicationWindows {
    ApplicationWindows();
    ~ApplicationWindows();
    ApplicationWindows(const ApplicationWindows&) = delete;
    ApplicationWindows& operator=(const ApplicationWindows&) = delete;

    // The service history the main printer object records to: it outlives every window.
    std::unique_ptr<HistoryService> History;
    // Declared first: destroyed last.
    std::unique_ptr<TKorvelForm> KorvelForm;
    std::unique_ptr<TListingForm> ListingForm;
    std::unique_ptr<TEditDateTimeForm> EditDateTimeForm;
    std::unique_ptr<TPodmiotyForm> PodmiotyForm;
    std::unique_ptr<TEdytorSeqForm> EdytorSeqForm;
    std::unique_ptr<TSenderForm> SenderForm;
    std::unique_ptr<TBazaForm> BazaForm;
    std::unique_ptr<TInfoForm> InfoForm;
    std::unique_ptr<TErrorForm> ErrorForm;
    std::unique_ptr<TEdytorForm> EdytorForm;
    std::unique_ptr<TCompileListForm> CompileListForm;
    std::unique_ptr<TSerialPortsForm> SerialPortsForm;
    std::unique_ptr<TLicencjaForm> LicencjaForm;
    std::unique_ptr<TRaportWyszukiwaniaForm> RaportWyszukiwaniaForm; // see RaportWyszukiwania()
    std::unique_ptr<THistoriaForm> HistoriaForm;                     // see Historia()
    // Class names in the order the windows were created.
    std::vector<std::string> creationOrder;

    // The windows made at their first use: created (once) by these.
    TRaportWyszukiwaniaForm& RaportWyszukiwania();
    THistoriaForm& Historia();

    // The dialogs every secondary window is given.
    korvel::Dialogs* dialogs = nullptr;
};

// Creates all windows (the main window loads the settings), attaches the
// main window's printer object and dialogs to the secondary windows; shows none.
std::unique_ptr<ApplicationWindows> CreateApplicationWindows(korvel::Dialogs& dialogs);
