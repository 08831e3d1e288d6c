/*
 * Lays out the command editor window and forwards its editing, file and transmit commands to
 * m_logic, which works on the controls through m_fields. Those handlers go through Logic(), which
 * attaches the current printer and dialogs before the command runs. Closing from the menu is
 * handled in the window itself, because it changes the configuration and not the text.
 */
#include "sequences/Edytor.h"

#include <QLabel>
#include <QStatusBar>

#include "shell/Screenbiblio.h"

TEdytorForm::TEdytorForm(QWidget* parent)
    : SecondaryForm(parent, "EdytorForm", QString::fromUtf8(korvel::CommandEditor::kCaption), QSize(346, 281),
                    TitleButtons::MinMax,
                    BoundFields{&ConfigType::EditTop, &ConfigType::EditLeft, &ConfigType::EditWidth,
                                &ConfigType::EditHeight, &ConfigType::EditShowing})
{
    m_label1 = new QLabel(QStringLiteral("[xHH] - zamieniany jest na wartość."), client());
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->move(7, 25);
    m_label2 = new QLabel(client());
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setGeometry(8, 8, 330, 16);
    m_editor = new korvel::EditorArea(client());
    // EditorLogic reads and writes the text under this name. If it were changed only here, reads
    // would come back empty and writes would be dropped.
    m_editor->setObjectName(QStringLiteral("EEkran"));
    m_editor->setGeometry(6, 48, 333, 226);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("Info"));
    // The status bar lies outside client(), but m_fields searches from the form itself, so this
    // label can still be found by name.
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
    // Added to the menu bar directly, so this and the next item run at one click without opening a
    // menu.
    MenuItem(menuBar(), this, "Kasujokno1", "&Kasuj okno", &TEdytorForm::Kasujokno1Click);
    MenuItem(menuBar(), this, "Transmituj", "&Transmituj", &TEdytorForm::TransmitujClick);
}

// Attaching on every call makes the logic use what Printer() and Dialogs() return now, not
// pointers kept from an earlier command. EditorLogic starts with both null, and its say() shows
// nothing without dialogs.
korvel::CommandEditor& TEdytorForm::Logic()
{
    m_logic.Attach(Printer(), Dialogs());
    return m_logic;
}

void TEdytorForm::FormShow()
{
    // Cleared before Logic().FormShow(), so that any text the logic puts in while showing is kept.
    m_editor->clear();
    korvel::ApplyFont(m_label1, korvel::InfoFont());
    korvel::ApplyFont(m_label2, korvel::InfoFont());
    korvel::ApplyFont(m_editor, korvel::WindowFont());
    // Must follow ApplyFont, since the size is computed from the label's current font.
    m_label1->adjustSize();
    Logic().FormShow();
}

void TEdytorForm::FormResize()
{
    // Nothing can be stretched until the constructor has created the editor.
    if (!m_editor)
        return;
    korvel::StretchToMargin(m_editor, this);
    korvel::StretchWidthToMargin(m_label2, this);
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
    // Set before close(), so code that runs during closing already sees the new value. The base
    // class was given this same field among the BoundFields.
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
