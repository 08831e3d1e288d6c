/*
 * Connects named Qt controls to logic that knows them only as text fields, and supplies the text
 * area and clickable label for the editor windows. WidgetFields looks a control up by objectName
 * at each access and keeps no copy of its text. In EditorArea the number margin is a child widget
 * that hands its painting back to the editor, while the signals for block count and viewport
 * updates keep its width and contents in step with the text.
 */
#include "sequences/EditorWidgets.h"
#include "platform/DeferredFont.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <algorithm>

namespace korvel {

namespace {

// Painting is passed to the editor because the block geometry it needs comes from protected
// members of QPlainTextEdit, which this widget cannot call.
class NumberArea : public QWidget {
public:
    explicit NumberArea(EditorArea* editor) : QWidget(editor), m_editor(editor) {}
    QSize sizeHint() const override { return {m_editor->NumberAreaWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { m_editor->PaintNumbers(event); }

private:
    EditorArea* m_editor;
};

} // namespace

QString PlainText(const QPlainTextEdit* edit)
{
    // toPlainText would turn no-break spaces into ordinary ones. The raw text keeps them, but
    // separates blocks with U+2029 and soft breaks with U+2028, so both become LF here.
    QString text = edit->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

bool WidgetFields::hasField(const std::string& name) const
{
    return m_root->findChild<QWidget*>(QString::fromStdString(name)) != nullptr;
}

std::string WidgetFields::fieldText(const std::string& name) const
{
    const QString n = QString::fromStdString(name);
    if (auto* edit = m_root->findChild<QPlainTextEdit*>(n))
        return PlainText(edit).toStdString();
    if (auto* label = m_root->findChild<QLabel*>(n))
        return label->text().toStdString();
    if (auto* line = m_root->findChild<QLineEdit*>(n))
        return line->text().toStdString();
    // An empty result can mean an empty control or that no control of the three kinds has this
    // name.
    return {};
}

bool WidgetFields::setFieldText(const std::string& name, const std::string& text)
{
    const QString n = QString::fromStdString(name);
    const QString value = QString::fromStdString(text);
    if (auto* edit = m_root->findChild<QPlainTextEdit*>(n)) {
        edit->setPlainText(value);
        return true;
    }
    if (auto* label = m_root->findChild<QLabel*>(n)) {
        label->setText(value);
        return true;
    }
    if (auto* line = m_root->findChild<QLineEdit*>(n)) {
        line->setText(value);
        return true;
    }
    // False is possible even when hasField is true: that test accepts any QWidget, while a text
    // can be set only on these three kinds.
    return false;
}

EditorArea::EditorArea(QWidget* parent, bool lineNumbers) : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(13);
    SetFontAtFirstShow(this, font);
    if (!lineNumbers)
        return;
    m_numbers = new NumberArea(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this](int) { updateMargin(); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        // On a vertical scroll the numbers already drawn are shifted by the same distance, so only
        // the uncovered strip needs painting.
        if (dy != 0)
            m_numbers->scroll(0, dy);
        else
            m_numbers->update(0, rect.y(), m_numbers->width(), rect.height());
        // An update of the whole viewport can follow a font change, which alters the digit width
        // without changing the block count.
        if (rect.contains(viewport()->rect()))
            updateMargin();
    });
    updateMargin();
}

// Six pixels of padding plus the width of one '9' per digit of the block count. For 250 blocks n
// runs 250, 25, 2, which gives 3 digits. Without a number margin the width is 0.
int EditorArea::NumberAreaWidth() const
{
    if (!m_numbers)
        return 0;
    int digits = 1;
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10)
        ++digits;
    return 6 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void EditorArea::updateMargin()
{
    setViewportMargins(NumberAreaWidth(), 0, 0, 0);
}

void EditorArea::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    if (!m_numbers)
        return;
    const QRect r = contentsRect();
    // contentsRect leaves out the frame, so the strip starts inside the border and covers the
    // space that updateMargin keeps free of text.
    m_numbers->setGeometry(QRect(r.left(), r.top(), NumberAreaWidth(), r.height()));
}

// Lines are numbered from 0, as the compiler numbers its messages, so a
// message and the margin name a line alike.
void EditorArea::PaintNumbers(QPaintEvent* event)
{
    QPainter painter(m_numbers);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.setFont(font());
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    // contentOffset turns document coordinates into viewport coordinates, so the numbers follow
    // the scroll position.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + qRound(blockBoundingRect(block).height());
    const int height = fontMetrics().height();
    // The walk starts at the first visible block and stops below the area to repaint, so its cost
    // does not grow with the length of the text. Hidden blocks are not drawn but still count.
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top())
            painter.drawText(0, top, m_numbers->width() - 3, height, Qt::AlignRight, QString::number(number));
        block = block.next();
        top = bottom;
        bottom = top + qRound(blockBoundingRect(block).height());
        ++number;
    }
}

void EditorArea::GoToLine(int line)
{
    // A negative line goes to the first one. A line past the end finds no valid block, and cursor
    // and focus stay as they are.
    const QTextBlock block = document()->findBlockByNumber(std::max(0, line));
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    setTextCursor(cursor);
    centerCursor();
    setFocus();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Dragging off the label before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace korvel
