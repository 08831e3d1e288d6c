// The main window's controls: building them and the menu from the design
// values, finding them by name, and ArrangeControls, which places them from
// the font metrics.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

#include "app/HeaderCount.h"
#include "app/Korvelmain.h"
#include "entities/Parampod.h"
#include "shell/ElidedLabel.h"

namespace {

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
// The NIP field and the Button1 button in the port row above share this left edge, 470. Button1 is
// placed with the plain number, so moving one does not move the other.
constexpr int kNipLeft = 470;
constexpr int kFiscalLeft = 660;
constexpr int kFiscalTop = 62;
constexpr int kFiscalChecksTop = 92;
constexpr int kFiscalCheckStep = 18;
// 800 - 2 * 8 = 784, which leaves the same 8 pixels free on both sides at the design width.
constexpr int kAnswerWidth = TKorvelForm::kDesignWidth - 2 * kLeftColumn;

// Ten seconds between two calls of Timer1Timer.
constexpr int kTimerIntervalMs = 10000;
constexpr int kHeaderLines = kHeaderLineCount;

// Fill colour of the read-only fields (red, green and blue 229).
constexpr int kReadOnlyFill = 15066597;

// Index 0 to 6 gives the letter that ends the names of a row's controls, as in E_VatA, EVatA and
// VatA. The loops over the rates run to 7, so the string and those loops must change together.
constexpr const char* kVatLetters = "ABCDEFG";

// The captions hold Polish letters as UTF-8 bytes ("Prędkość"), so they need this conversion; a
// Latin-1 one would garble them.
QString q(const char* text)
{
    return QString::fromUtf8(text);
}

// The y at which self sits centred on the other widget. Both must have the same parent and their
// final heights. For y 100 and height 25, a widget 21 high gets 100 + 12 - 10 = 102; each half is
// rounded down.
int centredTop(const QWidget* on, const QWidget* self)
{
    return on->y() + on->height() / 2 - self->height() / 2;
}

// The first x past the widget, so a neighbour moved here touches it without overlap.
// QRect::right() would be one less.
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
    // Only the height changes; the width stays the one given at creation, because the columns
    // depend on it.
    e->resize(e->width(), e->sizeHint().height());
}

void autoSize(QLabel* l)
{
    // Changes the width as well as the height, so a label that must stay narrow has to be cut back
    // after this call.
    l->adjustSize();
}

} // namespace

