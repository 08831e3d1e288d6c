#pragma once
// The UrlOpener seam on Qt: QDesktopServices::openUrl with a QUrl parsed in
// strict mode from the encoded text.

#include "platform/UrlOpener.h"

namespace korvel {

class QtUrlOpener final : public UrlOpener {
public:
    bool open(const std::string& url) override;
};

// The program's opener (a QtUrlOpener unless replaced, e.g. by a test double).
UrlOpener& appUrlOpener();
void setAppUrlOpener(UrlOpener* opener);

} // namespace korvel
