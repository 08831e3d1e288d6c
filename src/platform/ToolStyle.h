#pragma once
// The program's widget style: the platform's own, with the icons of the
// menu bars' overflow buttons ("»" when a menu bar is narrower than its
// menus) made when one is first drawn. Every menu bar asks its style for that
// icon when it is built, and the standard style reads it from image files;
// the start-up builds several menu bars whose overflow button never shows.
// The panels of line edits and the boxes of check boxes are drawn once for
// each size, state and set of colours and copied after that.

class QApplication;
class QStyle;

namespace korvel {

// A style over `base` (taken over; nullptr: the default style) that makes
// the overflow icons on demand.
QStyle* NewToolStyle(QStyle* base);
// Puts that style over the application's present one.
void InstallToolStyle(QApplication& app);

} // namespace korvel
