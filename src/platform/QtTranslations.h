#pragma once
// Qt's own Polish translations, so that the standard dialogs (font, colour and
// file dialogs, the buttons of message boxes) speak Polish like the rest of
// the tool. They come from the system's Qt translations folder.

class QCoreApplication;
class QTranslator;

namespace korvel {

// Loads "qtbase_pl" from the system's Qt translations folder and installs it
// into the application, which owns it; nullptr (nothing installed) when it
// is not there.
QTranslator* InstallQtTranslations(QCoreApplication& app);

} // namespace korvel
