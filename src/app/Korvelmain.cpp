/*
 * Runs the main service window, from loading the settings through finding a port and connecting
 * the printer to saving the window's bounds at close. The constructor builds the controls and
 * fonts without contacting the printer; the first show lays out the window and queues
 * FormShowConnect, which does the slow work. Port, speed, printer object and generation are kept
 * here and used by ConnectPrinter and the service procedures. Font and colour choices go through
 * one table that ties each screen font to its settings.
 */
#include "app/Korvelmain.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "about/Licencja.h"
#include "app/Editdatetime.h"
#include "app/Error.h"
#include "app/HeaderCount.h"
#include "app/Info.h"
#include "app/PortSelection.h"
#include "app/StatusActions.h"
#include "connection/Raportwyszukiwania.h"
#include "entities/Podmioty.h"
#include "goods/Baza.h"
#include "history/Historia.h"
#include "link/CodePage.h"
#include "link/Fastcom.h"
#include "link/PrinterExchange.h"
#include "logs/Listing.h"
#include "logs/LogSinks.h"
#include "platform/Busy.h"
#include "ports/Serialportform.h"
#include "ports/Usbclass.h"
#include "ports/VendorId.h"
#include "sequences/Compilelist.h"
#include "sequences/Edytor.h"
#include "sequences/Edytorseq.h"
#include "sequences/Sender.h"
#include "shell/Config.h"

namespace {

// Colour of the header counter above the limit.
constexpr int kRed = 255;

// These are suggestions for an editable box; BaudChange also takes other values that ParseSpeed
// accepts.
const char* const kSpeeds[] = {"9600", "19200", "38400"};

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

std::string u8(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace

TKorvelForm::TKorvelForm(korvel::Dialogs& dialogs, QWidget* parent) : QMainWindow(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("KorvelForm"));
    setWindowTitle(q(kCaption));
    buildControls();
    buildMenu();
    buildStatusLine();
    resize(kDesignWidth, kDesignHeight);

    m_runsUnderWine = DetectWine();
    move(0, 0);

    // Config() is the settings object the whole program shares, so it has to be loaded before
    // applyFontDefaults fills the gaps in it.
    ConfigType& c = Config();
    LoadConfig(ConfigReadPath(), c);

    // Starting values until the user chooses a port or ConnectPrinter runs.
    m_portName = "com1";
    m_fiscalFlag = false;
    m_speed = 9600;
    m_portSearchActive = false;
    m_printerGeneration = '0';

    applyFontDefaults();

    m_busy = std::make_unique<korvel::QtBusyIndicator>([this](const QString& line) {
        if (m_statusBar)
            m_statusBar->showMessage(line);
    });

    // Both choosers follow one contract: on Cancel they return false and leave the argument as it
    // was. chooseFont and chooseColor rely on that.
    ChooseFont = [this](QFont& font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, this);
        if (ok)
            font = chosen;
        return ok;
    };
    ChooseColor = [this](QColor& color) {
        const QColor chosen = QColorDialog::getColor(color, this);
        // The colour dialog reports Cancel as an invalid colour.
        if (!chosen.isValid())
            return false;
        color = chosen;
        return true;
    };
}

TKorvelForm::~TKorvelForm()
{
    // The log holds plain pointers to sinks this window owns, so they are detached before the
    // members are destroyed.
    m_printer.Log().SetTextArea(nullptr);
    m_printer.Log().SetLineField(nullptr);
}

void TKorvelForm::ConnectLog()
{
    // The other windows may not exist yet; the log then gets no text area, but the answer field is
    // still connected.
    TListingForm* area = m_windows ? m_windows->ListingForm.get() : nullptr;
    // The log gets its new targets before the old ones go away.
    auto monitor = std::make_unique<TextAreaSink>(area);
    auto answer = std::make_unique<LineFieldSink>(edit(QStringLiteral("Answer")));
    m_printer.Log().SetTextArea(area ? monitor.get() : nullptr);
    m_printer.Log().SetLineField(answer.get());
    m_monitorSink = std::move(monitor);
    m_answerSink = std::move(answer);
}

// ---------------------------------------------------------------------------
// Header byte counter

int TKorvelForm::HeaderByteCount() const
{
    // The leading :: selects the free function; without it the member would be looked up instead.
    return ::HeaderByteCount(m_fields);
}

