/*
 * Shows the description of a printer error code while the code is being typed. The constructor
 * builds the menu, the edit and the read-only text area once; each showing then clears the old
 * description, reapplies the fonts and centres the window. A key press reaches eventFilter before
 * the edit handles it, and eventFilter hands the character to Edit1KeyPress, which looks up and
 * displays the lines.
 */
#include "app/Error.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>

#include "app/PrinterErrors.h"
#include "shell/Screenbiblio.h"

namespace {

// Design geometry of the client area and its controls.
constexpr int kClientWidth = 470;
constexpr int kClientHeight = 260;
constexpr int kLabelLeft = 8;
constexpr int kLabelTop = 8;
constexpr int kEditTop = 30;
constexpr int kEditWidth = 120;
constexpr int kScreenTop = 64;

constexpr char16_t kBackspace = 0x08;

} // namespace

// No title-bar buttons and no bounds in the settings: it is centred at every
// show and left through "&Zamknij" only.
TErrorForm::TErrorForm(QWidget* parent)
    : SecondaryForm(parent, "ErrorForm", QStringLiteral("Opis błędów"), QSize(kClientWidth, kClientHeight),
                    TitleButtons::None)
{
    QMenuBar* menu = menuBar();
    menu->setObjectName(QStringLiteral("MainMenu1"));
    m_close = menu->addAction(QStringLiteral("&Zamknij"));
    m_close->setObjectName(QStringLiteral("Zamknij1"));
    connect(m_close, &QAction::triggered, this, &TErrorForm::Zamknij1Click);

    QWidget* area = client();
    m_label = new QLabel(QStringLiteral("Podaj kod błędu."), area);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->move(kLabelLeft, kLabelTop);
    m_label->adjustSize();

    m_edit = new QLineEdit(area);
    m_edit->setObjectName(QStringLiteral("Edit1"));
    m_edit->setGeometry(kLabelLeft, kEditTop, kEditWidth, m_edit->sizeHint().height());
    // The filter sees a key before the edit changes its text, so Edit1KeyPress has to add the
    // character itself.
    m_edit->installEventFilter(this);

    m_screen = new QPlainTextEdit(area);
    m_screen->setObjectName(QStringLiteral("EEkran"));
    m_screen->setReadOnly(true);
    m_screen->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_screen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_screen->move(kLabelLeft, kScreenTop);

    // The design size is that of the client area, below the menu.
    resize(kClientWidth, kClientHeight + menu->sizeHint().height());
}

void TErrorForm::Edit1KeyPress(QChar key)
{
    // The caret position does not matter: the character counts as appended.
    const QString text = m_edit->text() + key;
    // Clearing first keeps lines of the previous code out of the new description. With "12" in the
    // edit, typing 3 looks up "123".
    m_screen->clear();
    for (const std::string& line : ErrorDescriptionLines(text.toStdString())) {
        m_screen->appendPlainText(QString::fromStdString(line));
    }
}

void TErrorForm::Zamknij1Click()
{
    close();
}

void TErrorForm::FormShow()
{
    // Only the description is emptied; a code typed earlier stays in the edit.
    m_screen->clear();
    korvel::ApplyFont(m_label, korvel::InfoFont());
    m_label->adjustSize();
    korvel::ApplyFont(m_screen, korvel::WindowFont());
    korvel::ApplyFont(m_edit, korvel::EditFont());
    // The height follows the font just applied, while the width stays as designed.
    m_edit->resize(m_edit->width(), m_edit->sizeHint().height());
    CentreOnScreen();
}

void TErrorForm::FormResize()
{
    korvel::StretchToMargin(m_screen, this);
}

bool TErrorForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        // Keys that carry no text, such as Shift or the arrows, leave the description alone;
        // Backspace is passed on even when its event has no text.
        if (!typed.isEmpty()) {
            Edit1KeyPress(typed.at(0));
        } else if (key->key() == Qt::Key_Backspace) {
            Edit1KeyPress(QChar(kBackspace));
        }
    }
    // The key is not consumed here, so the edit still receives it.
    return SecondaryForm::eventFilter(watched, event);
}
