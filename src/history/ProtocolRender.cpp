/*
 * Turns protocol HTML into numbered A4 pages. The text is laid out once with the target device's
 * own metrics, then the one tall layout is drawn again for each page through a shifted and clipped
 * window. The PDF path runs the same painting into a file that takes the target's place only on
 * commit, so a failed run leaves an earlier PDF as it was. A page count of zero tells the PDF path
 * that the painter did not start, and the file is then abandoned.
 */
#include "history/ProtocolRender.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextOption>
#include <QUrl>

#include "platform/AtomicFile.h"

namespace korvel::protocol {

namespace {

constexpr qreal kMarginMm = 15.0;
constexpr int kPdfResolution = 300; // dots per inch of the layout: fine enough for 8 pt text
constexpr int kBodyPointSize = 9;
constexpr int kFooterPointSize = 8;

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

int PaintProtocol(const QString& html, const QString& baseFolder, QPagedPaintDevice& device)
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                     QPageLayout::Millimeter));
    QTextDocument doc;
    // Set before the HTML goes in, so that point sizes and line breaks follow the device's
    // resolution and not the screen's.
    doc.documentLayout()->setPaintDevice(&device);
    QFont body(QString::fromLatin1(kProtocolFont));
    body.setPointSize(kBodyPointSize);
    doc.setDefaultFont(body);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(wrap);
    // Without the trailing slash a relative link would replace the last folder name instead of
    // extending it: from /a/tpl, logo.png would resolve to /a/logo.png.
    if (!baseFolder.isEmpty())
        doc.setBaseUrl(QUrl::fromLocalFile(
            baseFolder.endsWith(QLatin1Char('/')) ? baseFolder : baseFolder + QLatin1Char('/')));
    doc.setHtml(html);

    QFont footer(QString::fromLatin1(kProtocolFont));
    footer.setPointSize(kFooterPointSize);
    const QFontMetricsF fm(footer, &device);
    // Only the size of this rectangle is used, because the painter's origin already lies inside
    // the margins. At 300 dpi the 180 mm between them come to about 2126 pixels.
    const QRectF paper = device.pageLayout().paintRectPixels(device.logicalDpiX());
    // Two footer lines come off each page: the lower one holds the page number, the upper one
    // stays blank as a gap.
    const qreal footerHeight = fm.height() * 2;
    const QSizeF pageBody(paper.width(), paper.height() - footerHeight);
    // The layout breaks into pages only once it has a page size, so the count is read after this.
    doc.setPageSize(pageBody);
    const int pages = doc.pageCount();

    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            device.newPage();
        // Page n starts n body heights down the layout. With a body of 3000, page index 2 covers
        // 6000 to 9000, and the translation brings its top to 0.
        const QRectF clip(0, page * pageBody.height(), pageBody.width(), pageBody.height());
        painter.save();
        painter.translate(0, -clip.top());
        painter.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        context.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&painter, context);
        // Drops the shift and the clip; the footer lies below the body and would otherwise be cut
        // away.
        painter.restore();
        painter.setFont(footer);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, paper.height() - fm.height(), paper.width(), fm.height()),
                         Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Strona %1 z %2").arg(page + 1).arg(pages));
    }
    painter.end();
    return pages;
}

// Why a file could not be written, in Polish (Qt's own text is English).
static std::string fileFault(const QFileDevice& file, const std::string& path)
{
    // Tested ahead of the error code, so a missing folder gets its own text whatever code the open
    // left behind.
    if (!QFileInfo(q(path)).absoluteDir().exists())
        return "katalog nie istnieje";
    switch (file.error()) {
    case QFileDevice::PermissionsError:
        return "brak uprawnień do zapisu";
    case QFileDevice::WriteError:
    case QFileDevice::ResourceError:
        return "błąd zapisu (może brak miejsca na dysku)";
    default:
        return "nie można go otworzyć do zapisu";
    }
}

bool WriteProtocolPdf(const std::string& html, const std::string& baseFolder, const std::string& pdfPath,
                      std::string& error)
{
    QSaveFile file(q(pdfPath));
    if (!file.open(QIODevice::WriteOnly)) {
        error = korvel::saveFailedMessage(pdfPath) + "\nPowód: " + fileFault(file, pdfPath) + ".";
        return false;
    }
    int pages = 0;
    {
        // The writer has a block of its own so that it is destroyed, and done with the file,
        // before the commit or cancel that follows.
        QPdfWriter writer(&file);
        writer.setResolution(kPdfResolution);
        writer.setCreator(QStringLiteral("KORVEL Serwis"));
        writer.setTitle(QStringLiteral("Protokół serwisowy"));
        pages = PaintProtocol(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())),
                              q(baseFolder), writer);
    }
    if (pages == 0) {
        file.cancelWriting();
        error = "Nie udało się utworzyć dokumentu PDF.";
        return false;
    }
    // A write that failed during painting shows up here, since QSaveFile refuses to commit after
    // one.
    if (!file.commit()) {
        error = korvel::saveFailedMessage(pdfPath) + "\nPowód: " + fileFault(file, pdfPath) + ".";
        return false;
    }
    return true;
}

} // namespace korvel::protocol
