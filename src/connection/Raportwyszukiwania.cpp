/*
 * Shows the stored last search as read-only text. reportText builds the whole text anew from a
 * copy of the record, and OdswiezClick puts it in the view. FormShow and a ShowReport on an open
 * window both go through OdswiezClick. A search that ends while the window is open therefore
 * appears only after one of these or the refresh command.
 */
#include "connection/Raportwyszukiwania.h"

#include <QAction>
#include <QFont>
#include <QMenuBar>
#include <QPlainTextEdit>

#include "connection/SearchReport.h"
#include "shell/Screenbiblio.h"

namespace {

constexpr int kReportFontPixels = 13;
const char* const kReportFace = "Courier New";

QString reportText()
{
    const korvel::SearchRecord last = korvel::LastSearch();
    // Before a search is stored the result is only its default 0, so the text says so instead of
    // judging it.
    if (!last.done)
        return QStringLiteral("Nie szukano jeszcze drukarki. Raport pojawi się po wyszukiwaniu "
                              "(przycisk \u201eSzukaj\u201d albo \u201eCzytaj\u201d).");
    QString text = QStringLiteral("Wynik wyszukiwania: %1 (%2)\n\n")
                       .arg(last.result)
                       .arg(QString::fromUtf8(korvel::ProbeResultText(last.result)));
    for (const std::string& line : korvel::SearchReportLines(last.attempts))
        text += QString::fromStdString(line) + QLatin1Char('\n');
    return text;
}

} // namespace

TRaportWyszukiwaniaForm::TRaportWyszukiwaniaForm(QWidget* parent)
    : SecondaryForm(parent, "RaportWyszukiwaniaForm", QStringLiteral("Raport wyszukiwania"), QSize(760, 420),
                    TitleButtons::MinMax)
{
    m_raport = new QPlainTextEdit(client());
    m_raport->setObjectName(QStringLiteral("Raport"));
    m_raport->setReadOnly(true);
    m_raport->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QString::fromLatin1(kReportFace));
    font.setPixelSize(kReportFontPixels);
    font.setStyleHint(QFont::TypeWriter);
    m_raport->setFont(font);
    // A first size only; FormResize hands the view to StretchToMargin for the real one.
    m_raport->setGeometry(korvel::LayoutMargin(), korvel::LayoutMargin(), 100, 100);

    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    const auto item = [&](const char* name, const QString& caption, void (TRaportWyszukiwaniaForm::*slot)()) {
        QAction* a = bar->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
    };
    item("Zakoncz", QStringLiteral("&Zakończ"), &TRaportWyszukiwaniaForm::ZakonczClick);
    item("Odswiez", QStringLiteral("&Odśwież"), &TRaportWyszukiwaniaForm::OdswiezClick);
}

void TRaportWyszukiwaniaForm::ShowReport()
{
    // show() on a window already visible would change nothing, so this path refreshes the text and
    // brings the window forward itself.
    if (isVisible()) {
        OdswiezClick();
        raise();
        activateWindow();
        return;
    }
    show();
}

void TRaportWyszukiwaniaForm::FormShow()
{
    // The window font's colour and size; the face stays fixed-width so the
    // bytes and times line up.
    const korvel::ScreenFont& window = korvel::WindowFont();
    QFont font = m_raport->font();
    // Qt gives -1 here for a font sized in pixels; the 13-pixel size set in the constructor then
    // stays.
    if (window.font.pointSizeF() > 0)
        font.setPointSizeF(window.font.pointSizeF());
    m_raport->setFont(font);
    korvel::ApplyTextColor(m_raport, window.color);
    OdswiezClick();
    FormResize();
}

void TRaportWyszukiwaniaForm::FormResize()
{
    // The view is null until the constructor body makes it, so a resize before that is passed
    // over.
    if (m_raport != nullptr)
        korvel::StretchToMargin(m_raport, client());
}

void TRaportWyszukiwaniaForm::OdswiezClick()
{
    m_raport->setPlainText(reportText());
}

void TRaportWyszukiwaniaForm::ZakonczClick()
{
    close();
}