void TKorvelForm::Timer1Timer()
{
    QLineEdit* hCount = edit(QStringLiteral("HCount"));
    const std::int64_t current = korvel::LeadingInt(u8(hCount->text()));
    const int total = HeaderByteCount();
    // The number shown serves as the stored state, so the text and colours are touched only when
    // the count changes.
    if (total == current)
        return;
    hCount->setText(QString::number(total));
    QLabel* caption = label(QStringLiteral("Label12"));
    // A count of 217 still keeps the information font; 218 turns the counter and its caption red.
    if (total > kHeaderByteLimit) {
        const QColor red = korvel::ColorFromWindows(kRed);
        korvel::ApplyTextColor(hCount, red);
        korvel::ApplyTextColor(caption, red);
    } else {
        korvel::ApplyFont(hCount, korvel::InfoFont());
        korvel::ApplyFont(caption, korvel::InfoFont());
    }
}

// ---------------------------------------------------------------------------
// Show and close

void TKorvelForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. The start-up work runs on the first show by the program and not again.
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    FormShow();
}

void TKorvelForm::FormShow()
{
    ArrangeControls(false);
    m_portSearchActive = false;
    m_baud->clear();
    for (const char* s : kSpeeds)
        m_baud->addItem(q(s));
    m_baud->setEditText(q("Prędkość"));
    korvel::ApplyFont(m_baud, korvel::InfoFont());
    // The log needs its targets before FormShowConnect starts the first exchange with the printer.
    ConnectLog();
    // The search and the connection wait for the printer; they run once the
    // window has been painted, so the technician sees it at once.
    QTimer::singleShot(0, this, &TKorvelForm::FormShowConnect);
}

void TKorvelForm::FormShowConnect()
{
    // The port list is filled before the connection attempt, so the user has ports to choose from
    // whatever its result.
    SeekComClick();
    ConnectPrinter(*this);
    // Closed while the printer was being searched for: the program is ending.
    if (m_closed) {
        // Start-up is marked as finished on this path too, but no bounds are restored and no
        // windows are opened.
        m_startupDone = true;
        return;
    }

    const ConfigType& c = Config();
    // A zero width or height means there are no usable stored bounds, and the window keeps its
    // design size and place.
    if (c.MainWidth != 0 && c.MainHeight != 0) {
        move(x(), c.MainTop);
        move(c.MainLeft, y());
        resize(c.MainWidth, height());
        resize(width(), c.MainHeight);
    }
    setFieldText("Label15", c.PodPath + c.PodFile);
    LoadEntityFile();

    if (m_windows) {
        // The flags are copied into this array before the first window opens, so nothing that
        // show() does can change which windows are reopened.
        const std::pair<bool, QWidget*> reopen[] = {
            {c.ListShowing, m_windows->ListingForm.get()},
            {c.PodShowing, m_windows->PodmiotyForm.get()},
            {c.EditShowing, m_windows->EdytorForm.get()},
            {c.EditSeqShowing, m_windows->EdytorSeqForm.get()},
            {c.SenderShowing, m_windows->SenderForm.get()},
        };
        for (const auto& [open, window] : reopen)
            if (open && window)
                window->show();
    }
    m_startupDone = true;
}

void TKorvelForm::storeBoundsAndSave()
{
    // The whole settings object is written, so font choices stored in it since the start reach the
    // file here as well.
    ConfigType& c = Config();
    korvel::StoreBounds(this, c.MainTop, c.MainLeft, c.MainWidth, c.MainHeight);
    SaveConfig(ConfigWritePath(), c);
}

void TKorvelForm::FormCloseQuery()
{
    storeBoundsAndSave();
}

void TKorvelForm::FormClose()
{
    storeBoundsAndSave();
}

void TKorvelForm::closeEvent(QCloseEvent* event)
{
    // Set first, because a close can arrive while FormShowConnect is still searching; it reads
    // this flag when it resumes. The closed signal comes last, after the settings are saved.
    m_closed = true;
    FormCloseQuery();
    event->accept();
    FormClose();
    QMainWindow::closeEvent(event);
    emit closed();
}

void TKorvelForm::Koniec1Click()
{
    close();
}

// ---------------------------------------------------------------------------
// Port selection

