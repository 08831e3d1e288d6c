#include "app/Error.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>

#include "app/PrinterErrors.h"
#include "app/Screenbiblio.h"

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

TErrorForm::TErrorForm(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Opis błędów"));

    QMenuBar* menu = menuBar();
    menu->setObjectName(QStringLiteral("MainMenu1"));
    m_close = menu->addAction(QStringLiteral("&Zamknij"));
    m_close->setObjectName(QStringLiteral("Zamknij1"));
    connect(m_close, &QAction::triggered, this, &TErrorForm::Zamknij1Click);

    m_client = new QWidget(this);
    setCentralWidget(m_client);
    // The client area is the central widget; its resizes drive the layout.
    m_client->installEventFilter(this);

    m_label = new QLabel(QStringLiteral("Podaj kod błędu."), m_client);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->move(kLabelLeft, kLabelTop);
    m_label->adjustSize();

    m_edit = new QLineEdit(m_client);
    m_edit->setObjectName(QStringLiteral("Edit1"));
    m_edit->setGeometry(kLabelLeft, kEditTop, kEditWidth, m_edit->sizeHint().height());
    m_edit->installEventFilter(this);

    m_screen = new QPlainTextEdit(m_client);
    m_screen->setObjectName(QStringLiteral("EEkran"));
    m_screen->setReadOnly(true);
    m_screen->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_screen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_screen->move(kLabelLeft, kScreenTop);

    resize(kClientWidth, kClientHeight + menu->sizeHint().height());
}

void TErrorForm::Edit1KeyPress(QChar key)
{
    // The caret position does not matter: the character counts as appended.
    const QString text = m_edit->text() + key;
    m_screen->clear();
    for (const std::string& line : ErrorDescriptionLines(text.toStdString())) {
        m_screen->appendPlainText(QString::fromStdString(line));
    }
}

void TErrorForm::Zamknij1Click()
{
    hide();
}

void TErrorForm::FormShow()
{
    m_screen->clear();
    korvel::ApplyFont(m_label, korvel::InfoFont());
    m_label->adjustSize();
    korvel::ApplyFont(m_screen, korvel::WindowFont());
    korvel::ApplyFont(m_edit, korvel::EditFont());
    m_edit->resize(m_edit->width(), m_edit->sizeHint().height());

    const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    if (s != nullptr) {
        const QRect area = s->geometry();
        const QSize outer = frameGeometry().size();
        move(area.left() + (area.width() - outer.width()) / 2,
             area.top() + (area.height() - outer.height()) / 2);
    }
}

void TErrorForm::FormResize()
{
    const int margin = korvel::LayoutMargin();
    const int width = m_client->width() - margin - m_screen->x();
    const int height = m_client->height() - margin - m_screen->y();
    if (width > 0)
        m_screen->resize(width, m_screen->height());
    if (height >= 1)
        m_screen->resize(m_screen->width(), height);
}

void TErrorForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TErrorForm::closeEvent(QCloseEvent* event)
{
    // No close box: the window is left through "&Zamknij" only; a close asked
    // for by the window system is refused.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool TErrorForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_client && event->type() == QEvent::Resize)
        FormResize();
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        if (!typed.isEmpty()) {
            Edit1KeyPress(typed.at(0));
        } else if (key->key() == Qt::Key_Backspace) {
            Edit1KeyPress(QChar(kBackspace));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