// Creates the controls as children of m_client, which then owns them, and connects them to the
// slots. The object names given here are the keys for edit(), label(), check(), button() and
// control(), so they must be unique and match the names used there. Many of the y values are
// provisional: ArrangeControls computes the real ones once the fonts are known. Call it once,
// before any lookup by name.
void TKorvelForm::buildControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("Client"));
    // Buttons and the controls the font menu does not reach keep the design font.
    m_client->setFont(QFont(QStringLiteral("Arial"), 9));
    setCentralWidget(m_client);
    // Has to follow the creation of m_client, since the Form interface finds its fields below this
    // root.
    m_fields.setRoot(m_client);

    // Labels are sized by ArrangeControls at the first show, with their fonts.
    auto newLabel = [this](const char* name, const char* caption, int x, int y,
                           Qt::TextElideMode elide = Qt::ElideNone) {
        // Elision is off unless asked for. The labels created with ElideRight (Label1, Label2,
        // Label8) are the ones ArrangeControls may make narrower than their text.
        auto* l = new korvel::ElidedLabel(q(caption), m_client, elide);
        l->setObjectName(q(name));
        l->move(x, y);
        return l;
    };
    auto newEdit = [this](const QString& name, int x, int y, int width, bool readOnly) {
        auto* e = new QLineEdit(m_client);
        e->setObjectName(name);
        // The height comes from the font in force now; ArrangeControls sets it again after
        // applying the chosen font.
        e->setGeometry(x, y, width, e->sizeHint().height());
        e->setReadOnly(readOnly);
        // The entity fields hold whatever an entity file may hold (a line
        // edit keeps only 32767 characters by default).
        if (!readOnly)
            e->setMaxLength(static_cast<int>(kEntityFileLimit));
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
        // The box carries no text of its own. Its caption is a separate label, so that it can take
        // the information font and be placed apart from the box.
        auto* b = new QCheckBox(m_client);
        b->setObjectName(name);
        b->setGeometry(x, y, b->sizeHint().width(), b->sizeHint().height());
        b->setChecked(checked);
        return b;
    };

    // The current entity file, in the top left corner.
    auto* l15 = newLabel("Label15", " ", kLeftColumn, 4);
    l15->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the window has to watch the label's events itself.
    l15->installEventFilter(this);

    // Port row.
    m_comboCom = new QComboBox(m_client);
    m_comboCom->setObjectName(QStringLiteral("ComboCom"));
    m_comboCom->setEditable(true);
    // Without this, pressing Enter would add the typed text to the list as a new entry.
    m_comboCom->setInsertPolicy(QComboBox::NoInsert);
    m_comboCom->setGeometry(kLeftColumn, kPortRowTop, 232, 24);
    m_baud = new QComboBox(m_client);
    m_baud->setObjectName(QStringLiteral("Baud"));
    m_baud->setEditable(true);
    m_baud->setInsertPolicy(QComboBox::NoInsert);
    m_baud->setGeometry(246, kPortRowTop, 100, 24);
    // A caption in place of a speed until one is set. Set by the program, it does not count as
    // modified, so merely passing through the box does not reach BaudChange.
    m_baud->setEditText(q("Prędkość"));
    for (QComboBox* box : {m_comboCom, m_baud}) {
        // The boxes keep their design width: a longer entry shows its start
        // (the port name, "com10 ..."), not the end it was scrolled to.
        box->lineEdit()->setCursorPosition(0);
        // Text the program sets is not "modified"; what the user types is.
        connect(box, &QComboBox::editTextChanged, this, [box] {
            // Without this test the cursor would jump to the start after each key, and typing "12"
            // would leave "21" in the box.
            if (!box->lineEdit()->isModified())
                box->lineEdit()->setCursorPosition(0);
        });
    }
    newButton("SeekCom", "Szukaj portów", 352, kPortRowTop, 112);
    newButton("Button1", "Czytaj", 470, kPortRowTop, 80);
    newButton("Button2", "Szukaj", 556, kPortRowTop, 80);
    newLabel("AktualnyCom", "Interfejs ", 644, kPortRowTop + 4);

    // Printer data (read-only) with captions right of the fields.
    newEdit(QStringLiteral("ETypDrukarki"), kLeftColumn, kPrinterTop, kPrinterWidth, true);
    // The five fields and their captions start at the same height, one over the other.
    // ArrangeControls keeps the first in place and stacks the others below it.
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
    // Numbering starts at 1. ArrangeControls puts the controls below the header under Line8, so a
    // line of that name must exist.
    for (int n = 1; n <= kHeaderLines; ++n) {
        newEdit(QStringLiteral("Line%1").arg(n), kLeftColumn, 180, kLineWidth, false);
        newCheck(QStringLiteral("BLine%1").arg(n), bLeft, 180, false);
        newCheck(QStringLiteral("CLine%1").arg(n), bLeft + 50, 180, true);
    }
    newLabel("Label1", "Duże  ", bLeft - 6, 160, Qt::ElideRight);
    newLabel("Label2", "Centr.", bLeft + 44, 160, Qt::ElideRight);

    // VAT rates: the entity's to program (left) and the printer's as read (right).
    const int entityVatLeft = kVatLeft - kVatWidth - 10;
    for (int i = 0; i < 7; ++i) {
        const QChar letter = QLatin1Char(kVatLetters[i]);
        // The underscore is the only difference between the two names: E_VatA is the entity's rate
        // and can be edited, EVatA is the printer's and is read-only. Mixing them up still finds a
        // valid field, so nothing would report it.
        newEdit(QStringLiteral("E_Vat") + letter, entityVatLeft, 180, kVatWidth, false);
        newEdit(QStringLiteral("EVat") + letter, kVatLeft, 180, kVatWidth, true);
        auto* l = new QLabel(QStringLiteral("Vat ") + letter + QLatin1Char('.'), m_client);
        l->setObjectName(QStringLiteral("Vat") + letter);
        l->move(kVatLeft + kVatWidth + 2, 180);
    }
    newLabel("Label8", "Podmiot ", entityVatLeft, 160, Qt::ElideRight);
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
    // A changed copy of the button's own font, so family and size stay those of the other buttons.
    QFont bold = fiscal->font();
    bold.setBold(true);
    fiscal->setFont(bold);
    korvel::ApplyTextColor(fiscal, QColor(Qt::red));
    // The three options start switched on. ArrangeControls places only their captions and leaves
    // the boxes' state and position alone.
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
    // Runs from construction on, not from the first show; the first tick comes after one full
    // interval, once the event loop is running.
    m_timer->start();

    // The connections come last because button() finds a control only after it has been created. A
    // misspelt name gives null, and Qt then prints a warning and connects nothing.
    connect(button("SeekCom"), &QPushButton::clicked, this, &TKorvelForm::SeekComClick);
    connect(button("Button1"), &QPushButton::clicked, this, &TKorvelForm::Button1Click);
    connect(button("Button2"), &QPushButton::clicked, this, &TKorvelForm::Button2Click);
    connect(button("WHeader"), &QPushButton::clicked, this, &TKorvelForm::WHeaderClick);
    connect(button("WVAT"), &QPushButton::clicked, this, &TKorvelForm::WVATClick);
    connect(button("WDate"), &QPushButton::clicked, this, &TKorvelForm::WDateClick);
    // The same slot as the "Dobowy" menu entry, so the button and the menu cannot drift apart.
    connect(button("RD"), &QPushButton::clicked, this, &TKorvelForm::DObowy1Click);
    connect(button("Fiskalizacja"), &QPushButton::clicked, this, &TKorvelForm::FiskalizacjaClick);
    // Only the user's choices count as changes: a chosen item or typed text.
    connect(m_comboCom, &QComboBox::textActivated, this, &TKorvelForm::ComboComChange);
    // The port is taken over at each keystroke, unlike the speed below, which waits for the end of
    // the input.
    connect(m_comboCom->lineEdit(), &QLineEdit::textEdited, this, &TKorvelForm::ComboComChange);
    connect(m_baud, &QComboBox::textActivated, this, &TKorvelForm::BaudChange);
    connect(m_baud->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // A typed speed counts once the user has finished typing it.
        if (m_baud->lineEdit()->isModified()) {
            // editingFinished comes on Enter and again when the box loses the focus, so without
            // this one typed speed would be applied twice. The flag is cleared before the call so
            // that a focus change during BaudChange finds nothing left to do.
            m_baud->lineEdit()->setModified(false);
            BaudChange();
        }
    });
}

