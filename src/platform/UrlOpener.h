#pragma once
// Opening a link or a document with the desktop's default handler. The URL is
// complete and percent-encoded (https:, mailto:, file:); the opener hands it
// over as a URL, never as a command line. The gui installs the Qt one; tests
// record what would have been opened.

#include <string>

namespace korvel {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the URL is malformed or no handler took it.
    virtual bool open(const std::string& url) = 0;
};

} // namespace korvel
