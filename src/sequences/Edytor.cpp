#include "sequences/Edytor.h"

#include <QLabel>
#include <QStatusBar>

#include "shell/ElidedLabel.h"
#include "shell/Screenbiblio.h"

#include <algorithm>

namespace {

constexpr int kClientWidth = 346;
constexpr int kClientHeight = 281;
constexpr int kPathTop = 8;
constexpr int kLineHeight = 16;
constexpr int kHintLeft = 7;
constexpr int kHintTop = 25;
constexpr int kEditorTop = 48;

} // namespace

TEdytorForm::TEdytorForm(QWidget* parent)
    : SecondaryForm(parent, "EdytorForm", QString::fromUtf8(korvel::CommandEditor::kCaption),
                    QSize(kClientWidth, kClientHeight), TitleButtons::MinMax,
                    BoundFields{&ConfigType::EditTop, &ConfigType::EditLeft, &ConfigType::EditWidth,
                                &ConfigType::EditHeight, &ConfigType::EditShowing})
{
    // Texts wider than the window show their start (the hint) or both ends
    // (the path) instead of being cut at the edge.
    m_label1 = new korvel::ElidedLabel(QStringLiteral("[xHH] - zamieniany jest na wartość."), client(),
                                       Qt::ElideRight);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->move(kHintLeft, kHintTop);
    m_label2 = new korvel::ElidedLabel(client(), Qt::ElideMiddle);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setGeometry(8, kPathTop, 330, kLineHeight);
    m_editor = new korvel::EditorArea(client());
    m_editor->setObjectName(QStringLiteral("EEkran"));
    m_editor->setGeometry(6, kEditorTop, 333, 226);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("Info"));
    statusBar()->addWidget(m_info, 1);

    QMenu* plik = menuBar()->addMenu(QStringLiteral("&Plik"));
    plik->setObjectName(QStringLiteral("Plik1"));
    using korvel::MenuItem;
    MenuItem(plik, this, "Odczytsekwencji1", "Odczyt &sekwencji", &TEdytorForm::Odczytsekwencji1Click);
    MenuItem(plik, this, "Dopiszsekwencj1", "D&opisz sekwencję", &TEdytorForm::Dopiszsekwencj1Click);
    MenuItem(plik, this, "Zapiszsekwencj1", "&Zapisz sekwencję", &TEdytorForm::Zapiszsekwencj1Click);
    MenuItem(plik, this, "Odczytbinarny1", "Odczyt plik &binarny", &TEdytorForm::Odczytbinarny1Click);
    MenuItem(plik, this, "Dopiszplikbinarny1", "Dopisz plik binar&ny", &TEdytorForm::Dopiszplikbinarny1Click);
    MenuItem(plik, this, "Zapiszbokubinarny1", "Zapisz plik bina&rny", &TEdytorForm::Zapiszbokubinarny1Click);
    MenuItem(plik, this, "ZamknijEdytor1", "&Zamknij Edytor", &TEdytorForm::ZamknijEdytor1Click);
    MenuItem(menuBar(), this, "Kasujokno1", "&Kasuj okno", &TEdytorForm::Kasujokno1Click);
    MenuItem(menuBar(), this, "Transmituj", "&Transmituj", &TEdytorForm::TransmitujClick);

    // The design size is that of the client area, below the menu; the
    // status line with the file information comes below it.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
}

korvel::CommandEditor& TEdytorForm::Logic()
{
    m_logic.Attach(Printer(), Dialogs());
    return m_logic;
}

void TEdytorForm::FormShow()
{
    m_editor->clear();
    korvel::ApplyFont(m_label1, korvel::InfoFont());
    korvel::ApplyFont(m_label2, korvel::InfoFont());
    korvel::ApplyFont(m_editor, korvel::WindowFont());
    // A larger information font makes the two lines taller: each starts
    // below the one above, and the editor below both.
    m_label2->resize(m_label2->width(), std::max(kLineHeight, m_label2->fontMetrics().height()));
    m_label1->adjustSize();
    m_label1->move(kHintLeft, std::max(kHintTop, kPathTop + m_label2->height() + 1));
    m_editor->move(m_editor->x(), std::max(kEditorTop, m_label1->y() + m_label1->height() + 1));
    FormResize();
    Logic().FormShow();
}

void TEdytorForm::FormResize()
{
    if (!m_editor)
        return;
    korvel::StretchToMargin(m_editor, this);
    korvel::StretchWidthToMargin(m_label2, this);
    m_label1->resize(std::min(m_label1->sizeHint().width(),
                              std::max(1, client()->width() - m_label1->x() - korvel::LayoutMargin())),
                     m_label1->height());
}

void TEdytorForm::Odczytsekwencji1Click()
{
    Logic().Odczytsekwencji1Click();
}

void TEdytorForm::Dopiszsekwencj1Click()
{
    Logic().Dopiszsekwencj1Click();
}

void TEdytorForm::Zapiszsekwencj1Click()
{
    Logic().Zapiszsekwencj1Click();
}

void TEdytorForm::Odczytbinarny1Click()
{
    Logic().Odczytbinarny1Click();
}

void TEdytorForm::Dopiszplikbinarny1Click()
{
    Logic().Dopiszplikbinarny1Click();
}

void TEdytorForm::Zapiszbokubinarny1Click()
{
    Logic().Zapiszbokubinarny1Click();
}

void TEdytorForm::ZamknijEdytor1Click()
{
    Config().EditShowing = false;
    close();
}

void TEdytorForm::Kasujokno1Click()
{
    Logic().Kasujokno1Click();
}

void TEdytorForm::TransmitujClick()
{
    Logic().TransmitujClick();
}
