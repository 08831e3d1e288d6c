// The Windows build has no PDF renderer: korvel-protocol is a Qt program, and
// the Windows build here is the Qt-free core and korvel-cli.

#include "ProtocolRenderer.h"

bool RenderProtocolPdf(const std::string&, const std::string&, const std::string& pdf, std::string& why)
{
    why = "protokół " + pdf +
          " tworzy program korvel-protocol, którego ta wersja korvel-cli nie ma (Windows bez Qt)";
    return false;
}
