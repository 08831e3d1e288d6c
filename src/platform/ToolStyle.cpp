#include "platform/ToolStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <functional>
#include <utility>

namespace korvel {

namespace {

// An icon that asks for its real one at the first use that needs pixels or
// sizes, and hands every later use to it.
class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : m_make(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override
    {
        auto* copy = new DeferredIconEngine(m_make);
        copy->m_icon = m_icon;
        copy->m_made = m_made;
        return copy;
    }
    QString key() const override { return QStringLiteral("KorvelDeferredIcon"); }
    bool isNull() override { return false; }

private:
    const QIcon& icon()
    {
        if (!m_made) {
            m_icon = m_make();
            m_made = true;
        }
        return m_icon;
    }

    std::function<QIcon()> m_make;
    QIcon m_icon;
    bool m_made = false;
};

class ToolStyle final : public QProxyStyle {
public:
    explicit ToolStyle(QStyle* base) : QProxyStyle(base) {}

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(icon, option, widget);
        // The overflow icons depend on the layout direction only.
        const Qt::LayoutDirection direction =
            option != nullptr ? option->direction : QGuiApplication::layoutDirection();
        const QStyle* base = baseStyle();
        return QIcon(new DeferredIconEngine([base, icon, direction] {
            QStyleOption directed;
            directed.direction = direction;
            return base->standardIcon(icon, &directed, nullptr);
        }));
    }
};

} // namespace

QStyle* NewToolStyle(QStyle* base)
{
    return new ToolStyle(base);
}

void InstallToolStyle(QApplication&)
{
    // A fresh copy of the present style goes under the proxy (the application
    // deletes the style it replaces); the application owns the proxy.
    QApplication::setStyle(NewToolStyle(QStyleFactory::create(QApplication::style()->name())));
}

} // namespace korvel