void TKorvelForm::SeekComClick()
{
    // The flag covers the whole search, including its message boxes, so a second request meanwhile
    // gets a message and leaves the list alone.
    const korvel::ReentryGuard search(m_portSearchActive);
    if (!search) {
        m_dialogs.message(kCaption, kSearchReentry);
        return;
    }

    auto resetList = [this] {
        m_comboCom->clear();
        m_comboCom->setEditText(QStringLiteral("Porty"));
        korvel::ApplyFont(m_comboCom, korvel::InfoFont());
    };
    auto addSimulated = [this] {
        for (int n = 1; n <= kSimulatedPortCount; ++n)
            m_comboCom->addItem(QString::fromStdString(SimulatedPortItem(n)));
        // Adding to an empty editable box selects the first item; the text
        // stays "Porty" until the user chooses.
        m_comboCom->setEditText(QStringLiteral("Porty"));
    };

    resetList();
    // Under Wine the ports are not enumerated; the user gets a notice and the simulated entries.
    if (m_runsUnderWine) {
        m_dialogs.message(kWineNoticeTitle, WineNotice(korvel::kFamilyUsbVendorIdText));
        addSimulated();
        return;
    }

    UsbClass& list = PortList();
    list.allClasses = false;
    try {
        // The busy text lasts as long as this block, and an exception ends it too.
        const korvel::BusyScope busy("Szukam portów szeregowych\u2026");
        list.Enumerate();
    } catch (...) {
        // Whatever records the list holds by now still make a usable list.
        list.SetErrorFlag();
    }
    // An empty list, whether nothing was found or the enumeration failed early, also leads to the
    // simulated ports, so the box still offers a choice.
    if (list.Count() == 0) {
        m_dialogs.message(kNoPortTitle, kNoPortNotice);
        addSimulated();
    } else {
        resetList();
        for (int i = 0; i < list.Count(); ++i) {
            const KorvelPortsType* r = list.At(i);
            if (!r)
                continue;
            // Port records hold ANSI text, which Qt needs as UTF-8. ComboComChange later reads the
            // port number back out of this item text, so the port name has to stay in it.
            m_comboCom->addItem(
                QString::fromStdString(korvel::Utf8FromAnsi(r->portName + " " + r->description)));
        }
        m_comboCom->setEditText(QStringLiteral("Porty"));
    }
}

void TKorvelForm::ComboComChange()
{
    // The number is taken from the box text and put into the current port name; the speed stays as
    // it was.
    const int number = PortNumberInChoice(korvel::AnsiFromUtf8(u8(m_comboCom->currentText())));
    const std::string name = PortNameWithNumber(m_portName.c_str(), number);
    // A name that does not fit is refused; the port stays as it was.
    if (name.empty() || name.size() > kConnectionPortNameLimit)
        return;
    m_portName = name;
    m_printer.SetPort(m_portName.c_str(), m_speed);
}

void TKorvelForm::refuseSpeed(const QString& text)
{
    m_dialogs.message(kCaption,
                      "Nieprawidłowa prędkość: \"" + u8(text) +
                          "\".\rPodaj liczbę całkowitą, na przykład 9600, 19200 lub 38400.",
                      korvel::DialogButtons::Ok, korvel::DialogIcon::Warning);
}

void TKorvelForm::BaudChange()
{
    const QString text = m_baud->currentText();
    int speed = 0;
    // On a refused text both m_speed and the printer's port settings keep their last valid values.
    if (!ParseSpeed(u8(text), speed)) {
        refuseSpeed(text);
        return;
    }
    m_speed = speed;
    m_printer.SetPort(m_portName.c_str(), m_speed);
}

void TKorvelForm::Button1Click()
{
    ConnectPrinter(*this);
}

void TKorvelForm::Button2Click()
{
    // While an exchange runs the search would only be refused by
    // ConnectPrinter; the current port must then stay as it is.
    if (PrinterExchange::running(m_printer))
        return;
    // An empty name with speed -1 makes ConnectPrinter search for the printer instead of using the
    // chosen port.
    m_portName.clear();
    m_speed = -1;
    ConnectPrinter(*this);
}

