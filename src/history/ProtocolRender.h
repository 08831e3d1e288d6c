#pragma once
// Lays a filled protocol (HTML from Protocol.h) out on A4 pages and paints
// it through Qt's text document: Liberation Sans, words that do not fit a
// cell broken anywhere rather than run off the page, a table's <thead> rows
// repeated at the top of every page it continues on, and "Strona N z M" at
// the foot of each page. The same painting serves a PDF file and a printer.

#include <QString>
#include <string>

class QPagedPaintDevice;

namespace korvel::protocol {

inline constexpr const char* kProtocolFont = "Liberation Sans";

// Paints onto `device` (a QPdfWriter or a QPrinter), set to A4 first.
// `baseFolder` resolves relative links of the template (a logo). Returns the
// number of pages, 0 when painting could not start.
int PaintProtocol(const QString& html, const QString& baseFolder, QPagedPaintDevice& device);

// Writes the PDF: a new file replaces `pdfPath` only when it is complete.
// False with a Polish `error`.
bool WriteProtocolPdf(const std::string& html, const std::string& baseFolder, const std::string& pdfPath,
                      std::string& error);

} // namespace korvel::protocol
