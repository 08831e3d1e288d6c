/*
 * Shows the serial ports report in a list under a menu bar: two of the three commands fetch a
 * report and list its lines, the third closes the window. The constructor builds the widgets with
 * provisional geometry; FormShow then restyles the list, empties it, puts it at the margin and
 * calls FormResize to stretch it. Both report commands go through report(), which passes their
 * flag to MakePortsReport.
 */
#include "ports/Serialportform.h"

#include <QAction>
#include <QFont>
#include <QListWidget>
#include <QMenuBar>

#include "ports/PortsReport.h"
#include "shell/Screenbiblio.h"

namespace {

constexpr int kListFontPixels = 13;
constexpr int kItemHeight = 16;
const char* const kListFace = "Courier New";

QFont listFont()
{
    QFont font(QString::fromLatin1(kListFace));
    font.setPixelSize(kListFontPixels);
    // The hint makes Qt look for another fixed-width face where Courier New is not installed.
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

} // namespace

TSerialPortsForm::TSerialPortsForm(QWidget* parent)
    : SecondaryForm(parent, "SerialPortsForm", QStringLiteral("Informacje o portach szeregowych"),
                    QSize(635, 321), TitleButtons::MinMax)
{
    m_listBox = new QListWidget(client());
    m_listBox->setObjectName(QStringLiteral("ListBox"));
    m_listBox->setFont(listFont());
    m_listBox->setUniformItemSizes(true);
    m_listBox->setToolTip(QStringLiteral("Główne okno programu z danymi."));
    m_listBox->setGeometry(korvel::LayoutMargin(), korvel::LayoutMargin(), 100, 100);

    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    const auto item = [&](const char* name, const QString& caption, void (TSerialPortsForm::*slot)()) {
        QAction* a = bar->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
    };
    item("Zakoncz", QStringLiteral("&Zakończ"), &TSerialPortsForm::ZakonczClick);
    item("Portyzainstalowane1", QStringLiteral("&Porty zainstalowane"),
         &TSerialPortsForm::Portyzainstalowane1Click);
    item("Wszystkieporty1", QStringLiteral("&Wszystkie porty"), &TSerialPortsForm::Wszystkieporty1Click);
}

void TSerialPortsForm::FormShow()
{
    // Colour, size and style of the edit font; the face stays fixed-width so
    // the report's columns line up.
    const korvel::ScreenFont& edit = korvel::EditFont();
    QFont font = listFont();
    // A QFont keeps its size in points or in pixels and returns -1 for the other unit, so the one
    // that is set is copied. With neither, the 13 pixels of listFont() stay.
    if (edit.font.pointSizeF() > 0)
        font.setPointSizeF(edit.font.pointSizeF());
    else if (edit.font.pixelSize() > 0)
        font.setPixelSize(edit.font.pixelSize());
    font.setBold(edit.font.bold());
    font.setItalic(edit.font.italic());
    font.setUnderline(edit.font.underline());
    font.setStrikeOut(edit.font.strikeOut());
    m_listBox->setFont(font);
    korvel::ApplyTextColor(m_listBox, edit.color);
    m_listBox->clear();
    m_listBox->move(korvel::LayoutMargin(), korvel::LayoutMargin());
    FormResize();
}

void TSerialPortsForm::FormResize()
{
    // A resize that arrives before the list exists has nothing to stretch.
    if (m_listBox == nullptr)
        return;
    korvel::StretchToMargin(m_listBox, this);
}

void TSerialPortsForm::report(bool allClasses)
{
    // Failures of the enumeration are not shown: the list holds what was found.
    const korvel::PortsReport ports = korvel::MakePortsReport(allClasses);
    // The new report is complete before the old entries go, and it replaces them.
    m_listBox->clear();
    for (const std::u16string& line : ports.lines) {
        // The parent argument appends the entry and gives the list ownership of it, so clear()
        // deletes it.
        auto* entry = new QListWidgetItem(QString::fromStdU16String(line), m_listBox);
        entry->setSizeHint(QSize(0, kItemHeight));
    }
}

void TSerialPortsForm::Portyzainstalowane1Click()
{
    report(false);
}

void TSerialPortsForm::Wszystkieporty1Click()
{
    report(true);
}

void TSerialPortsForm::ZakonczClick()
{
    close();
}
