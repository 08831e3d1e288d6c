#pragma once
// MonitorView: the log monitor's text area (EEkran). A read-only, unwrapped
// view of the monitor's kept lines that lays out nothing: it paints only the
// lines in sight, straight from the MonitorLines it is given, so appending a
// line costs the same with ten lines kept as with twenty thousand, and a
// flood of lines never stalls the window. It follows the end while it is
// scrolled to the end, and leaves the view alone while the technician reads
// further up. Lines are selected with the mouse (whole lines, Shift extends)
// or with Ctrl+A, and copied with Ctrl+C or the context menu. While the view
// is hidden it only counts the lines that came: their widths and the scroll
// bars are worked out when it is shown (the start-up then loads no font for a
// monitor nobody looks at).

#include <QAbstractScrollArea>

#include "logs/MonitorLines.h"

class MonitorView : public QAbstractScrollArea {
    Q_OBJECT
public:
    MonitorView(const korvel::MonitorLines& lines, QWidget* parent = nullptr);

    // Hexadecimal form of the question and answer lines.
    void setHex(bool on);
    bool hex() const { return m_hex; }
    // Decoded form: each question and answer as its commands and fields (one
    // summary per frame, " | " between frames of one line); the fields one
    // per line in the tooltip of the line. Over the hexadecimal form when both are on.
    void setDecoded(bool on);
    bool decoded() const { return m_decoded; }
    // The fields of a line's frames as the tooltip shows them (empty when
    // the decoded form is off or the line carries no bytes).
    QString lineDetail(int row) const;
    // The kept lines changed: `added` new ones at the end (the oldest may
    // have gone at the cap), or everything (reset).
    void linesAdded(std::size_t added);
    void linesReset();

    int lineCount() const { return static_cast<int>(m_lines.size()); }
    QString lineText(int row) const;
    // The lines as shown, joined by line breaks (no break after the last).
    QString toPlainText() const;
    // Selected rows [first, last]; first -1 when nothing is selected.
    int selectionFirst() const;
    int selectionLast() const;
    void selectAll();
    void copy() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    int lineHeight() const;
    int visibleRows() const;
    int rowAt(int y) const;
    void updateScrollBars(bool followEnd);
    void measure(int from);
    // Measures the lines from row `from` on and sets the scroll bars, or,
    // while hidden, leaves both for the next show.
    void relayout(int from, bool followEnd);

    const korvel::MonitorLines& m_lines;
    bool m_hex = false;
    bool m_decoded = false;
    int m_widest = 0;
    // Selected rows (anchor and moving end); -1: none.
    long long m_anchor = -1;
    long long m_cursor = -1;
    // Lines the view knew of at the last change.
    long long m_shown = 0;
    // While hidden: the newest lines not yet measured, and whether the scroll
    // bars wait for the show (following the end if they did when it began).
    int m_unmeasured = 0;
    bool m_stale = false;
    bool m_staleFollowsEnd = true;
};
