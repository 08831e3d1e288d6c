/*
 * Paints, scrolls, selects and copies rows taken straight from a shared MonitorLines, where a row
 * number is an index into the kept lines and the vertical scroll bar's value is the first row in
 * sight. The owner changes the store and then calls linesAdded or linesReset; these correct the
 * selection and go through relayout, which measures widths and sets the scroll bars, or postpones
 * both to showEvent while hidden. Since trimming at the cap shifts the row numbers, linesAdded
 * moves the selection and the scroll position along. Painting, copying and measuring all get their
 * text from lineText, so they agree on the current form.
 */
#include "logs/MonitorView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolTip>
#include <algorithm>

#include "decode/FrameDecoder.h"

namespace {

// Room left of the text, as a text edit leaves it.
constexpr int kTextMargin = 4;

// The records of a question or answer line. A status byte is read as the
// answer to the query of the line before it, when that line asked one.
std::vector<korvel::decode::Record> decodeLine(const std::deque<korvel::MonitorLine>& lines, std::size_t row)
{
    using korvel::decode::Direction;
    std::vector<korvel::decode::Record> out;
    const std::string& text = lines[row].text;
    const korvel::LineDirection d = korvel::DirectionOf(text);
    const std::string bytes = korvel::BytesOf(text);
    if (d == korvel::LineDirection::Other || bytes.empty())
        return out;
    korvel::decode::Decoder decoder;
    // The question just before is fed first so that the decoder knows what was asked. Its records
    // are then cleared, leaving only the answer's own. If any other line lies between the two, the
    // answer is decoded without that context.
    if (d == korvel::LineDirection::Answer && row > 0 &&
        korvel::DirectionOf(lines[row - 1].text) == korvel::LineDirection::Question) {
        decoder.feed(Direction::ToPrinter, korvel::BytesOf(lines[row - 1].text), out);
        decoder.flush(Direction::ToPrinter, out);
        out.clear();
    }
    const Direction dir =
        d == korvel::LineDirection::Question ? Direction::ToPrinter : Direction::FromPrinter;
    decoder.feed(dir, bytes, out);
    decoder.flush(dir, out);
    return out;
}

} // namespace

MonitorView::MonitorView(const korvel::MonitorLines& lines, QWidget* parent)
    : QAbstractScrollArea(parent), m_lines(lines)
{
    // Keeping this bar on stops the viewport from changing width when the lines first overflow its
    // height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    QPalette p = viewport()->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(p);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
    relayout(0, true);
}

QString MonitorView::lineText(int row) const
{
    if (row < 0 || row >= lineCount())
        return {};
    const korvel::MonitorLine& line = m_lines.lines()[static_cast<std::size_t>(row)];
    // A line that yields no records, such as a silent answer, falls through to the ordinary form,
    // so it does not vanish from the decoded view.
    if (m_decoded) {
        const auto records = decodeLine(m_lines.lines(), static_cast<std::size_t>(row));
        if (!records.empty()) {
            std::string text = korvel::TimeText(line.time) + " " +
                               korvel::decode::DirectionMark(records.front().direction) + " ";
            for (std::size_t i = 0; i < records.size(); ++i)
                text += (i == 0 ? "" : " | ") + korvel::decode::RecordSummary(records[i]);
            return QString::fromStdString(text);
        }
    }
    return QString::fromStdString(korvel::DisplayLine(line, m_hex));
}

QString MonitorView::lineDetail(int row) const
{
    if (!m_decoded || row < 0 || row >= lineCount())
        return {};
    QStringList out;
    for (const korvel::decode::Record& r : decodeLine(m_lines.lines(), static_cast<std::size_t>(row))) {
        out << QString::fromStdString(r.title + (r.command.empty() ? "" : " [" + r.command + "]"));
        for (const std::string& f : korvel::decode::RecordDetail(r))
            out << QStringLiteral("  ") + QString::fromStdString(f);
    }
    return out.join(QLatin1Char('\n'));
}

bool MonitorView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The row may lie past the last line; lineDetail then returns an empty text and the
        // tooltip is hidden.
        const QString detail = lineDetail(rowAt(help->pos().y()));
        if (detail.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), detail, viewport());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

QString MonitorView::toPlainText() const
{
    QStringList all;
    all.reserve(lineCount());
    for (int i = 0; i < lineCount(); ++i)
        all << lineText(i);
    return all.join(QLatin1Char('\n'));
}

int MonitorView::lineHeight() const
{
    // At least 1, because visibleRows and rowAt divide by it.
    return std::max(1, fontMetrics().lineSpacing());
}

int MonitorView::visibleRows() const
{
    // Counts whole rows only: a viewport 150 pixels high with 16-pixel lines has 9. A partly
    // visible tenth is painted but not counted, so scrolling to the end shows the last line in
    // full.
    return std::max(1, viewport()->height() / lineHeight());
}

