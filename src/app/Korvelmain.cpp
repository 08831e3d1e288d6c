#include "app/Korvelmain.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

#include "about/Licencja.h"
#include "app/Config.h"
#include "app/Editdatetime.h"
#include "app/Error.h"
#include "app/Info.h"
#include "app/PortSelection.h"
#include "app/StatusActions.h"
#include "entities/Podmioty.h"
#include "goods/Baza.h"
#include "link/CodePage.h"
#include "link/Fastcom.h"
#include "logs/Listing.h"
#include "ports/Serialportform.h"
#include "ports/Usbclass.h"
#include "ports/VendorId.h"
#include "sequences/Compilelist.h"
#include "sequences/Edytor.h"
#include "sequences/Edytorseq.h"
#include "sequences/Sender.h"

namespace {

// Design client size of the window (menu bar included).
constexpr int kDesignWidth = 800;
constexpr int kDesignHeight = 484;

// Design anchors from which ArrangeControls places the rest.
constexpr int kLeftColumn = 8;
constexpr int kPortRowTop = 26;
constexpr int kPrinterTop = 62;
constexpr int kPrinterWidth = 300;
constexpr int kLineWidth = 330;
constexpr int kVatLeft = 560;
constexpr int kVatWidth = 78;
constexpr int kButtonHeight = 25;
constexpr int kHeaderButtonWidth = 150;
constexpr int kHCountWidth = 48;
constexpr int kVatButtonWidth = 168;
constexpr int kDateButtonWidth = 186;
constexpr int kNipLeft = 470;
constexpr int kFiscalLeft = 660;
constexpr int kFiscalTop = 62;
constexpr int kFiscalChecksTop = 92;
constexpr int kFiscalCheckStep = 18;
constexpr int kAnswerWidth = kDesignWidth - 2 * kLeftColumn;

constexpr int kTimerIntervalMs = 10000;
// Header bytes the printer takes; more turn the counter red.
constexpr int kHeaderByteLimit = 217;
constexpr int kHeaderLines = 8;
constexpr int kWideLineWidth = 22;
constexpr int kNormalLineWidth = 40;

// Fill colour of the read-only fields (red, green and blue 229).
constexpr int kReadOnlyFill = 15066597;
constexpr int kRed = 255;

constexpr const char* kVatLetters = "ABCDEFG";
const char* const kSpeeds[] = {"9600", "19200", "38400"};

constexpr const char* kEntityFilter = "Pliki konfiguracyjne(*.pod);;Wszystkie pliki(*.*)";

TKorvelForm*& mainForm()
{
    static TKorvelForm* form = nullptr;
    return form;
}

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

std::string u8(const QString& text)
{
    return text.toUtf8().toStdString();
}

int centredTop(const QWidget* on, const QWidget* self)
{
    return on->y() + on->height() / 2 - self->height() / 2;
}

int rightOf(const QWidget* w)
{
    return w->x() + w->width();
}

int bottomOf(const QWidget* w)
{
    return w->y() + w->height();
}

// Places a widget 2 pixels right of another, centred on it.
void besideCentred(QWidget* self, const QWidget* on)
{
    self->move(rightOf(on) + 2, centredTop(on, self));
}

// The line edits, labels and boxes take the height their font asks for, as
// auto-sized controls do.
void autoHeight(QLineEdit* e)
{
    e->resize(e->width(), e->sizeHint().height());
}

void autoSize(QLabel* l)
{
    l->adjustSize();
}

// Sink of the exchange log into a text area (the log monitor).
class TextAreaSink final : public LogSink {
public:
    explicit TextAreaSink(QPlainTextEdit* area) : m_area(area) {}
    void addLine(const std::string& line) override
    {
        if (m_area)
            m_area->appendPlainText(QString::fromStdString(line));
    }

private:
    QPointer<QPlainTextEdit> m_area;
};

// Sink into a one-line field that always shows the latest line.
class LineFieldSink final : public LogSink {
public:
    explicit LineFieldSink(QLineEdit* field) : m_field(field) {}
    void addLine(const std::string& line) override
    {
        if (m_field) {
            m_field->setText(QString::fromStdString(line));
            m_field->setCursorPosition(0);
        }
    }

private:
    QPointer<QLineEdit> m_field;
};

// Folder part (with its trailing separator) and file name of a path.
void splitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
    } else {
        folder = path.substr(0, slash + 1);
        name = path.substr(slash + 1);
    }
}

bool containsPodExtension(const std::string& path)
{
    std::string upper = path;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper.find(".POD") != std::string::npos;
}

} // namespace

TKorvelForm* KorvelForm()
{
    return mainForm();
}

ApplicationWindows::ApplicationWindows() = default;

ApplicationWindows::~ApplicationWindows()
{
    // The secondary windows go first: they borrow the main window's printer.
    LicencjaForm.reset();
    SerialPortsForm.reset();
    CompileListForm.reset();
    EdytorForm.reset();
    ErrorForm.reset();
    InfoForm.reset();
    BazaForm.reset();
    SenderForm.reset();
    EdytorSeqForm.reset();
    PodmiotyForm.reset();
    EditDateTimeForm.reset();
    ListingForm.reset();
    KorvelForm.reset();
}

