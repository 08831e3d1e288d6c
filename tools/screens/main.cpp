// korvel-screens: takes a screenshot of every window of the tool, for the
// README and the technician's guide (scripts/screenshots runs it against the
// virtual printer). Not installed.
//
//   korvel-screens --folder PROGRAM_FOLDER --out FOLDER
//
// The program folder holds the port map in which the virtual printer is
// registered; the tool starts as it does for a technician (search, readout),
// then shows each window in turn and saves its picture as FOLDER/<name>.png.
// Message boxes are answered with OK at once and their texts printed.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <string>

#include "about/Licencja.h"
#include "app/ApplicationWindows.h"
#include "app/Editdatetime.h"
#include "app/Error.h"
#include "app/Info.h"
#include "app/Korvelmain.h"
#include "connection/Raportwyszukiwania.h"
#include "entities/Podmioty.h"
#include "goods/Baza.h"
#include "history/Historia.h"
#include "logs/Listing.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/ProgramFolder.h"
#include "platform/QtTranslations.h"
#include "platform/ToolStyle.h"
#include "ports/ComMap.h"
#include "ports/DeviceSourceSysfs.h"
#include "ports/Serialportform.h"
#include "sequences/Compilelist.h"
#include "sequences/Edytor.h"
#include "sequences/Edytorseq.h"
#include "sequences/Sender.h"

namespace {

// Answers every box with OK and every file dialog with "cancelled".
class AnsweringDialogs final : public korvel::Dialogs {
public:
    korvel::DialogAnswer message(const std::string& title, const std::string& text, korvel::DialogButtons,
                                 korvel::DialogIcon) override
    {
        std::fprintf(stderr, "korvel-screens: okno komunikatu \"%s\": %s\n", title.c_str(), text.c_str());
        return korvel::DialogAnswer::Ok;
    }
    std::string openFile(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::string saveFile(const std::string&, const std::string&, const std::string&,
                         const std::string&) override
    {
        return {};
    }
};

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

bool save(QWidget* window, const QString& folder, const char* name)
{
    if (!window)
        return false;
    window->show();
    window->raise();
    settle(300);
    const QString path = folder + "/" + QString::fromLatin1(name) + ".png";
    const bool ok = window->grab().save(path);
    std::printf("%s\n", path.toUtf8().constData());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::string folder;
    QString out = QStringLiteral("docs/screenshots");
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--folder")
            folder = argv[i + 1];
        else if (option == "--out")
            out = QString::fromLocal8Bit(argv[i + 1]);
    }
    if (folder.empty()) {
        std::fprintf(stderr, "Użycie: korvel-screens --folder KATALOG_PROGRAMU --out KATALOG\n");
        return 2;
    }
    QDir().mkpath(out);
    korvel::setProgramFolder(folder);
    korvel::InstallQtTranslations(app);
    korvel::InstallToolStyle(app); // as the program draws
    std::setlocale(LC_NUMERIC, "C");
    korvel::InstallComMapResolver();
    korvel::InstallSysfsIdentityResolver();
    korvel::setEventPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });

    AnsweringDialogs dialogs;
    auto w = CreateApplicationWindows(dialogs);
    w->KorvelForm->show();
    QElapsedTimer started;
    started.start();
    while (!w->KorvelForm->StartupDone() && started.elapsed() < 60000)
        settle(50);
    settle(500);

    bool ok = save(w->KorvelForm.get(), out, "main");
    const struct {
        QWidget* window;
        const char* name;
    } windows[] = {
        {w->ListingForm.get(), "monitor"},
        {w->EditDateTimeForm.get(), "date"},
        {w->PodmiotyForm.get(), "entities"},
        {w->EdytorSeqForm.get(), "source-editor"},
        {w->CompileListForm.get(), "compile-list"},
        {w->EdytorForm.get(), "command-editor"},
        {w->SenderForm.get(), "sender"},
        {w->BazaForm.get(), "goods"},
        {w->ErrorForm.get(), "error-dictionary"},
        {w->SerialPortsForm.get(), "ports-report"},
        {w->LicencjaForm.get(), "about"},
        {&w->RaportWyszukiwania(), "search-report"},
        {&w->Historia(), "history"},
    };
    for (const auto& entry : windows) {
        ok = save(entry.window, out, entry.name) && ok;
        entry.window->close();
        settle(100);
    }
    korvel::setEventPump(nullptr);
    return ok ? 0 : 1;
}
