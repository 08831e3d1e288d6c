/*
 * Wires the monitor window to its line store, the printer object's question/answer switch and the
 * process-wide exchange recording. A line enters through AddLine, which stores it in m_lines and
 * then notifies m_screen, a view that reads the same store by reference; the store must therefore
 * change before the view hears of it. Showing the window empties the store and turns the switch
 * on, closing turns it off. A recording has its own life: closing the window leaves it running,
 * and it ends through the menu item or the destructor.
 */
#include "logs/Listing.h"

#include <QAction>
#include <QFont>
#include <QMenuBar>

#include "link/Drukarka.h"
#include "link/Ibuffer.h"
#include "logs/ExchangeRecord.h"
#include "logs/MonitorView.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "shell/Config.h"
#include "shell/Screenbiblio.h"

namespace {

constexpr int kDesignWidth = 600;
constexpr int kDesignHeight = 300;
constexpr int kFontPixels = 13;

constexpr const char* kSaveFilter = "Logi(*.log);;Pliki tekstowe(*.txt);;Wszystkie pliki(*.*)";
constexpr const char* kRecordFilter = "Zapis wymiany(*.rec);;Wszystkie pliki(*.*)";

} // namespace

TListingForm::TListingForm(QWidget* parent)
    : SecondaryForm(parent, "ListingForm", QStringLiteral("Monitor"), QSize(kDesignWidth, kDesignHeight),
                    TitleButtons::MinMax,
                    BoundFields{&ConfigType::ListTop, &ConfigType::ListLeft, &ConfigType::ListWidth,
                                &ConfigType::ListHeight, &ConfigType::ListShowing})
{
    QMenuBar* menu = menuBar();
    menu->setObjectName(QStringLiteral("MainMenu1"));
    auto item = [&](const char* name, const QString& caption, void (TListingForm::*slot)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    item("Koniec1", QStringLiteral("&Zamknij"), &TListingForm::Koniec1Click);
    item("Zapisz1", QStringLiteral("Za&pisz"), &TListingForm::Zapisz1Click);
    item("Wyczy1", QStringLiteral("&Kasuj okno"), &TListingForm::Wyczy1Click);
    m_hexAction = item("Hex1", QStringLiteral("&Hex"), &TListingForm::HexClick);
    // Qt flips a checkable item before it emits triggered, so the two handlers below already find
    // the new check state when they run.
    m_hexAction->setCheckable(true);
    m_recordAction = item("Nagrywaj1", QStringLiteral("&Nagrywaj"), &TListingForm::NagrywajClick);
    m_recordAction->setCheckable(true);

    // The view keeps a reference to m_lines rather than a copy, so a change to the store needs a
    // linesAdded or linesReset call to reach the scroll bars and the selection.
    m_screen = new MonitorView(m_lines, client());
    m_screen->setObjectName(QStringLiteral("EEkran"));
    QFont mono(QStringLiteral("Courier New"));
    mono.setPixelSize(kFontPixels);
    m_screen->setFont(mono);
    m_screen->setGeometry(0, 0, kDesignWidth - korvel::LayoutMargin(),
                          kDesignHeight - korvel::LayoutMargin());
    // Needs m_screen, so it comes after the view has been created.
    clearScreen();
}

TListingForm::~TListingForm()
{
    // The recording is global and would otherwise go on without the window that controls it. The
    // menu action is still alive here, because child objects are deleted later, by the base class
    // destructor.
    stopRecording();
}

void TListingForm::clearScreen()
{
    m_lines.clear();
    m_screen->linesReset();
}

void TListingForm::AddLine(const std::string& line)
{
    // The order matters: linesAdded compares the new line count with the one it last saw to find
    // out how many old lines went at the cap.
    m_lines.add(line);
    m_screen->linesAdded(1);
}

void TListingForm::FormShow()
{
    // From here on FormResize may store bounds. Each show starts with an empty list, so lines that
    // came while the window was hidden are discarded here.
    m_placed = true;
    clearScreen();
    korvel::ApplyFont(m_screen, korvel::WindowFont());
    if (Printer())
        Printer()->SetQuestionAnswer(true);
}

void TListingForm::FormResize()
{
    korvel::StretchToMargin(m_screen, this);
    // The sizing at creation, delivered when the window is first shown and
    // before it is placed, stores nothing: a first show without stored
    // bounds centres the monitor.
    if (m_placed && isVisible())
        StoreBounds();
}

void TListingForm::FormClose()
{
    // The lines stop; what is shown stays until the next show.
    if (Printer())
        Printer()->SetQuestionAnswer(false);
}

void TListingForm::Koniec1Click()
{
    close();
}

void TListingForm::Wyczy1Click()
{
    clearScreen();
}

void TListingForm::HexClick()
{
    m_hex = m_hexAction->isChecked();
    m_screen->setHex(m_hex);
}

void TListingForm::Zapisz1Click()
{
    if (Dialogs() == nullptr)
        return;
    ConfigType& c = Config();
    const std::string path =
        Dialogs()->saveFile("Zapis pliku na dysk.", c.ListPath, "Listing.log", kSaveFilter);
    // An empty path ends the save before the remembered folder is touched.
    if (path.empty())
        return;
    c.ListPath = korvel::FolderOf(path);
    const std::string bytes = m_lines.SaveBytes();
    iBuffer out(std::string_view(bytes.data(), bytes.size()));
    if (!out.SaveToFile(path.c_str()))
        Dialogs()->message(MainCaption(), "Nie można zapisać pliku:\n" + path, korvel::DialogButtons::Ok,
                           korvel::DialogIcon::Warning);
}

void TListingForm::NagrywajClick()
{
    // m_recording decides, not the check mark, which Qt has already flipped by now.
    if (m_recording) {
        stopRecording();
        return;
    }
    // Takes back the tick Qt has just set, so that each early return below leaves the item
    // unticked. setChecked does not emit triggered, so this slot is not entered again.
    m_recordAction->setChecked(false);
    if (Dialogs() == nullptr)
        return;
    ConfigType& c = Config();
    const std::string path =
        Dialogs()->saveFile("Zapis wymiany z drukarką.", c.ListPath, "Wymiana.rec", kRecordFilter);
    if (path.empty())
        return;
    // The folder is shared with the text save, and is remembered even when the recording then
    // fails to start.
    c.ListPath = korvel::FolderOf(path);
    std::string error;
    if (!korvel::StartExchangeRecording(path, error)) {
        Dialogs()->message(MainCaption(), "Nie można rozpocząć zapisu wymiany:\n" + error,
                           korvel::DialogButtons::Ok, korvel::DialogIcon::Warning);
        return;
    }
    m_recording = true;
    m_recordAction->setChecked(true);
}

void TListingForm::stopRecording()
{
    // Stops only a recording this window started. Another one may be running, since
    // StartExchangeRecording refuses a second and m_recording then stays false.
    if (!m_recording)
        return;
    korvel::StopExchangeRecording();
    m_recording = false;
    if (m_recordAction)
        m_recordAction->setChecked(false);
}
