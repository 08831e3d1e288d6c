/*
 * Hands a URL to the desktop's handler after checking its form, and keeps the replaceable opener
 * the program uses.
 */
#include "platform/QtUrlOpener.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QUrl>

namespace korvel {

bool QtUrlOpener::open(const std::string& url)
{
    const QUrl parsed = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    // A text such as "readme.txt" parses as a valid relative URL, so the scheme is checked
    // separately.
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(parsed);
}

namespace {
UrlOpener*& installed()
{
    static UrlOpener* opener = nullptr;
    return opener;
}
} // namespace

UrlOpener& appUrlOpener()
{
    static QtUrlOpener qt;
    return installed() != nullptr ? *installed() : qt;
}

// Not owned: the opener must outlive its use here, and null restores the default.
void setAppUrlOpener(UrlOpener* opener)
{
    installed() = opener;
}

} // namespace korvel