int MonitorView::rowAt(int y) const
{
    // With the bar at 40 and 16-pixel lines, y = 35 gives row 42. The result is not limited to
    // existing rows; callers check it.
    return verticalScrollBar()->value() + y / lineHeight();
}

void MonitorView::measure(int from)
{
    const QFontMetrics fm = fontMetrics();
    // The width only grows here. Callers that change the form or the font set m_widest to 0 and
    // measure from row 0; widths of lines dropped at the cap are kept until such a reset.
    for (int i = std::max(0, from); i < lineCount(); ++i)
        m_widest = std::max(m_widest, fm.horizontalAdvance(lineText(i)));
}

void MonitorView::updateScrollBars(bool followEnd)
{
    QScrollBar* v = verticalScrollBar();
    // The maximum is the first row of the last full page: 100 lines with 9 visible give 91. When
    // all lines fit it is 0.
    v->setRange(0, std::max(0, lineCount() - visibleRows()));
    v->setPageStep(visibleRows());
    v->setSingleStep(1);
    if (followEnd)
        v->setValue(v->maximum());
    QScrollBar* h = horizontalScrollBar();
    // A margin is counted on both sides: a widest line of 700 in a viewport of 560 gives 700 + 8 -
    // 560 = 148.
    h->setRange(0, std::max(0, m_widest + 2 * kTextMargin - viewport()->width()));
    h->setPageStep(viewport()->width());
    h->setSingleStep(fontMetrics().averageCharWidth());
}

void MonitorView::relayout(int from, bool followEnd)
{
    from = std::clamp(from, 0, lineCount());
    if (!isVisible()) {
        // The backlog is counted back from the end, so it stays right when old lines go at the
        // front. Ten unmeasured lines and three new ones make 13, but never more than are kept.
        m_unmeasured = std::min(lineCount(), m_unmeasured + (lineCount() - from));
        // Only the first change while hidden records whether to follow the end; later ones would
        // judge by scroll bars that are out of date.
        if (!m_stale)
            m_staleFollowsEnd = followEnd;
        m_stale = true;
        return;
    }
    measure(from);
    updateScrollBars(followEnd);
}

void MonitorView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    if (!m_stale)
        return;
    m_stale = false;
    // With 13 lines and 3 unmeasured, measuring starts at row 10. A change of form or font while
    // hidden has marked all lines, so it starts at 0.
    const int from = lineCount() - std::min(m_unmeasured, lineCount());
    m_unmeasured = 0;
    measure(from);
    updateScrollBars(m_staleFollowsEnd);
}

void MonitorView::linesAdded(std::size_t added)
{
    QScrollBar* v = verticalScrollBar();
    // Must be read before relayout, which changes the maximum and would make a view at the end
    // look scrolled up.
    const bool atEnd = v->value() >= v->maximum();
    // The oldest lines that went at the cap: the rows in sight and the
    // selection move up with their lines.
    const long long dropped =
        std::max<long long>(0, m_shown + static_cast<long long>(added) - static_cast<long long>(lineCount()));
    // With 20000 lines shown, one added and still 20000 kept, the sum above gives one dropped
    // line. The count is updated even while hidden, or the next call would miscount.
    m_shown = lineCount();
    if (m_anchor >= 0 && dropped > 0) {
        m_anchor -= dropped;
        m_cursor -= dropped;
        // Both ends gone means the whole selection went. If one end survives, the other moves to
        // row 0: anchor 5 and cursor 1 with 3 dropped become 2 and 0.
        if (m_anchor < 0 && m_cursor < 0)
            m_anchor = m_cursor = -1;
        else {
            m_anchor = std::max<long long>(m_anchor, 0);
            m_cursor = std::max<long long>(m_cursor, 0);
        }
    }
    // Saved first because setting a new range may change the value.
    const int before = v->value();
    // Only the new rows are measured: 13 lines with 3 added start at row 10. The minimum covers a
    // batch larger than what the store kept.
    relayout(lineCount() - static_cast<int>(std::min<std::size_t>(added, m_lines.size())), atEnd);
    // Keeps the same lines in sight for someone reading further up: first row 50 with one line
    // dropped becomes 49, and it stops at 0.
    if (!atEnd)
        v->setValue(before - static_cast<int>(std::min<long long>(dropped, before)));
    viewport()->update();
}

void MonitorView::linesReset()
{
    m_widest = 0;
    m_anchor = m_cursor = -1;
    // Without this the next linesAdded would take the cleared lines for lines dropped at the cap
    // and shift by them.
    m_shown = lineCount();
    relayout(0, true);
    viewport()->update();
}

