#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace korvel {

QTranslator* InstallQtTranslations(QCoreApplication& app)
{
    // Month and day names of the calendar and the date dialogs in Polish,
    // whatever the user's locale; numbers for the printer and the files never
    // go through QLocale.
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    // Owned by the application, so it lives as long as the texts it gives.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace korvel