std::unique_ptr<ApplicationWindows> CreateApplicationWindows(korvel::Dialogs& dialogs)
{
    auto w = std::make_unique<ApplicationWindows>();
    auto note = [&](const char* name) { w->creationOrder.emplace_back(name); };
    w->KorvelForm = std::make_unique<TKorvelForm>(dialogs);
    note("TKorvelForm");
    // The secondary windows belong to the main window, so that only the main
    // window stands on the task bar and they stay in front of it.
    QWidget* owner = w->KorvelForm.get();
    w->ListingForm = std::make_unique<TListingForm>(owner);
    note("TListingForm");
    w->EditDateTimeForm = std::make_unique<TEditDateTimeForm>(owner);
    note("TEditDateTimeForm");
    w->PodmiotyForm = std::make_unique<TPodmiotyForm>(owner);
    note("TPodmiotyForm");
    w->EdytorSeqForm = std::make_unique<TEdytorSeqForm>(owner);
    note("TEdytorSeqForm");
    w->SenderForm = std::make_unique<TSenderForm>(owner);
    note("TSenderForm");
    w->BazaForm = std::make_unique<TBazaForm>(owner);
    note("TBazaForm");
    w->InfoForm = std::make_unique<TInfoForm>(owner);
    note("TInfoForm");
    w->ErrorForm = std::make_unique<TErrorForm>(owner);
    note("TErrorForm");
    w->EdytorForm = std::make_unique<TEdytorForm>(owner);
    note("TEdytorForm");
    w->CompileListForm = std::make_unique<TCompileListForm>(owner);
    note("TCompileListForm");
    w->SerialPortsForm = std::make_unique<TSerialPortsForm>(owner);
    note("TSerialPortsForm");
    w->LicencjaForm = std::make_unique<TLicencjaForm>(owner);
    note("TLicencjaForm");
    w->KorvelForm->AttachWindows(w.get());
    SecondaryForm* secondary[] = {w->ListingForm.get(),   w->EditDateTimeForm.get(), w->PodmiotyForm.get(),
                                  w->EdytorSeqForm.get(), w->SenderForm.get(),       w->BazaForm.get(),
                                  w->EdytorForm.get(),    w->CompileListForm.get(),  w->SerialPortsForm.get(),
                                  w->LicencjaForm.get()};
    for (SecondaryForm* form : secondary)
        form->AttachServices(&w->KorvelForm->Printer(), &dialogs, TKorvelForm::kCaption);
    return w;
}

TKorvelForm::TKorvelForm(korvel::Dialogs& dialogs, QWidget* parent) : QMainWindow(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("KorvelForm"));
    setWindowTitle(q(kCaption));
    buildControls();
    buildMenu();
    resize(kDesignWidth, kDesignHeight);

    m_runsUnderWine = DetectWine();
    move(0, 0);

    ConfigType& c = Config();
    LoadConfig(ConfigReadPath(), c);

    m_portName = "com1";
    m_fiscalFlag = false;
    m_speed = 9600;
    m_portSearchActive = false;
    m_printerGeneration = '0';

    struct Defaults {
        std::string& name;
        std::int32_t& color;
        std::int32_t& size;
        std::int32_t& style;
        int defaultColor;
        int defaultStyle;
        korvel::ScreenFont& font;
    };
    Defaults fonts[] = {
        {c.FontInfoSet, c.FontInfoCol, c.FontInfoSize, c.FontInfoStyle, 6908495, 3, korvel::InfoFont()},
        {c.FontEditSet, c.FontEditCol, c.FontEditSize, c.FontEditStyle, -1, 3, korvel::EditFont()},
        {c.FontWindSet, c.FontWindCol, c.FontWindSize, c.FontWindStyle, -1, 0, korvel::WindowFont()},
    };
    for (Defaults& f : fonts) {
        if (f.name.empty()) {
            f.name = "Arial";
            f.color = f.defaultColor;
            f.style = f.defaultStyle;
        }
        if (f.size == 0)
            f.size = 10;
    }
    for (Defaults& f : fonts)
        f.font = korvel::MakeScreenFont(f.name, f.color, f.size, f.style);

    ChooseFont = [this](QFont& font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, this);
        if (ok)
            font = chosen;
        return ok;
    };
    ChooseColor = [this](QColor& color) {
        const QColor chosen = QColorDialog::getColor(color, this);
        if (!chosen.isValid())
            return false;
        color = chosen;
        return true;
    };

    mainForm() = this;
}

TKorvelForm::~TKorvelForm()
{
    m_printer.Log().SetTextArea(nullptr);
    m_printer.Log().SetLineField(nullptr);
    if (mainForm() == this)
        mainForm() = nullptr;
}

