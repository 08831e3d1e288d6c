#pragma once
// A one-line label that keeps its size and, when its text is wider, shows
// the text elided ("…") instead of cutting it at an edge: the start of a
// caption, or both ends of a path. text() stays the whole text, so the Form
// seam and the windows read what was set. With Qt::ElideNone it is a plain
// QLabel.

#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace korvel {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideNone)
        : QLabel(parent), m_mode(mode)
    {
    }
    ElidedLabel(const QString& text, QWidget* parent, Qt::TextElideMode mode)
        : QLabel(text, parent), m_mode(mode)
    {
    }

    void setElideMode(Qt::TextElideMode mode)
    {
        m_mode = mode;
        update();
    }
    Qt::TextElideMode elideMode() const { return m_mode; }
    // What the label shows in its present width and font.
    QString shownText() const
    {
        if (m_mode == Qt::ElideNone)
            return text();
        return fontMetrics().elidedText(text(), m_mode, contentsRect().width());
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (m_mode == Qt::ElideNone) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(), isEnabled(),
                              shownText(), foregroundRole());
    }

private:
    Qt::TextElideMode m_mode;
};

} // namespace korvel
