/*
 * Holds three shared fonts in one array and gives them out by reference, so a change made through
 * InfoFont, EditFont or WindowFont reaches the next reader. A widget keeps its own copy of what it
 * was given, so ApplyFont has to run again after such a change. The other helpers keep no state:
 * they convert settings values to Qt fonts and colours and back, and place or stretch widgets,
 * returning without effect on a null one.
 */
#include "shell/Screenbiblio.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace korvel {

namespace {

constexpr int kDefaultPointSize = 10;
constexpr int kDefaultInfoColor = 6908495; // red 79, green 106, blue 105
constexpr int kBold = 1;
constexpr int kItalic = 2;
constexpr int kUnderline = 4;
constexpr int kStrikeOut = 8;

// The array is built at the first call, not at program start, because a QFont should not be made
// before the application object exists. The index is not checked and must be 0 to 2.
ScreenFont& slot(int which)
{
    static ScreenFont fonts[3] = {
        MakeScreenFont("Arial", kDefaultInfoColor, kDefaultPointSize, kBold | kItalic),
        MakeScreenFont("Arial", -1, kDefaultPointSize, kBold | kItalic),
        MakeScreenFont("Arial", -1, kDefaultPointSize, 0),
    };
    return fonts[which];
}

} // namespace

ScreenFont& InfoFont()
{
    return slot(0);
}

ScreenFont& EditFont()
{
    return slot(1);
}

ScreenFont& WindowFont()
{
    return slot(2);
}

int LayoutMargin()
{
    return kLayoutMargin;
}

// The lowest byte is red, so the channels are taken from the bottom up and bits 24 to 30 are
// dropped. A negative value does not survive the way back: -1 gives black, and WindowsFromColor
// gives 0 for black.
QColor ColorFromWindows(int value)
{
    if (value < 0)
        return QColor(Qt::black);
    const auto v = static_cast<unsigned>(value);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

// Red 10, green 20, blue 30 give 10 + 5120 + 1966080 = 1971210. Alpha is lost.
int WindowsFromColor(const QColor& color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QFont FontFromSetting(const std::string& name, int pointSize, int style)
{
    QFont font(QString::fromStdString(name));
    // Qt accepts only sizes above zero, so 0 or a negative setting falls back to 10 points.
    font.setPointSize(pointSize > 0 ? pointSize : kDefaultPointSize);
    font.setBold((style & kBold) != 0);
    font.setItalic((style & kItalic) != 0);
    font.setUnderline((style & kUnderline) != 0);
    font.setStrikeOut((style & kStrikeOut) != 0);
    return font;
}

// Qt calls a font bold at any weight above medium, so a demi-bold font comes back from
// FontFromSetting as plain bold.
int StyleBits(const QFont& font)
{
    return (font.bold() ? kBold : 0) | (font.italic() ? kItalic : 0) | (font.underline() ? kUnderline : 0) |
           (font.strikeOut() ? kStrikeOut : 0);
}

QFont ResolvedFont(const QFont& font)
{
    QFont resolved = font;
    const QFontInfo info(font);
    resolved.setFamily(info.family());
    // The font dialog finds the style in its list by name. Named as the font
    // database names it, the style does not depend on the translated weight
    // names (with Polish texts "Bold Italic" would not be found and the
    // dialog would start, and return, another style).
    resolved.setStyleName(info.styleName());
    return resolved;
}

ScreenFont MakeScreenFont(const std::string& name, int windowsColor, int pointSize, int style)
{
    ScreenFont f;
    f.font = FontFromSetting(name, pointSize, style);
    f.windowsColor = windowsColor;
    f.color = ColorFromWindows(windowsColor);
    return f;
}

void ApplyTextColor(QWidget* widget, const QColor& color)
{
    if (!widget)
        return;
    // Starts from the widget's present palette, so a fill colour set earlier by ApplyFillColor
    // stays.
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

void ApplyFont(QWidget* widget, const ScreenFont& font)
{
    if (!widget)
        return;
    widget->setFont(font.font);
    ApplyTextColor(widget, font.color);
}

void ApplyFillColor(QWidget* widget, const QColor& color)
{
    if (!widget)
        return;
    QPalette p = widget->palette();
    p.setColor(QPalette::Base, color);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

void RestoreBoundsOrCentre(QWidget* window, int top, int left, int width, int height)
{
    if (!window)
        return;
    if (width != 0 && height != 0) {
        window->move(left, top);
        window->resize(width, height);
        return;
    }
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The screen's own offset is added so that the window lands on that screen and not on the
    // first one: 800 x 600 on a 1920 x 1080 screen starting at x 1920 goes to 2480, 240.
    const QRect area = screen->geometry();
    window->move(area.x() + (area.width() - window->width()) / 2,
                 area.y() + (area.height() - window->height()) / 2);
}

void StoreBounds(const QWidget* window, std::int32_t& top, std::int32_t& left, std::int32_t& width,
                 std::int32_t& height)
{
    if (!window)
        return;
    top = window->y();
    left = window->x();
    width = window->width();
    height = window->height();
}

void StretchToMargin(QWidget* child, const QWidget* window)
{
    if (!child || !window)
        return;
    // A child's position counts from its parent, so the parent's size is the one to measure; the
    // window serves only for a child without a parent. At x 10 in a parent 400 wide, the width
    // becomes 400 - 5 - 10 = 385.
    const QWidget* client = child->parentWidget() ? child->parentWidget() : window;
    const int w = client->width() - LayoutMargin() - child->x();
    const int h = client->height() - LayoutMargin() - child->y();
    if (w > 0)
        child->resize(w, child->height());
    if (h > 0)
        child->resize(child->width(), h);
}

void StretchWidthToMargin(QWidget* child, const QWidget* window)
{
    if (!child || !window)
        return;
    const QWidget* client = child->parentWidget() ? child->parentWidget() : window;
    // In a parent 12 wide, a child at x 10 would get 12 - 10 - 5 = -3 and is given 1, where
    // StretchToMargin would leave its old width.
    child->resize(std::max(1, client->width() - child->x() - LayoutMargin()), child->height());
}

} // namespace korvel
