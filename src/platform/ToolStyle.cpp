#include "platform/ToolStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <cmath>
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

// The colours a line edit's panel or a check box is drawn from, in a key.
void addColours(QString& key, const QPalette& palette, QPalette::ColorGroup group)
{
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::WindowText, QPalette::Text,
                                     QPalette::Highlight, QPalette::Button, QPalette::Light, QPalette::Dark})
        key += QLatin1Char(':') + QString::number(palette.color(group, role).rgba(), 16);
}

// Whether the brushes the frames are drawn with are plain colours (a
// gradient or a texture would make a cached picture wrong).
bool plainBrushes(const QPalette& palette, QPalette::ColorGroup group)
{
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
        if (palette.brush(group, role).style() != Qt::SolidPattern)
            return false;
    return true;
}

class ToolStyle final : public QProxyStyle {
public:
    explicit ToolStyle(QStyle* base) : QProxyStyle(base) {}

    // The panels of line edits and the check boxes' boxes are drawn once for
    // each size, state and set of colours and then copied: a window of forty
    // fields draws the same antialiased frame forty times otherwise.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if ((element != PE_PanelLineEdit && element != PE_IndicatorCheckBox) || option == nullptr ||
            !cacheable(option, painter)) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatioF();
        const QPalette::ColorGroup group = option->palette.currentColorGroup();
        QString key = QStringLiteral("korvel-primitive-%1-%2x%3-%4-%5-%6")
                          .arg(static_cast<int>(element))
                          .arg(option->rect.width())
                          .arg(option->rect.height())
                          .arg(static_cast<unsigned>(option->state), 0, 16)
                          .arg(ratio)
                          .arg(static_cast<int>(option->direction));
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option))
            key += QStringLiteral("-f%1.%2.%3")
                       .arg(frame->lineWidth)
                       .arg(frame->midLineWidth)
                       .arg(static_cast<int>(frame->features));
        addColours(key, option->palette, group);
        QPixmap picture;
        if (!QPixmapCache::find(key, &picture)) {
            picture = QPixmap((QSizeF(option->rect.size()) * ratio).toSize());
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter p(&picture);
            // The option as given, moved to the picture's corner (a copy of
            // its own type: style options have no virtual destructor).
            const auto drawMoved = [&](auto moved) {
                moved.rect = QRect(QPoint(0, 0), option->rect.size());
                QProxyStyle::drawPrimitive(element, &moved, &p, widget);
            };
            if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option))
                drawMoved(QStyleOptionFrame(*frame));
            else if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
                drawMoved(QStyleOptionButton(*button));
            p.end();
            QPixmapCache::insert(key, picture);
        }
        painter->drawPixmap(option->rect.topLeft(), picture);
    }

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

private:
    // Only plain copies: a painter that scales, rotates, fades or composes
    // otherwise than "over", or options that are not the usual ones, draw directly.
    static bool cacheable(const QStyleOption* option, const QPainter* painter)
    {
        if (option->rect.isEmpty() || option->rect.width() > 2048 || option->rect.height() > 256)
            return false;
        const QTransform& t = painter->transform();
        if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) ||
            t.dy() != std::floor(t.dy()))
            return false;
        if (painter->opacity() < 1.0 || painter->compositionMode() != QPainter::CompositionMode_SourceOver)
            return false;
        if (qstyleoption_cast<const QStyleOptionFrame*>(option) == nullptr &&
            qstyleoption_cast<const QStyleOptionButton*>(option) == nullptr)
            return false;
        return plainBrushes(option->palette, option->palette.currentColorGroup());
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