void TKorvelForm::buildControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("Client"));
    // Buttons and the controls the font menu does not reach keep the design font.
    m_client->setFont(QFont(QStringLiteral("Arial"), 9));
    setCentralWidget(m_client);

    auto newLabel = [this](const char* name, const char* caption, int x, int y) {
        auto* l = new QLabel(q(caption), m_client);
        l->setObjectName(q(name));
        l->move(x, y);
        l->adjustSize();
        return l;
    };
    auto newEdit = [this](const QString& name, int x, int y, int width, bool readOnly) {
        auto* e = new QLineEdit(m_client);
        e->setObjectName(name);
        e->setGeometry(x, y, width, e->sizeHint().height());
        e->setReadOnly(readOnly);
        return e;
    };
    auto newButton = [this](const char* name, const char* caption, int x, int y, int width) {
        auto* b = new QPushButton(q(caption), m_client);
        b->setObjectName(q(name));
        b->setGeometry(x, y, width, kButtonHeight);
        b->setAutoDefault(false);
        return b;
    };
    auto newCheck = [this](const QString& name, int x, int y, bool checked) {
        auto* b = new QCheckBox(m_client);
        b->setObjectName(name);
        b->setGeometry(x, y, b->sizeHint().width(), b->sizeHint().height());
        b->setChecked(checked);
        return b;
    };

    // The current entity file, in the top left corner.
    auto* l15 = newLabel("Label15", " ", kLeftColumn, 4);
    l15->setCursor(Qt::PointingHandCursor);
    l15->installEventFilter(this);

    // Port row.
    m_comboCom = new QComboBox(m_client);
    m_comboCom->setObjectName(QStringLiteral("ComboCom"));
    m_comboCom->setEditable(true);
    m_comboCom->setInsertPolicy(QComboBox::NoInsert);
    m_comboCom->setGeometry(kLeftColumn, kPortRowTop, 232, 24);
    m_baud = new QComboBox(m_client);
    m_baud->setObjectName(QStringLiteral("Baud"));
    m_baud->setEditable(true);
    m_baud->setInsertPolicy(QComboBox::NoInsert);
    m_baud->setGeometry(246, kPortRowTop, 100, 24);
    m_baud->setEditText(q("Prędkość"));
    newButton("SeekCom", "Szukaj portów", 352, kPortRowTop, 112);
    newButton("Button1", "Czytaj", 470, kPortRowTop, 80);
    newButton("Button2", "Szukaj", 556, kPortRowTop, 80);
    newLabel("AktualnyCom", "Interfejs ", 644, kPortRowTop + 4);

    // Printer data (read-only) with captions right of the fields.
    newEdit(QStringLiteral("ETypDrukarki"), kLeftColumn, kPrinterTop, kPrinterWidth, true);
    newEdit(QStringLiteral("EFiskalny"), kLeftColumn, kPrinterTop, kPrinterWidth, true);
    newEdit(QStringLiteral("ECzasDrukarki"), kLeftColumn, kPrinterTop, kPrinterWidth, true);
    newEdit(QStringLiteral("EWersjaSoftu"), kLeftColumn, kPrinterTop, kPrinterWidth, true);
    newEdit(QStringLiteral("ENumerPF"), kLeftColumn, kPrinterTop, kPrinterWidth, true);
    const int captions = kLeftColumn + kPrinterWidth + 2;
    newLabel("Label9", "Typ drukarki   ", captions, kPrinterTop);
    newLabel("Label10", "Tryb pracy   ", captions, kPrinterTop);
    newLabel("Label3", "Czas drukarki   ", captions, kPrinterTop);
    newLabel("Label4", "Wersja   ", captions, kPrinterTop);
    newLabel("Label6", "Numer unikatowy   ", captions, kPrinterTop);

    // Header lines with their large-print and centre boxes.
    const int bLeft = kLeftColumn + kLineWidth + 10;
    for (int n = 1; n <= kHeaderLines; ++n) {
        newEdit(QStringLiteral("Line%1").arg(n), kLeftColumn, 180, kLineWidth, false);
        newCheck(QStringLiteral("BLine%1").arg(n), bLeft, 180, false);
        newCheck(QStringLiteral("CLine%1").arg(n), bLeft + 50, 180, true);
    }
    newLabel("Label1", "Duże  ", bLeft - 6, 160);
    newLabel("Label2", "Centr.", bLeft + 44, 160);

    // VAT rates: the entity's to program (left) and the printer's as read (right).
    const int entityVatLeft = kVatLeft - kVatWidth - 10;
    for (int i = 0; i < 7; ++i) {
        const QChar letter = QLatin1Char(kVatLetters[i]);
        newEdit(QStringLiteral("E_Vat") + letter, entityVatLeft, 180, kVatWidth, false);
        newEdit(QStringLiteral("EVat") + letter, kVatLeft, 180, kVatWidth, true);
        auto* l = new QLabel(QStringLiteral("Vat ") + letter + QLatin1Char('.'), m_client);
        l->setObjectName(QStringLiteral("Vat") + letter);
        l->move(kVatLeft + kVatWidth + 2, 180);
        l->adjustSize();
    }
    newLabel("Label8", "Podmiot ", entityVatLeft, 160);
    newLabel("Label5", "Drukarka", kVatLeft, 160);
    newEdit(QStringLiteral("ENIP"), kNipLeft, kPrinterTop, 150, false);
    newLabel("Label7", "NIP   ", kNipLeft + 152, kPrinterTop + 3);

    // Operations.
    newButton("WHeader", "Zapisz Nagłówek", kLeftColumn, 380, kHeaderButtonWidth);
    newEdit(QStringLiteral("HCount"), kLeftColumn + kHeaderButtonWidth + 2, 380, kHCountWidth, true);
    newLabel("Label12", "Licznik bajtów nagłówka   ", 220, 380);
    newButton("WVAT", "Zapisz Stawki VAT", entityVatLeft, 360, kVatButtonWidth);
    newButton("RD", "Raport Dobowy", entityVatLeft, 390, kVatButtonWidth);
    newButton("WDate", "Zapisz datę i czas z systemu.", entityVatLeft, 130, kDateButtonWidth);

    auto* fiscal = newButton("Fiskalizacja", "Fiskalizacja", kFiscalLeft, kFiscalTop, 130);
    QFont bold = fiscal->font();
    bold.setBold(true);
    fiscal->setFont(bold);
    korvel::ApplyTextColor(fiscal, QColor(Qt::red));
    newCheck(QStringLiteral("FHeaderCheck"), kFiscalLeft, kFiscalChecksTop, true);
    newCheck(QStringLiteral("FDateCheck"), kFiscalLeft, kFiscalChecksTop + kFiscalCheckStep, true);
    newCheck(QStringLiteral("FVatCheck"), kFiscalLeft, kFiscalChecksTop + 2 * kFiscalCheckStep, true);
    newLabel("Label11", "Nagłówek   ", kFiscalLeft + 20, kFiscalChecksTop);
    newLabel("Label14", "Data i czas   ", kFiscalLeft + 20, kFiscalChecksTop + kFiscalCheckStep);
    newLabel("Label13", "Stawki VAT   ", kFiscalLeft + 20, kFiscalChecksTop + 2 * kFiscalCheckStep);

    newEdit(QStringLiteral("Answer"), kLeftColumn, 440, kAnswerWidth, true);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(kTimerIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &TKorvelForm::Timer1Timer);
    m_timer->start();

    connect(button("SeekCom"), &QPushButton::clicked, this, &TKorvelForm::SeekComClick);
    connect(button("Button1"), &QPushButton::clicked, this, &TKorvelForm::Button1Click);
    connect(button("Button2"), &QPushButton::clicked, this, &TKorvelForm::Button2Click);
    connect(button("WHeader"), &QPushButton::clicked, this, &TKorvelForm::WHeaderClick);
    connect(button("WVAT"), &QPushButton::clicked, this, &TKorvelForm::WVATClick);
    connect(button("WDate"), &QPushButton::clicked, this, &TKorvelForm::WDateClick);
    connect(button("RD"), &QPushButton::clicked, this, &TKorvelForm::DObowy1Click);
    connect(button("Fiskalizacja"), &QPushButton::clicked, this, &TKorvelForm::FiskalizacjaClick);
    // Only the user's choices count as changes: a chosen item or typed text.
    connect(m_comboCom, &QComboBox::textActivated, this, &TKorvelForm::ComboComChange);
    connect(m_comboCom->lineEdit(), &QLineEdit::textEdited, this, &TKorvelForm::ComboComChange);
    connect(m_baud, &QComboBox::textActivated, this, &TKorvelForm::BaudChange);
    connect(m_baud->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // A typed speed counts once the user has finished typing it.
        if (m_baud->lineEdit()->isModified()) {
            m_baud->lineEdit()->setModified(false);
            BaudChange();
        }
    });
}