void MonitorView::setDecoded(bool on)
{
    if (m_decoded == on)
        return;
    m_decoded = on;
    // The other form has other widths, so the old maximum means nothing and all rows are measured
    // again. A view at the end stays there. setHex works the same way.
    m_widest = 0;
    relayout(0, verticalScrollBar()->value() >= verticalScrollBar()->maximum());
    viewport()->update();
}

void MonitorView::setHex(bool on)
{
    if (m_hex == on)
        return;
    m_hex = on;
    m_widest = 0;
    relayout(0, verticalScrollBar()->value() >= verticalScrollBar()->maximum());
    viewport()->update();
}

int MonitorView::selectionFirst() const
{
    if (m_anchor < 0 || lineCount() == 0)
        return -1;
    // The anchor may lie below the moving end: a drag upward from row 7 to row 3 gives 3 here and
    // 7 in selectionLast.
    return static_cast<int>(std::clamp<long long>(std::min(m_anchor, m_cursor), 0, lineCount() - 1));
}

int MonitorView::selectionLast() const
{
    if (m_anchor < 0 || lineCount() == 0)
        return -1;
    return static_cast<int>(std::clamp<long long>(std::max(m_anchor, m_cursor), 0, lineCount() - 1));
}

void MonitorView::selectAll()
{
    if (lineCount() == 0)
        return;
    m_anchor = 0;
    m_cursor = lineCount() - 1;
    viewport()->update();
}

void MonitorView::copy() const
{
    const int first = selectionFirst();
    if (first < 0)
        return;
    QStringList rows;
    // Copies the rows as currently shown, with time and mark, in hexadecimal or decoded form when
    // that is on.
    for (int i = first; i <= selectionLast(); ++i)
        rows << lineText(i);
    QApplication::clipboard()->setText(rows.join(QLatin1Char('\n')));
}

void MonitorView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const int h = lineHeight();
    const int ascent = fontMetrics().ascent();
    const int first = verticalScrollBar()->value();
    // Scrolling right moves the text left by the bar's value, margin included.
    const int x = kTextMargin - horizontalScrollBar()->value();
    const int selFirst = selectionFirst();
    const int selLast = selectionLast();
    const QPalette& pal = palette();
    // Stops at the bottom edge, so the cost depends on the window height and not on the number of
    // lines kept. This matters because lineText may decode the line on every paint.
    for (int row = first, y = 0; row < lineCount() && y < viewport()->height(); ++row, y += h) {
        const bool selected = selFirst >= 0 && row >= selFirst && row <= selLast;
        if (selected) {
            p.fillRect(QRect(0, y, viewport()->width(), h), pal.color(QPalette::Highlight));
            p.setPen(pal.color(QPalette::HighlightedText));
        } else {
            p.setPen(pal.color(QPalette::Text));
        }
        // drawText takes the baseline, hence the ascent added to the top of the row.
        p.drawText(x, y + ascent, lineText(row));
    }
}

void MonitorView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Starting at lineCount measures nothing, since widths do not depend on the window size; only
    // the ranges and page steps are worked out again.
    relayout(lineCount(), verticalScrollBar()->value() >= verticalScrollBar()->maximum());
}

void MonitorView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_widest = 0;
        relayout(0, verticalScrollBar()->value() >= verticalScrollBar()->maximum());
        viewport()->update();
    }
}

void MonitorView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons leave the selection alone, so a right click can open the menu and copy it.
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int row = rowAt(event->position().toPoint().y());
    // A press below the last line clears the selection, and with no anchor the drag that follows
    // selects nothing.
    if (row >= lineCount()) {
        m_anchor = m_cursor = -1;
    } else if ((event->modifiers() & Qt::ShiftModifier) && m_anchor >= 0) {
        m_cursor = row;
    } else {
        m_anchor = m_cursor = row;
    }
    viewport()->update();
}

void MonitorView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_anchor < 0)
        return;
    const int y = event->position().toPoint().y();
    // Dragging beyond the edge scrolls one row per mouse move. This comes before the cursor is
    // set, so the row just scrolled in is selected as well.
    if (y < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    else if (y > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    // The height is limited first, so that a pointer outside picks the edge row, and then the row,
    // for lists shorter than the window.
    m_cursor = std::clamp(rowAt(std::clamp(y, 0, viewport()->height() - 1)), 0, std::max(0, lineCount() - 1));
    viewport()->update();
}

void MonitorView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // Other keys go to the base class, which handles scrolling.
    QAbstractScrollArea::keyPressEvent(event);
}

void MonitorView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("&Kopiuj"));
    copyAction->setEnabled(selectionFirst() >= 0);
    QAction* allAction = menu.addAction(QStringLiteral("Zaznacz &wszystko"));
    // exec waits until the menu closes and returns null when it is dismissed, which matches
    // neither action.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copyAction)
        copy();
    else if (chosen == allAction)
        selectAll();
}