// Builds the menu from three small helpers: top() for a menu in the bar, submenu() for a nested
// one and item() for an entry tied to a slot of this window. Entries appear in the order of the
// calls. The object names are independent of the captions, so a caption can be reworded without
// affecting a lookup by name.
void TKorvelForm::buildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // The slot parameter is auto because it is a pointer to a member function; a wrong slot name
    // fails at compile time rather than when the entry is chosen.
    auto item = [this](QMenu* menu, const char* name, const char* caption, auto slot) {
        QAction* a = menu->addAction(q(caption));
        a->setObjectName(q(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto submenu = [](QMenu* parent, const char* name, const char* caption) {
        QMenu* m = parent->addMenu(q(caption));
        m->setObjectName(q(name));
        // The menu and the action that opens it share one name, so a search by name finds either,
        // depending on the type asked for.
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
    item(okna, "RaportWyszukiwania1", "Raport wy&szukiwania", &TKorvelForm::RaportWyszukiwania1Click);
    item(okna, "Monitor2", "&Monitor (Logi)", &TKorvelForm::Monitor2Click);
    item(okna, "Podmioty1", "&Podmioty", &TKorvelForm::Podmioty1Click);
    item(okna, "Edytor1", "&Edytor", &TKorvelForm::Edytor1Click);
    item(okna, "Edytorseg", "Edytor &TXTSender", &TKorvelForm::EdytorsegClick);
    item(okna, "Wysyanieplikw1", "&Wysyłanie plików", &TKorvelForm::Wysyanieplikw1Click);
    item(okna, "Historia1", "&Historia", &TKorvelForm::Historia1Click);

    QMenu* fonty = top("Fonty1", "&Fonty");
    QMenu* info = submenu(fonty, "Informacyjne1", "&Informacyjne");
    item(info, "Ustawienia1", "&Ustawienia", &TKorvelForm::Ustawienia1Click);
    item(info, "Color1", "&Color", &TKorvelForm::Color1Click);
    QMenu* edycji = submenu(fonty, "Edycji1", "&Edycji");
    // The numbers in the names do not follow the menu order: 3 belongs to the second submenu
    // (Edycji) and 2 to the third (Okien pomocniczych).
    item(edycji, "Ustawienia3", "&Ustawienia", &TKorvelForm::Ustawienia3Click);
    item(edycji, "Color3", "&Color", &TKorvelForm::Color3Click);
    QMenu* okien = submenu(fonty, "Okienpomocniczych1", "&Okien pomocniczych");
    item(okien, "Ustawienia2", "&Ustawienia", &TKorvelForm::Ustawienia2Click);
    item(okien, "Color2", "&Color", &TKorvelForm::Color2Click);

    // This entry and the next sit directly in the bar as actions without a menu, so one click runs
    // the slot.
    QAction* slownik = bar->addAction(q("&Kody błędów"));
    slownik->setObjectName(QStringLiteral("Slownik1"));
    connect(slownik, &QAction::triggered, this, &TKorvelForm::Slownik1Click);
    QAction* about = bar->addAction(q("&O programie"));
    about->setObjectName(QStringLiteral("Oprogramie1"));
    connect(about, &QAction::triggered, this, &TKorvelForm::Oprogramie1Click);
}

void TKorvelForm::buildStatusLine()
{
    // The first call of statusBar() creates the bar, and the main window owns it. It takes its
    // height from the window, not from the design height of the controls.
    m_statusBar = statusBar();
    m_statusBar->setObjectName(QStringLiteral("StatusLine"));
    m_statusBar->setSizeGripEnabled(false);
}

QString TKorvelForm::StatusLine() const
{
    // Before buildStatusLine has run there is no bar, and the line reads as empty, the same as
    // when idle.
    return m_statusBar ? m_statusBar->currentMessage() : QString();
}

// ---------------------------------------------------------------------------
// Controls by name

QWidget* TKorvelForm::control(const char* name) const
{
    // Searches below m_client only, so menu actions and the status line are not found here. The
    // result is null for an unknown name; use this one where a list mixes kinds of controls.
    return m_client->findChild<QWidget*>(q(name));
}

QLineEdit* TKorvelForm::edit(const QString& name) const
{
    // The type is part of the search: a name that belongs to a label or a box gives null here,
    // just as an unknown one does. ArrangeControls uses the results unchecked, so its names must
    // match those in buildControls.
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

// ---------------------------------------------------------------------------
// Layout

void TKorvelForm::ArrangeControls(bool keepContents)
{
    // The steps build on one another: fonts set the heights, heights set the rows, and the rows
    // set what stands below and above them. A new control has to be placed after the one it is
    // measured from. Positions are computed from fixed anchors, not from the previous result, so
    // repeated calls with the same fonts do not make the controls creep.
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
        // What the user types (entity rates, NIP, header lines) takes the editing font; what is
        // read from the printer takes the information font.
        korvel::ApplyFont(edit(QStringLiteral("E_Vat") + letter), editFont);
    }
    korvel::ApplyFont(edit(QStringLiteral("ENIP")), editFont);
    for (int n = 1; n <= kHeaderLines; ++n)
        korvel::ApplyFont(edit(QStringLiteral("Line%1").arg(n)), editFont);

    // Auto-sized controls follow their new fonts.
    for (QLabel* l : m_client->findChildren<QLabel*>())
        autoSize(l);
    // Direct children only: the editable combo boxes contain line edits of their own, whose size
    // is the business of the box.
    for (QLineEdit* e : m_client->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
        autoHeight(e);
    for (QComboBox* c : {m_comboCom, m_baud})
        c->resize(c->width(), c->sizeHint().height());

    // 2. Fill colour of the read-only fields.
    const QColor fill = korvel::ColorFromWindows(kReadOnlyFill);
    // Answer is read-only too but is not in this list, so it gets no grey fill.
    for (const char* name :
         {"HCount", "ETypDrukarki", "EFiskalny", "ECzasDrukarki", "EWersjaSoftu", "ENumerPF"})
        korvel::ApplyFillColor(control(name), fill);
    for (int i = 0; i < 7; ++i)
        korvel::ApplyFillColor(edit(QStringLiteral("EVat") + QLatin1Char(kVatLetters[i])), fill);

    // 3. Contents.
    if (!keepContents) {
        // The entity's VAT rates and the other printer fields are not touched, whatever
        // keepContents says.
        for (const char* name : {"ETypDrukarki", "ENIP", "Answer"})
            edit(q(name))->clear();
        for (int n = 1; n <= kHeaderLines; ++n)
            edit(QStringLiteral("Line%1").arg(n))->clear();
    }

    // 4. Printer data column.
    QLineEdit* typ = edit(QStringLiteral("ETypDrukarki"));
    // Each field goes directly under the one before and becomes the next anchor. With the first at
    // 62 and a height of 22 the others land at 84, 106, 128 and 150.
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
    // One and a half field heights below the top of the last printer field, which leaves a gap of
    // half a field. At y 150 and height 22 the first line starts at 150 + 33 = 183.
    line1->move(typ->x(), numer->y() + (3 * numer->height()) / 2);
    for (int n = 1; n <= kHeaderLines; ++n) {
        QLineEdit* line = edit(QStringLiteral("Line%1").arg(n));
        // Position and size come from the first line, so the rows touch: with a height of 22,
        // Line8 starts at 183 + 7 * 22 = 337.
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
    // Both VAT columns take the row height of the header lines instead of the one their own font
    // asks for. Otherwise the two columns, whose fonts can differ, would not stay level with each
    // other.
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
    // Needs the final place of Line8. HCount and its caption then hang on this button, each 2
    // pixels right of the one before.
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
    // The lower of the two columns decides. With buttons 25 high and rows of height h, the left
    // one ends 8h + 30 below the first line and the right one 7h + 56, so the left is longer once
    // h exceeds 26.
    answer->move(answer->x(), std::max(bottomOf(wHeader), bottomOf(rd)) + 3);

    // 8. Captions above the columns.
    auto captionAbove = [](QWidget* caption, const QWidget* column) {
        // Uses the caption's height, so the label must already have its size, and the column its
        // final y. The x stays as designed.
        caption->move(caption->x(), column->y() - caption->height() - 3);
    };
    captionAbove(label(QStringLiteral("Label1")), check(QStringLiteral("BLine1")));
    captionAbove(label(QStringLiteral("Label2")), check(QStringLiteral("CLine1")));
    QLabel* label8 = label(QStringLiteral("Label8"));
    captionAbove(label8, edit(QStringLiteral("E_VatA")));
    captionAbove(label(QStringLiteral("Label5")), vatA);
    // The column captions keep their design places: one wider than its
    // column shows its start instead of running into the next.
    QLabel* label1 = label(QStringLiteral("Label1"));
    QLabel* label2 = label(QStringLiteral("Label2"));
    // The limit is the distance to the next caption less 2 pixels: 392 - 342 - 2 = 48 here, 78 for
    // Label2 and 86 for Label8. Shorter captions keep their own width. It has to come after the
    // auto-sizing, which would restore the full width.
    label1->resize(std::min(label1->width(), label2->x() - label1->x() - 2), label1->height());
    label2->resize(std::min(label2->width(), label8->x() - label2->x() - 2), label2->height());
    const QLabel* label5 = label(QStringLiteral("Label5"));
    label8->resize(std::min(label8->width(), label5->x() - label8->x() - 2), label8->height());
    QPushButton* wDate = button("WDate");
    // Stands on top of the Label8 caption, so it moves up when a larger font makes that caption
    // taller.
    wDate->move(wDate->x(), label8->y() - wDate->height() - 5);

    // 9. Fiscalization options.
    besideCentred(label(QStringLiteral("Label11")), check(QStringLiteral("FHeaderCheck")));
    besideCentred(label(QStringLiteral("Label14")), check(QStringLiteral("FDateCheck")));
    besideCentred(label(QStringLiteral("Label13")), check(QStringLiteral("FVatCheck")));

    // Larger fonts push controls past the design size: the window grows until
    // every control shows (it never shrinks, so chosen bounds stay).
    int right = 0;
    int bottom = 0;
    // Hidden children count as well, so the window has room for the fiscalization controls even
    // while they are not shown. Only direct children have coordinates that can be compared with
    // the size of m_client.
    for (const QWidget* child : m_client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        right = std::max(right, rightOf(child));
        bottom = std::max(bottom, bottomOf(child));
    }
    // A control ending at 805 in an area 800 wide gives 805 + 8 - 800 = 13. The difference is
    // added to the window's own size, so the menu bar and the status line keep their share. A
    // negative difference becomes 0.
    const int dx = std::max(0, right + kLeftColumn - m_client->width());
    const int dy = std::max(0, bottom + korvel::LayoutMargin() - m_client->height());
    if (dx > 0 || dy > 0)
        resize(width() + dx, height() + dy);
}

// Works from its argument and does not store it; the overload without arguments passes
// m_fiscalFlag. Hiding a box leaves its check mark as it was.
void TKorvelForm::ApplyFiscalFlag(bool fiscal)
{
    for (const char* name :
         {"Fiskalizacja", "FHeaderCheck", "FVatCheck", "FDateCheck", "Label11", "Label13", "Label14"})
        if (QWidget* w = control(name))
            w->setVisible(!fiscal);
}