void TKorvelForm::buildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    auto item = [this](QMenu* menu, const char* name, const char* caption, auto slot) {
        QAction* a = menu->addAction(q(caption));
        a->setObjectName(q(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto submenu = [](QMenu* parent, const char* name, const char* caption) {
        QMenu* m = parent->addMenu(q(caption));
        m->setObjectName(q(name));
        m->menuAction()->setObjectName(q(name));
        return m;
    };
    auto top = [bar](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(q(caption));
        m->setObjectName(q(name));
        return m;
    };

    QMenu* plik = top("Plik1", "&Plik");
    item(plik, "Otwrzpodmiot1", "&Otwórz podmiot", &TKorvelForm::Otwrzpodmiot1Click);
    item(plik, "Zapiszpodmiot1", "&Zapisz podmiot", &TKorvelForm::Zapiszpodmiot1Click);
    item(plik, "ClearPod", "&Wyczyść podmiot", &TKorvelForm::ClearPodClick);
    plik->addSeparator();
    item(plik, "Koniec1", "&Koniec", &TKorvelForm::Koniec1Click);

    QMenu* serwis = top("Serwis1", "&Serwis");
    item(serwis, "Paragonza1gr1", "&Paragon za 1gr", &TKorvelForm::Paragonza1gr1Click);
    QMenu* clockMenu = submenu(serwis, "DataCzas1", "Data/&Czas");
    item(clockMenu, "Programuj1", "&Programuj", &TKorvelForm::Programuj1Click);
    item(clockMenu, "Odczytaj1", "&Odczytaj", &TKorvelForm::Odczytaj1Click);
    QMenu* status = submenu(serwis, "StatusDrukarki1", "Status &Drukarki");
    item(status, "PenyStatus1", "&Pełny Status", &TKorvelForm::PenyStatus1Click);
    item(status, "ENQ1", "&ENQ", &TKorvelForm::ENQ1Click);
    item(status, "DLE1", "&DLE", &TKorvelForm::DLE1Click);
    item(status, "BEL1", "&BEL", &TKorvelForm::BEL1Click);

    QMenu* raporty = top("Raporty1", "Raporty");
    item(raporty, "DObowy1", "&Dobowy", &TKorvelForm::DObowy1Click);
    item(raporty, "Okresowy1", "&Okresowy", &TKorvelForm::Okresowy1Click);

    QMenu* baza = top("Baza1", "&Baza");
    item(baza, "Kontrola1", "&Kontrola", &TKorvelForm::Kontrola1Click);

    QMenu* okna = top("Okna1", "&Okna");
    item(okna, "SerialPorts1", "Porty szeregowe (&Raport)", &TKorvelForm::SerialPorts1Click);
    item(okna, "Monitor2", "&Monitor (Logi)", &TKorvelForm::Monitor2Click);
    item(okna, "Podmioty1", "&Podmioty", &TKorvelForm::Podmioty1Click);
    item(okna, "Edytor1", "&Edytor", &TKorvelForm::Edytor1Click);
    item(okna, "Edytorseg", "Edytor &TXTSender", &TKorvelForm::EdytorsegClick);
    item(okna, "Wysyanieplikw1", "&Wysyłanie plików", &TKorvelForm::Wysyanieplikw1Click);

    QMenu* fonty = top("Fonty1", "&Fonty");
    QMenu* info = submenu(fonty, "Informacyjne1", "&Informacyjne");
    item(info, "Ustawienia1", "&Ustawienia", &TKorvelForm::Ustawienia1Click);
    item(info, "Color1", "&Color", &TKorvelForm::Color1Click);
    QMenu* edycji = submenu(fonty, "Edycji1", "&Edycji");
    item(edycji, "Ustawienia3", "&Ustawienia", &TKorvelForm::Ustawienia3Click);
    item(edycji, "Color3", "&Color", &TKorvelForm::Color3Click);
    QMenu* okien = submenu(fonty, "Okienpomocniczych1", "&Okien pomocniczych");
    item(okien, "Ustawienia2", "&Ustawienia", &TKorvelForm::Ustawienia2Click);
    item(okien, "Color2", "&Color", &TKorvelForm::Color2Click);

    QAction* slownik = bar->addAction(q("&Kody błędów"));
    slownik->setObjectName(QStringLiteral("Slownik1"));
    connect(slownik, &QAction::triggered, this, &TKorvelForm::Slownik1Click);
    QAction* about = bar->addAction(q("&O programie"));
    about->setObjectName(QStringLiteral("Oprogramie1"));
    connect(about, &QAction::triggered, this, &TKorvelForm::Oprogramie1Click);
}

// ---------------------------------------------------------------------------
// Controls by name

QWidget* TKorvelForm::control(const char* name) const
{
    return m_client->findChild<QWidget*>(q(name));
}

QLineEdit* TKorvelForm::edit(const QString& name) const
{
    return m_client->findChild<QLineEdit*>(name);
}

QLabel* TKorvelForm::label(const QString& name) const
{
    return m_client->findChild<QLabel*>(name);
}

QCheckBox* TKorvelForm::check(const QString& name) const
{
    return m_client->findChild<QCheckBox*>(name);
}

QPushButton* TKorvelForm::button(const char* name) const
{
    return m_client->findChild<QPushButton*>(q(name));
}

bool TKorvelForm::hasField(const std::string& name) const
{
    return !name.empty() && m_client->findChild<QWidget*>(QString::fromStdString(name)) != nullptr;
}

std::string TKorvelForm::fieldText(const std::string& name) const
{
    if (name.empty())
        return {};
    QWidget* w = m_client->findChild<QWidget*>(QString::fromStdString(name));
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return u8(e->text());
    if (auto* l = qobject_cast<QLabel*>(w))
        return u8(l->text());
    if (auto* c = qobject_cast<QComboBox*>(w))
        return u8(c->currentText());
    if (auto* b = qobject_cast<QCheckBox*>(w))
        return b->isChecked() ? "1" : "0";
    if (auto* p = qobject_cast<QPushButton*>(w))
        return u8(p->text());
    return {};
}

bool TKorvelForm::setFieldText(const std::string& name, const std::string& text)
{
    if (name.empty())
        return false;
    QWidget* w = m_client->findChild<QWidget*>(QString::fromStdString(name));
    const QString t = QString::fromStdString(text);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(t);
        e->setCursorPosition(0);
        return true;
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(t);
        l->adjustSize();
        return true;
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable())
            c->setEditText(t);
        else
            c->setCurrentIndex(c->findText(t));
        return true;
    }
    if (auto* b = qobject_cast<QCheckBox*>(w)) {
        b->setChecked(korvel::LeadingInt(text) > 0);
        return true;
    }
    if (auto* p = qobject_cast<QPushButton*>(w)) {
        p->setText(t);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Layout

void TKorvelForm::ArrangeControls(bool keepContents)
{
    const korvel::ScreenFont& infoFont = korvel::InfoFont();
    const korvel::ScreenFont& editFont = korvel::EditFont();

    // 1. Fonts.
    for (int n = 1; n <= 19; ++n)
        if (QWidget* w = m_client->findChild<QWidget*>(QStringLiteral("Label%1").arg(n)))
            korvel::ApplyFont(w, infoFont);
    const char* infoControls[] = {"Baud",         "HCount",   "ETypDrukarki", "EFiskalny", "ECzasDrukarki",
                                  "EWersjaSoftu", "ENumerPF", "AktualnyCom",  "ComboCom",  "Answer"};
    for (const char* name : infoControls)
        korvel::ApplyFont(control(name), infoFont);
    for (int i = 0; i < 7; ++i) {
        const QChar letter = QLatin1Char(kVatLetters[i]);
        korvel::ApplyFont(edit(QStringLiteral("EVat") + letter), infoFont);
        korvel::ApplyFont(label(QStringLiteral("Vat") + letter), infoFont);
        korvel::ApplyFont(edit(QStringLiteral("E_Vat") + letter), editFont);
    }
    korvel::ApplyFont(edit(QStringLiteral("ENIP")), editFont);
    for (int n = 1; n <= kHeaderLines; ++n)
        korvel::ApplyFont(edit(QStringLiteral("Line%1").arg(n)), editFont);

    // Auto-sized controls follow their new fonts.
    for (QLabel* l : m_client->findChildren<QLabel*>())
        autoSize(l);
    for (QLineEdit* e : m_client->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
        autoHeight(e);
    for (QComboBox* c : {m_comboCom, m_baud})
        c->resize(c->width(), c->sizeHint().height());

    // 2. Fill colour of the read-only fields.
    const QColor fill = korvel::ColorFromWindows(kReadOnlyFill);
    for (const char* name :
         {"HCount", "ETypDrukarki", "EFiskalny", "ECzasDrukarki", "EWersjaSoftu", "ENumerPF"})
        korvel::ApplyFillColor(control(name), fill);
    for (int i = 0; i < 7; ++i)
        korvel::ApplyFillColor(edit(QStringLiteral("EVat") + QLatin1Char(kVatLetters[i])), fill);

    // 3. Contents.
    if (!keepContents) {
        for (const char* name : {"ETypDrukarki", "ENIP", "Answer"})
            edit(q(name))->clear();
        for (int n = 1; n <= kHeaderLines; ++n)
            edit(QStringLiteral("Line%1").arg(n))->clear();
    }

    // 4. Printer data column.
    QLineEdit* typ = edit(QStringLiteral("ETypDrukarki"));
    const QWidget* above = typ;
    for (const char* name : {"EFiskalny", "ECzasDrukarki", "EWersjaSoftu", "ENumerPF"}) {
        QLineEdit* e = edit(q(name));
        e->setGeometry(typ->x(), bottomOf(above), typ->width(), typ->height());
        above = e;
    }
    const std::pair<const char*, const char*> printerCaptions[] = {{"Label9", "ETypDrukarki"},
                                                                   {"Label10", "EFiskalny"},
                                                                   {"Label3", "ECzasDrukarki"},
                                                                   {"Label4", "EWersjaSoftu"},
                                                                   {"Label6", "ENumerPF"}};
    for (const auto& [caption, field] : printerCaptions)
        besideCentred(label(q(caption)), edit(q(field)));

    // 5. Header lines.
    const QLineEdit* numer = edit(QStringLiteral("ENumerPF"));
    QLineEdit* line1 = edit(QStringLiteral("Line1"));
    line1->move(typ->x(), numer->y() + (3 * numer->height()) / 2);
    for (int n = 1; n <= kHeaderLines; ++n) {
        QLineEdit* line = edit(QStringLiteral("Line%1").arg(n));
        line->setGeometry(line1->x(), line1->y() + (n - 1) * line1->height(), line1->width(),
                          line1->height());
        QCheckBox* big = check(QStringLiteral("BLine%1").arg(n));
        big->setChecked(false);
        big->move(rightOf(line) + 10, centredTop(line, big));
        QCheckBox* centre = check(QStringLiteral("CLine%1").arg(n));
        centre->move(big->x() + 50, big->y());
        centre->setChecked(true);
    }

    // 6. VAT columns.
    QLineEdit* vatA = edit(QStringLiteral("EVatA"));
    vatA->move(vatA->x(), line1->y());
    const int h = line1->height();
    const int w = vatA->width();
    for (int i = 0; i < 7; ++i) {
        const QChar letter = QLatin1Char(kVatLetters[i]);
        QLineEdit* printerVat = edit(QStringLiteral("EVat") + letter);
        printerVat->setGeometry(vatA->x(), vatA->y() + i * h, w, h);
        printerVat->setEnabled(true);
        printerVat->setReadOnly(true);
        QLineEdit* entityVat = edit(QStringLiteral("E_Vat") + letter);
        entityVat->setGeometry(vatA->x() - w - 10, printerVat->y(), w, h);
        entityVat->setEnabled(true);
        entityVat->setReadOnly(false);
        besideCentred(label(QStringLiteral("Vat") + letter), printerVat);
    }

    // 7. Below the header.
    QPushButton* wHeader = button("WHeader");
    wHeader->move(wHeader->x(), bottomOf(edit(QStringLiteral("Line8"))) + 5);
    QLineEdit* hCount = edit(QStringLiteral("HCount"));
    besideCentred(hCount, wHeader);
    besideCentred(label(QStringLiteral("Label12")), hCount);
    QPushButton* wVat = button("WVAT");
    const QLineEdit* entityG = edit(QStringLiteral("E_VatG"));
    wVat->move(entityG->x(), entityG->y() + edit(QStringLiteral("EVatG"))->height() + 3);
    QPushButton* rd = button("RD");
    rd->setGeometry(wVat->x(), bottomOf(wVat) + 3, wVat->width(), wVat->height());
    QLineEdit* answer = edit(QStringLiteral("Answer"));
    answer->move(answer->x(), std::max(bottomOf(wHeader), bottomOf(rd)) + 3);

    // 8. Captions above the columns.
    auto captionAbove = [](QWidget* caption, const QWidget* column) {
        caption->move(caption->x(), column->y() - caption->height() - 3);
    };
    captionAbove(label(QStringLiteral("Label1")), check(QStringLiteral("BLine1")));
    captionAbove(label(QStringLiteral("Label2")), check(QStringLiteral("CLine1")));
    QLabel* label8 = label(QStringLiteral("Label8"));
    captionAbove(label8, edit(QStringLiteral("E_VatA")));
    captionAbove(label(QStringLiteral("Label5")), vatA);
    QPushButton* wDate = button("WDate");
    wDate->move(wDate->x(), label8->y() - wDate->height() - 5);

    // 9. Fiscalization options.
    besideCentred(label(QStringLiteral("Label11")), check(QStringLiteral("FHeaderCheck")));
    besideCentred(label(QStringLiteral("Label14")), check(QStringLiteral("FDateCheck")));
    besideCentred(label(QStringLiteral("Label13")), check(QStringLiteral("FVatCheck")));
}

void TKorvelForm::ApplyFiscalFlag(bool fiscal)
{
    for (const char* name :
         {"Fiskalizacja", "FHeaderCheck", "FVatCheck", "FDateCheck", "Label11", "Label13", "Label14"})
        if (QWidget* w = control(name))
            w->setVisible(!fiscal);
}

void TKorvelForm::ConnectLog()
{
    QPlainTextEdit* area = nullptr;
    if (m_windows && m_windows->ListingForm)
        area = m_windows->ListingForm->findChild<QPlainTextEdit*>(QStringLiteral("EEkran"));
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
    int total = 0;
    for (int n = 1; n <= kHeaderLines; ++n) {
        const int len = static_cast<int>(edit(QStringLiteral("Line%1").arg(n))->text().length());
        total += len;
        if (len > 0) {
            const int w =
                check(QStringLiteral("BLine%1").arg(n))->isChecked() ? kWideLineWidth : kNormalLineWidth;
            total += (w - len) / 2 + 1;
        }
    }
    return total;
}

void TKorvelForm::Timer1Timer()
{
    QLineEdit* hCount = edit(QStringLiteral("HCount"));
    const std::int64_t current = korvel::LeadingInt(u8(hCount->text()));
    const int total = HeaderByteCount();
    if (total == current)
        return;
    hCount->setText(QString::number(total));
    QLabel* caption = label(QStringLiteral("Label12"));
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
    ConnectLog();
    // The search and the connection wait for the printer; they run once the
    // window has been painted, so the technician sees it at once.
    QTimer::singleShot(0, this, &TKorvelForm::FormShowConnect);
}

void TKorvelForm::FormShowConnect()
{
    SeekComClick();
    ConnectPrinter(*this);
    // Closed while the printer was being searched for: the program is ending.
    if (m_closed) {
        m_startupDone = true;
        return;
    }

    const ConfigType& c = Config();
    if (c.MainWidth != 0 && c.MainHeight != 0) {
        move(x(), c.MainTop);
        move(c.MainLeft, y());
        resize(c.MainWidth, height());
        resize(width(), c.MainHeight);
    }
    setFieldText("Label15", c.PodPath + c.PodFile);
    LoadEntityFile();

    if (m_windows) {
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
    if (m_portSearchActive) {
        m_dialogs.message(kCaption, kSearchReentry);
        return;
    }
    m_portSearchActive = true;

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
    if (m_runsUnderWine) {
        m_dialogs.message(kWineNoticeTitle, WineNotice(korvel::kFamilyUsbVendorIdText));
        addSimulated();
        m_portSearchActive = false;
        return;
    }

    UsbClass& list = PortList();
    list.allClasses = false;
    try {
        list.Enumerate();
    } catch (...) {
        // Whatever records the list holds by now still make a usable list.
        list.SetErrorFlag();
    }
    if (list.Count() == 0) {
        m_dialogs.message(kNoPortTitle, kNoPortNotice);
        addSimulated();
    } else {
        resetList();
        for (int i = 0; i < list.Count(); ++i) {
            const KorvelPortsType* r = list.At(i);
            if (!r)
                continue;
            m_comboCom->addItem(
                QString::fromStdString(korvel::Utf8FromAnsi(r->portName + " " + r->description)));
        }
        m_comboCom->setEditText(QStringLiteral("Porty"));
    }
    m_portSearchActive = false;
}

void TKorvelForm::ComboComChange()
{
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
    if (m_printer.InExchange())
        return;
    m_portName.clear();
    m_speed = -1;
    ConnectPrinter(*this);
}

// ---------------------------------------------------------------------------
// Entity file commands

void TKorvelForm::Otwrzpodmiot1Click()
{
    const std::string path =
        m_dialogs.openFile("Odczyt ustawień uzytkownika.", Config().PodPath, kEntityFilter);
    if (path.empty())
        return;
    setFieldText("Label15", path);
    LoadEntityFile();
}

void TKorvelForm::Zapiszpodmiot1Click()
{
    std::string path = m_dialogs.saveFile("Zapis ustawień uzytkownika.", Config().PodPath, "", kEntityFilter);
    if (path.empty())
        return;
    if (!containsPodExtension(path))
        path += ".pod";
    setFieldText("Label15", path);
    SaveEntityFile();
}

void TKorvelForm::ClearPodClick()
{
    Config().PodFile.clear();
    if (ClearEntityFields) {
        ClearEntityFields(*this);
        return;
    }
    for (int n = 1; n <= kHeaderLines; ++n) {
        edit(QStringLiteral("Line%1").arg(n))->clear();
        check(QStringLiteral("BLine%1").arg(n))->setChecked(false);
        check(QStringLiteral("CLine%1").arg(n))->setChecked(false);
    }
    edit(QStringLiteral("ENIP"))->clear();
    for (int i = 0; i < 7; ++i)
        edit(QStringLiteral("E_Vat") + QLatin1Char(kVatLetters[i]))->clear();
}

void TKorvelForm::Label15Click()
{
    const std::string text = "Zapisać do pliku\n" + fieldText("Label15");
    if (m_dialogs.message(kCaption, text, korvel::DialogButtons::OkCancel) == korvel::DialogAnswer::Ok)
        SaveEntityFile();
}

void TKorvelForm::LoadEntityFile()
{
    const std::string path = fieldText("Label15");
    if (QString::fromStdString(path).length() <= 3)
        return;
    ConfigType& c = Config();
    splitPath(path, c.PodPath, c.PodFile);
    if (LoadEntityFields)
        LoadEntityFields(*this, path);
}

void TKorvelForm::SaveEntityFile()
{
    std::string path = fieldText("Label15");
    // Without a file name there is nothing to save to (not ".pod" in the
    // working folder).
    if (QString::fromStdString(path).length() <= 3)
        return;
    if (!containsPodExtension(path))
        path += ".pod";
    ConfigType& c = Config();
    splitPath(path, c.PodPath, c.PodFile);
    if (SaveEntityFields)
        SaveEntityFields(*this, path);
}

bool TKorvelForm::eventFilter(QObject* watched, QEvent* event)
{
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
// Service operations (filled by their own procedures)

void TKorvelForm::Paragonza1gr1Click() {}
void TKorvelForm::Programuj1Click() {}
void TKorvelForm::Odczytaj1Click() {}
void TKorvelForm::DObowy1Click() {}
void TKorvelForm::Okresowy1Click() {}
void TKorvelForm::WHeaderClick() {}
void TKorvelForm::WVATClick() {}
void TKorvelForm::WDateClick() {}
void TKorvelForm::FiskalizacjaClick() {}

void TKorvelForm::PenyStatus1Click()
{
    RequestFullStatus(m_printer);
}

void TKorvelForm::ENQ1Click()
{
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

void TKorvelForm::Monitor2Click()
{
    if (m_windows)
        showWindow(m_windows->ListingForm.get());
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
    if (auto* name = m_windows->LicencjaForm->findChild<QLabel*>(QStringLiteral("Nazwa"))) {
        name->setText(q("Program serwisowy do drukarek KORVEL."));
        name->adjustSize();
    }
    m_windows->LicencjaForm->show();
}

// ---------------------------------------------------------------------------
// Fonts

namespace {

struct FontFields {
    std::string& name;
    std::int32_t& color;
    std::int32_t& size;
    std::int32_t& style;
    korvel::ScreenFont& font;
};

// The font of a slot, in the order information, edit, auxiliary windows.
korvel::ScreenFont& fontOf(int which)
{
    switch (which) {
    case 1:
        return korvel::EditFont();
    case 2:
        return korvel::WindowFont();
    default:
        break;
    }
    return korvel::InfoFont();
}

} // namespace

void TKorvelForm::storeFontSetting(FontSlot which)
{
    ConfigType& c = Config();
    const auto store = [](FontFields f) {
        f.name = u8(f.font.font.family());
        f.color = f.font.windowsColor;
        f.size = f.font.font.pointSize() > 0 ? f.font.font.pointSize() : 10;
        f.style = korvel::StyleBits(f.font.font);
    };
    switch (which) {
    case FontSlot::Info:
        store({c.FontInfoSet, c.FontInfoCol, c.FontInfoSize, c.FontInfoStyle, korvel::InfoFont()});
        break;
    case FontSlot::Edit:
        store({c.FontEditSet, c.FontEditCol, c.FontEditSize, c.FontEditStyle, korvel::EditFont()});
        break;
    case FontSlot::Window:
        store({c.FontWindSet, c.FontWindCol, c.FontWindSize, c.FontWindStyle, korvel::WindowFont()});
        break;
    }
}

void TKorvelForm::chooseFont(FontSlot which)
{
    korvel::ScreenFont& f = fontOf(static_cast<int>(which));
    QFont font = f.font;
    if (!ChooseFont || !ChooseFont(font))
        return;
    f.font = font;
    storeFontSetting(which);
    ArrangeControls(true);
}

void TKorvelForm::chooseColor(FontSlot which)
{
    korvel::ScreenFont& f = fontOf(static_cast<int>(which));
    QColor color = f.color;
    if (!ChooseColor || !ChooseColor(color))
        return;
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

void TKorvelForm::Ustawienia3Click()
{
    chooseFont(FontSlot::Edit);
}

void TKorvelForm::Color3Click()
{
    chooseColor(FontSlot::Edit);
}

void TKorvelForm::Ustawienia2Click()
{
    chooseFont(FontSlot::Window);
}

void TKorvelForm::Color2Click()
{
    chooseColor(FontSlot::Window);
}
