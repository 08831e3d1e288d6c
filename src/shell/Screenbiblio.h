#pragma once
// The three user-chosen fonts and the layout margin that every window uses,
// and small helpers the windows share (colours in the settings' Windows form,
// bounds kept in the settings, margins of the resize handlers).
//
// The main window builds the fonts from the settings when it is constructed
// and changes them through its font menu; the other windows read them when
// they are shown. Until the main window exists they hold the defaults.

#include <QColor>
#include <QFont>
#include <cstdint>
#include <string>

class QWidget;

namespace korvel {

// A font with its colour (a Qt font has none of its own).
struct ScreenFont {
    QFont font;
    QColor color;
    int windowsColor = 0; // the colour as stored in the settings, 0x00BBGGRR
};

ScreenFont& InfoFont();   // labels and read-only fields
ScreenFont& EditFont();   // editable fields
ScreenFont& WindowFont(); // text areas of the auxiliary windows

// Pixels before the right and bottom edges where secondary windows end their contents.
constexpr int kLayoutMargin = 5;
int LayoutMargin();

// Windows colour value 0x00BBGGRR; a negative value (the system default) is black.
QColor ColorFromWindows(int value);
int WindowsFromColor(const QColor& color);
// Style bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
QFont FontFromSetting(const std::string& name, int pointSize, int style);
int StyleBits(const QFont& font);
// The font with the family the system actually uses for it (for a configured
// "Arial", the family that stands in for it), size and style kept: what a
// font dialog, which lists only the system's families, can start with.
QFont ResolvedFont(const QFont& font);
// Builds a ScreenFont from the four values of a font setting.
ScreenFont MakeScreenFont(const std::string& name, int windowsColor, int pointSize, int style);

// Gives the widget the font and its colour as text colour.
void ApplyFont(QWidget* widget, const ScreenFont& font);
// Only the text colour.
void ApplyTextColor(QWidget* widget, const QColor& color);
// Fill colour of an edit field (base colour).
void ApplyFillColor(QWidget* widget, const QColor& color);

// Restores stored bounds when width and height are both non-zero, otherwise
// centres the window on its screen.
void RestoreBoundsOrCentre(QWidget* window, int top, int left, int width, int height);
void StoreBounds(const QWidget* window, std::int32_t& top, std::int32_t& left, std::int32_t& width,
                 std::int32_t& height);
// Stretches a child to end LayoutMargin pixels before the right and bottom
// edges of the window's client area; a size that is not positive is not applied.
void StretchToMargin(QWidget* child, const QWidget* window);
// Stretches a child's width alone the same way, keeping it at least a pixel wide.
void StretchWidthToMargin(QWidget* child, const QWidget* window);

} // namespace korvel