bool TKorvelForm::eventFilter(QObject* watched, QEvent* event)
{
    // A QLabel has no click signal, so releasing the left button over Label15 serves as one. That
    // event ends here; other buttons and other events go on to the base class.
    if (event->type() == QEvent::MouseButtonRelease && watched == label(QStringLiteral("Label15"))) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            Label15Click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Service operations (KorvelmainService.cpp wires the rest to their procedures)

void TKorvelForm::PenyStatus1Click()
{
    RequestFullStatus(m_printer);
}

void TKorvelForm::ENQ1Click()
{
    // The answer is shown in the information window, so without that window no request is sent.
    if (m_windows && m_windows->InfoForm)
        ShowEnqStatus(m_printer, *m_windows->InfoForm);
}

void TKorvelForm::DLE1Click()
{
    if (m_windows && m_windows->InfoForm)
        ShowDleStatus(m_printer, *m_windows->InfoForm);
}

void TKorvelForm::BEL1Click()
{
    RingBell(m_printer);
}

// ---------------------------------------------------------------------------
// Window commands

void TKorvelForm::showWindow(QWidget* window)
{
    // A window that is already visible is left as it is, and a null pointer is ignored.
    if (window && !window->isVisible())
        window->show();
}

void TKorvelForm::Kontrola1Click()
{
    if (m_windows)
        showWindow(m_windows->BazaForm.get());
}

void TKorvelForm::SerialPorts1Click()
{
    if (m_windows)
        showWindow(m_windows->SerialPortsForm.get());
}

void TKorvelForm::RaportWyszukiwania1Click()
{
    // The report window comes from an accessor rather than a stored pointer, so only m_windows is
    // checked.
    if (m_windows)
        m_windows->RaportWyszukiwania().ShowReport();
}

void TKorvelForm::Monitor2Click()
{
    if (m_windows)
        showWindow(m_windows->ListingForm.get());
}

void TKorvelForm::Historia1Click()
{
    if (m_windows)
        showWindow(&m_windows->Historia());
}

void TKorvelForm::Podmioty1Click()
{
    if (m_windows)
        showWindow(m_windows->PodmiotyForm.get());
}

void TKorvelForm::Edytor1Click()
{
    if (m_windows)
        showWindow(m_windows->EdytorForm.get());
}

void TKorvelForm::EdytorsegClick()
{
    if (m_windows)
        showWindow(m_windows->EdytorSeqForm.get());
}

void TKorvelForm::Wysyanieplikw1Click()
{
    if (m_windows)
        showWindow(m_windows->SenderForm.get());
}

void TKorvelForm::Slownik1Click()
{
    if (m_windows && m_windows->ErrorForm)
        ShowErrorDictionary(*m_windows->ErrorForm);
}

void TKorvelForm::Oprogramie1Click()
{
    if (!m_windows || !m_windows->LicencjaForm || m_windows->LicencjaForm->isVisible())
        return;
    // The program name is filled in before the window appears. If the label is not found, the
    // window is still shown.
    if (auto* name = m_windows->LicencjaForm->findChild<QLabel*>(QStringLiteral("Nazwa"))) {
        name->setText(q("Program serwisowy do drukarek KORVEL."));
        name->adjustSize();
    }
    m_windows->LicencjaForm->show();
}

// ---------------------------------------------------------------------------
// Fonts

namespace {

// One font of the font menu: its four settings, their defaults and the font
// object, in the order information, edit, auxiliary windows.
struct FontSetting {
    // Pointers to members let the same code read and write the settings of whichever font is
    // handled, as in c.*s.name.
    std::string ConfigType::*name;
    std::int32_t ConfigType::*color;
    std::int32_t ConfigType::*size;
    std::int32_t ConfigType::*style;
    int defaultColor;
    int defaultStyle;
    // Returns a reference to the shared screen font, so an assignment through it changes the font
    // the windows use.
    korvel::ScreenFont& (*font)();
};

constexpr int kDefaultFontSize = 10;
constexpr const char* kDefaultFontName = "Arial";

// Rows are picked by the numeric value of FontSlot, so their order must stay in step with that
// enumeration.
const FontSetting kFontSettings[] = {
    {&ConfigType::FontInfoSet, &ConfigType::FontInfoCol, &ConfigType::FontInfoSize,
     &ConfigType::FontInfoStyle, 6908495, 3, &korvel::InfoFont},
    {&ConfigType::FontEditSet, &ConfigType::FontEditCol, &ConfigType::FontEditSize,
     &ConfigType::FontEditStyle, -1, 3, &korvel::EditFont},
    {&ConfigType::FontWindSet, &ConfigType::FontWindCol, &ConfigType::FontWindSize,
     &ConfigType::FontWindStyle, -1, 0, &korvel::WindowFont},
};

} // namespace

void TKorvelForm::applyFontDefaults()
{
    ConfigType& c = Config();
    for (const FontSetting& s : kFontSettings) {
        // An empty name marks a font with no stored choice, so colour and style take their
        // defaults with it. Size is judged separately: an empty name with size 12 becomes Arial at
        // 12 points, and size 0 becomes 10.
        if ((c.*s.name).empty()) {
            c.*s.name = kDefaultFontName;
            c.*s.color = s.defaultColor;
            c.*s.style = s.defaultStyle;
        }
        if (c.*s.size == 0)
            c.*s.size = kDefaultFontSize;
    }
    // The fonts are built in a second pass, when the settings are complete.
    for (const FontSetting& s : kFontSettings)
        s.font() = korvel::MakeScreenFont(c.*s.name, c.*s.color, c.*s.size, c.*s.style);
}

void TKorvelForm::storeFontSetting(FontSlot which)
{
    // Only the settings in memory change here; storeBoundsAndSave writes them to the file when the
    // window closes.
    ConfigType& c = Config();
    const FontSetting& s = kFontSettings[static_cast<int>(which)];
    const korvel::ScreenFont& f = s.font();
    c.*s.name = u8(f.font.family());
    c.*s.color = f.windowsColor;
    // Qt gives a point size of -1 for a font sized in pixels, and the default of 10 is stored
    // instead.
    c.*s.size = f.font.pointSize() > 0 ? f.font.pointSize() : kDefaultFontSize;
    c.*s.style = korvel::StyleBits(f.font);
}

void TKorvelForm::chooseFont(FontSlot which)
{
    korvel::ScreenFont& f = kFontSettings[static_cast<int>(which)].font();
    // The dialog lists the families the system has: a configured name it
    // stands another family in for (Arial) would start it at its default
    // family with the style lost, so it starts with the family in use.
    const QFont start = korvel::ResolvedFont(f.font);
    QFont font = start;
    // Cancel, or a chooser that is not set, leaves the font and its settings untouched.
    if (!ChooseFont || !ChooseFont(font))
        return;
    // The style name was the dialog's way of finding the style: weight and
    // slant carry it from here on, as the settings do.
    font.setStyleName(QString());
    // The family left as it was keeps its configured name.
    if (font.family() == start.family())
        font.setFamily(f.font.family());
    // The shared font has to change first, because storeFontSetting reads from it and
    // ArrangeControls then lays the window out again.
    f.font = font;
    storeFontSetting(which);
    ArrangeControls(true);
}

void TKorvelForm::chooseColor(FontSlot which)
{
    korvel::ScreenFont& f = kFontSettings[static_cast<int>(which)].font();
    QColor color = f.color;
    if (!ChooseColor || !ChooseColor(color))
        return;
    // The colour is kept in two forms that must agree: the QColor offered when the dialog opens
    // and the Windows value written to the settings.
    f.color = color;
    f.windowsColor = korvel::WindowsFromColor(color);
    storeFontSetting(which);
    ArrangeControls(true);
}

void TKorvelForm::Ustawienia1Click()
{
    chooseFont(FontSlot::Info);
}

void TKorvelForm::Color1Click()
{
    chooseColor(FontSlot::Info);
}

// The digits in these handler names do not follow the table order: 3 belongs to the edit font,
// which is the second row, and 2 to the auxiliary windows, the third.
void TKorvelForm::Ustawienia3Click()
{
    chooseFont(FontSlot::Edit);
}

void TKorvelForm::Color3Click()
{
    chooseColor(FontSlot::Edit);
}

// The new font is stored and the main window laid out again at once, through the same chooseFont
// path as the other two slots.
void TKorvelForm::Ustawienia2Click()
{
    chooseFont(FontSlot::Window);
}

void TKorvelForm::Color2Click()
{
    chooseColor(FontSlot::Window);
}
