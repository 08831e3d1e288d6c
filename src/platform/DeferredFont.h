#pragma once
// Fonts of text areas in windows that start hidden. Setting a font on a text
// area lays its document out again and loads the font at once; a window
// nobody opens then costs the start-up a font load for nothing. The font is
// set instead when the area is first shown (before its window's own show
// handling runs), unless a font was set on the area itself in the meantime.

class QFont;
class QWidget;

namespace korvel {

void SetFontAtFirstShow(QWidget* widget, const QFont& font);

} // namespace korvel
