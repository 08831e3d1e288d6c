/*
 * Builds a read-only window that lists text through the MessageList calls and reports a
 * double-clicked line through the signal messageChosen. FormShow empties the memo, so lines
 * appended before it runs are lost. What a line means is left to whoever is connected to the
 * signal.
 */
#include "sequences/Compilelist.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>

#include "platform/DeferredFont.h"
#include "shell/Screenbiblio.h"

TCompileListForm::TCompileListForm(QWidget* parent)
    : SecondaryForm(parent, "CompileListForm", QStringLiteral("Wynik kompilacji"), QSize(643, 130),
                    TitleButtons::WithClose)
{
    m_screen = new QPlainTextEdit(client());
    m_screen->setObjectName(QStringLiteral("Ekran"));
    m_screen->setGeometry(4, 2, 637, 117);
    m_screen->setReadOnly(true);
    m_screen->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_screen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_screen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    korvel::SetFontAtFirstShow(m_screen, font);
    // QPlainTextEdit receives its mouse events through the viewport, so a filter on the memo
    // itself would miss the double click.
    m_screen->viewport()->installEventFilter(this);
}

void TCompileListForm::ShowList()
{
    show();
    raise();
}

void TCompileListForm::ClearList()
{
    m_screen->clear();
}

void TCompileListForm::AppendLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        m_screen->appendPlainText(QString::fromStdString(line));
}

void TCompileListForm::FormShow()
{
    // The bottom-left corner of the screen.
    if (const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen()) {
        const QRect area = s->geometry();
        // frameGeometry includes the title bar and borders. On a screen 1080 high starting at 0, a
        // frame 160 high goes to y = 920.
        move(area.left(), area.top() + area.height() - frameGeometry().height());
    }
    korvel::ApplyFont(m_screen, korvel::InfoFont());
    m_screen->clear();
    FormResize();
    setWindowTitle(QStringLiteral("Wynik kompilacji"));
}

void TCompileListForm::FormResize()
{
    // The memo is null until the constructor body has created it.
    if (!m_screen)
        return;
    // Twice the offset leaves equal margins on both sides: x = 4 in a client 645 wide gives 637.
    m_screen->resize(client()->width() - 2 * m_screen->x(), client()->height() - 2 * m_screen->y());
}

bool TCompileListForm::eventFilter(QObject* watched, QEvent* event)
{
    if (m_screen && watched == m_screen->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The event position is relative to the viewport, as cursorForPosition expects. The event
        // still goes to the base class afterwards.
        const QTextBlock block = m_screen->cursorForPosition(mouse->position().toPoint()).block();
        if (block.isValid())
            emit messageChosen(block.text());
    }
    return SecondaryForm::eventFilter(watched, event);
}
