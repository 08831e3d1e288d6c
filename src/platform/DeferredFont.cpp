/*
 * Sets the font of a visible widget at once and otherwise leaves it to an event filter that waits
 * for the first show. The filter is the widget's child, so it is destroyed with a widget that is
 * never shown.
 */
#include "platform/DeferredFont.h"

#include <QEvent>
#include <QFont>
#include <QWidget>

namespace korvel {

namespace {

class FontAtFirstShow final : public QObject {
public:
    FontAtFirstShow(QWidget* widget, const QFont& font) : QObject(widget), m_widget(widget), m_font(font)
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_widget)
            return false;
        // A font change inherited from the parent does not set WA_SetFont, so the filter goes on
        // waiting.
        if (event->type() == QEvent::FontChange && m_widget->testAttribute(Qt::WA_SetFont)) {
            // A font of its own was set on the widget: that one stays.
            done();
        } else if (event->type() == QEvent::Show) {
            m_widget->setFont(m_font);
            done();
        }
        return false;
    }

private:
    void done()
    {
        m_widget->removeEventFilter(this);
        // Deletion is deferred because done() runs inside this object's own eventFilter call.
        deleteLater();
    }

    QWidget* m_widget;
    QFont m_font;
};

} // namespace

void SetFontAtFirstShow(QWidget* widget, const QFont& font)
{
    if (widget == nullptr)
        return;
    if (widget->isVisible())
        widget->setFont(font);
    else
        new FontAtFirstShow(widget, font);
}

} // namespace korvel
