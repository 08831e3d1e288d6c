/*
 * Lets the user query the goods database by name and rate letter, or print it, through a
 * GoodsSession. Each show starts with Begin(), which opens the port and returns the mode that
 * decides which controls are visible. The clicks then send through the session, and the end button
 * closes the window only if End() agrees. The selected letter lives in the session, not in the
 * rate box, so the two can differ.
 */
#include "goods/Baza.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "shell/Screenbiblio.h"

namespace {

// Design geometry of the client area (494 x 210).
constexpr int kLeft = 10;
constexpr int kFieldWidth = 330;
constexpr int kButtonWidth = 116;
constexpr int kButtonHeight = 68; // room for captions of two or three lines
// The columns are worked out from the right edge: 494 - 10 - 116 = 368 here, and 368 - 8 - 116 =
// 244 for the middle one. The name field spans 10 to 340 and so overlaps the middle column, which
// works because the two are never visible in the same mode.
constexpr int kRightColumn = 494 - 10 - kButtonWidth;
constexpr int kMiddleColumn = kRightColumn - 8 - kButtonWidth;
constexpr int kButtonTop = 36;
// 210 - 8 - 68 = 134, which leaves 30 pixels below the upper buttons, as they end at 36 + 68 =
// 104.
constexpr int kEndTop = 210 - 8 - kButtonHeight;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text, int x, int y)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, y, kButtonWidth, kButtonHeight);
    return button;
}

} // namespace

TBazaForm::TBazaForm(QWidget* parent)
    : SecondaryForm(parent, "BazaForm", QStringLiteral("Wysłanie zapytania o towar    "), QSize(494, 210),
                    TitleButtons::MinMax)
{
    QWidget* c = client();
    m_label3 = makeLabel(c, "Label3",
                         QStringLiteral("UWAGA: Port komunikacyjny jest otwarty przy aktywnym tym oknie!   "),
                         kLeft, 8);
    m_label1 = makeLabel(c, "Label1", QStringLiteral("Wpisz nazwę towaru      "), kLeft, 40);
    m_name = new QLineEdit(c);
    m_name->setObjectName(QStringLiteral("TName"));
    m_name->setGeometry(kLeft, 62, kFieldWidth, 26);
    m_label2 = makeLabel(c, "Label2", QStringLiteral("Wybierz stawkę VAT      "), kLeft, 100);
    m_vat = new QComboBox(c);
    m_vat->setObjectName(QStringLiteral("SVat"));
    m_vat->setEditable(true);
    // Typed text is used as it stands but never joins the list of letters.
    m_vat->setInsertPolicy(QComboBox::NoInsert);
    m_vat->setGeometry(kLeft, 122, 90, 26);
    // FormCreate: the items, then the text "VAT" (before the change handler is
    // connected, so the text set here selects no letter).
    for (const char* letter : {"A", "B", "C", "D", "E", "F", "G", "Z"})
        m_vat->addItem(QString::fromLatin1(letter));
    m_vat->setEditText(QStringLiteral("VAT"));
    // Picking an item changes the edit text too, so this one signal covers both choosing and
    // typing. Connected earlier, it would have turned the initial "VAT" into the letter 'V'.
    connect(m_vat, &QComboBox::editTextChanged, this, &TBazaForm::SVatChange);

    m_send = makeButton(c, "BitBtn2", QStringLiteral("Wyślij\nzapytanie"), kRightColumn, kButtonTop);
    m_whole = makeButton(c, "CalaBaza", QStringLiteral("Drukowanie\ncałej\nbazy"), kMiddleColumn, kButtonTop);
    // Takes the same place as the send button; applyMode shows one or the other.
    m_blocked = makeButton(c, "Zablokowane", QStringLiteral("Drukowanie\ntowarów\nzablokowanych"),
                           kRightColumn, kButtonTop);
    m_end = makeButton(c, "BitBtn1", QStringLiteral("Zakończ"), kRightColumn, kEndTop);
    connect(m_send, &QPushButton::clicked, this, &TBazaForm::Button1Click);
    connect(m_whole, &QPushButton::clicked, this, &TBazaForm::CalaBazaClick);
    connect(m_blocked, &QPushButton::clicked, this, &TBazaForm::ZablokowaneClick);
    connect(m_end, &QPushButton::clicked, this, &TBazaForm::Button2Click);
    // A starting state only: the printer is not consulted until FormShow, which applies the mode
    // it finds.
    applyMode(korvel::GoodsMode::Query);
}

korvel::GoodsSession& TBazaForm::session()
{
    // The printer is fetched anew at each use, so the session follows a change of the main printer
    // object. Handlers that send must come through here and not use m_session directly.
    m_session.SetPrinter(Printer());
    return m_session;
}

void TBazaForm::applyMode(korvel::GoodsMode mode)
{
    const bool query = mode == korvel::GoodsMode::Query;
    // The casts give the list a single element type, without which the loop would not compile.
    for (QWidget* w :
         {static_cast<QWidget*>(m_label1), static_cast<QWidget*>(m_label2), static_cast<QWidget*>(m_name),
          static_cast<QWidget*>(m_vat), static_cast<QWidget*>(m_send)})
        w->setVisible(query);
    m_whole->setVisible(!query);
    m_blocked->setVisible(!query);
}

void TBazaForm::FormShow()
{
    const korvel::ScreenFont& info = korvel::InfoFont();
    for (QWidget* w :
         {static_cast<QWidget*>(m_label3), static_cast<QWidget*>(m_label1), static_cast<QWidget*>(m_label2),
          static_cast<QWidget*>(m_vat), static_cast<QWidget*>(m_send), static_cast<QWidget*>(m_whole),
          static_cast<QWidget*>(m_blocked), static_cast<QWidget*>(m_end)})
        korvel::ApplyFont(w, info);
    // A label does not resize itself outside a layout, so it is fitted again after its font has
    // changed.
    for (QLabel* label : {m_label3, m_label1, m_label2})
        label->adjustSize();
    korvel::ApplyFont(m_name, korvel::EditFont());
    m_name->clear();
    // The rate box keeps what it showed; the letter starts again at A.
    applyMode(session().Begin());
}

void TBazaForm::SVatChange()
{
    // Uses m_session directly, since choosing a letter needs no printer. The first character
    // counts: "B" selects 'B', and clearing the box keeps the previous letter.
    m_session.SelectVat(m_vat->currentText().toStdString());
}

void TBazaForm::Button1Click()
{
    // The name goes out as typed, even when empty, together with the session's current letter,
    // which is 'A' until the rate box changes after a show.
    session().Query(m_name->text().toStdString());
}

void TBazaForm::CalaBazaClick()
{
    session().PrintWhole();
}

void TBazaForm::ZablokowaneClick()
{
    session().PrintBlocked();
}

void TBazaForm::Button2Click()
{
    // End() returns false while another exchange is running. The window then stays open with its
    // port, and the user can press the button again later. With no printer object it returns true,
    // so the window can still be left.
    if (session().End())
        close();
}
