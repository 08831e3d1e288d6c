#include "app/ApplicationWindows.h"

#include "about/Licencja.h"
#include "app/Editdatetime.h"
#include "app/Error.h"
#include "app/Info.h"
#include "app/Korvelmain.h"
#include "connection/Raportwyszukiwania.h"
#include "entities/Podmioty.h"
#include "goods/Baza.h"
#include "history/Historia.h"
#include "history/HistoryService.h"
#include "logs/Listing.h"
#include "ports/Serialportform.h"
#include "sequences/Compilelist.h"
#include "sequences/Edytor.h"
#include "sequences/Edytorseq.h"
#include "sequences/Sender.h"

ApplicationWindows::ApplicationWindows() = default;

// The members go in reverse declaration order: the main window last, the
// history after it; the history lets go of the main printer object first.
ApplicationWindows::~ApplicationWindows()
{
    if (History)
        History->Detach();
}

namespace {

// Creates a secondary window owned by the registry, names the main window as
// its owner window and lends it the main window's services.
template <class Window>
void createSecondary(ApplicationWindows& w, std::unique_ptr<Window>& slot, const char* className,
                     korvel::Dialogs& dialogs)
{
    slot = std::make_unique<Window>();
    slot->SetOwnerWindow(w.KorvelForm.get());
    slot->AttachServices(&w.KorvelForm->Printer(), &dialogs, TKorvelForm::kCaption);
    w.creationOrder.emplace_back(className);
}

} // namespace

TRaportWyszukiwaniaForm& ApplicationWindows::RaportWyszukiwania()
{
    if (!RaportWyszukiwaniaForm)
        createSecondary(*this, RaportWyszukiwaniaForm, "TRaportWyszukiwaniaForm", *dialogs);
    return *RaportWyszukiwaniaForm;
}

THistoriaForm& ApplicationWindows::Historia()
{
    if (!HistoriaForm) {
        createSecondary(*this, HistoriaForm, "THistoriaForm", *dialogs);
        HistoriaForm->SetHistoryPath(History->Path());
    }
    return *HistoriaForm;
}

std::unique_ptr<ApplicationWindows> CreateApplicationWindows(korvel::Dialogs& dialogs)
{
    auto w = std::make_unique<ApplicationWindows>();
    w->KorvelForm = std::make_unique<TKorvelForm>(dialogs);
    w->creationOrder.emplace_back("TKorvelForm");
    createSecondary(*w, w->ListingForm, "TListingForm", dialogs);
    createSecondary(*w, w->EditDateTimeForm, "TEditDateTimeForm", dialogs);
    createSecondary(*w, w->PodmiotyForm, "TPodmiotyForm", dialogs);
    createSecondary(*w, w->EdytorSeqForm, "TEdytorSeqForm", dialogs);
    createSecondary(*w, w->SenderForm, "TSenderForm", dialogs);
    createSecondary(*w, w->BazaForm, "TBazaForm", dialogs);
    createSecondary(*w, w->InfoForm, "TInfoForm", dialogs);
    createSecondary(*w, w->ErrorForm, "TErrorForm", dialogs);
    createSecondary(*w, w->EdytorForm, "TEdytorForm", dialogs);
    createSecondary(*w, w->CompileListForm, "TCompileListForm", dialogs);
    createSecondary(*w, w->SerialPortsForm, "TSerialPortsForm", dialogs);
    createSecondary(*w, w->LicencjaForm, "TLicencjaForm", dialogs);
    w->dialogs = &dialogs;
    w->History = std::make_unique<HistoryService>(dialogs, TKorvelForm::kCaption);
    // The database is opened at the first record (after the start-up readout).
    w->History->OpenWhenUsed(korvel::history::DefaultHistoryPath());
    w->History->Attach(w->KorvelForm->Printer());
    w->KorvelForm->AttachWindows(w.get());
    w->EdytorSeqForm->SetCompileList(w->CompileListForm.get());
    w->PodmiotyForm->SetEntityForm(w->KorvelForm.get());
    return w;
}
