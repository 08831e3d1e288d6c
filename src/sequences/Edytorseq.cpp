/*
 * Lays out the sequence source editor and forwards its commands to m_logic, lending it the
 * printer, the dialogs and the compiler message window on each call to Logic(). The link to the
 * message window runs both ways: the logic receives it as its message list, and a message
 * double-clicked there comes back through ShowMessageLine, which moves the cursor to the source
 * line. SetCompileList makes that link and can replace or remove it.
 */
#include "sequences/Edytorseq.h"

#include "sequences/Compilelist.h"
#include "shell/Screenbiblio.h"

TEdytorSeqForm::TEdytorSeqForm(QWidget* parent)
    : SecondaryForm(parent, "EdytorSeqForm", QString::fromUtf8(korvel::SourceEditor::kCaption),
                    QSize(346, 227), TitleButtons::MinMax,
                    BoundFields{&ConfigType::EditSeqTop, &ConfigType::EditSeqLeft, &ConfigType::EditSeqWidth,
                                &ConfigType::EditSeqHeight, &ConfigType::EditSeqShowing})
{
    m_label1 = new korvel::ClickLabel(client());
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setGeometry(3, 7, 336, 16);
    m_label1->setCursor(Qt::PointingHandCursor);
    m_label1->setToolTip(QStringLiteral("Kliknij, aby zapisać źródło do tego pliku."));
    connect(m_label1, &korvel::ClickLabel::clicked, this, &TEdytorSeqForm::Label1Click);
    // True asks for the number margin. It counts from 0, the same index GoToLine takes.
    m_editor = new korvel::EditorArea(client(), true);
    // The logic finds the text by this name, so it has to match kEditorField in EditorLogic.
    m_editor->setObjectName(QStringLiteral("EEkran"));
    m_editor->setGeometry(3, 24, 336, 201);

    QMenu* plik = menuBar()->addMenu(QStringLiteral("&Plik"));
    plik->setObjectName(QStringLiteral("Plik1"));
    using korvel::MenuItem;
    MenuItem(plik, this, "Odczytsekwencji1", "&Odczyt sekwencji", &TEdytorSeqForm::Odczytsekwencji1Click);
    MenuItem(plik, this, "Zapiszsekwencj1", "Zapisz &sekwencję", &TEdytorSeqForm::Zapiszsekwencj1Click);
    MenuItem(plik, this, "Zapiszbokubinarny1", "Zapisz plik &binarny",
             &TEdytorSeqForm::Zapiszbokubinarny1Click);
    MenuItem(plik, this, "ZamknijEdytor1", "&Zamknij Edytor", &TEdytorSeqForm::ZamknijEdytor1Click);
    MenuItem(menuBar(), this, "Kasujokno1", "&Kasuj okno", &TEdytorSeqForm::Kasujokno1Click);
    MenuItem(menuBar(), this, "Transmituj", "&Transmituj", &TEdytorSeqForm::TransmitujClick);
    MenuItem(menuBar(), this, "Sprawdzenie", "&Sprawdź", &TEdytorSeqForm::SprawdzenieClick);
    MenuItem(menuBar(), this, "Opis1", "&Opis", &TEdytorSeqForm::Opis1Click);
}

void TEdytorSeqForm::SetCompileList(TCompileListForm* list)
{
    // Drops every connection from the previous list to this form. Without this, a replaced list
    // could still move the cursor, and setting the same list twice would run ShowMessageLine twice
    // per double click. A null list just leaves the form unconnected.
    if (m_list)
        disconnect(m_list.data(), nullptr, this, nullptr);
    m_list = list;
    if (m_list)
        connect(m_list.data(), &TCompileListForm::messageChosen, this, &TEdytorSeqForm::ShowMessageLine);
}

korvel::SourceEditor& TEdytorSeqForm::Logic()
{
    // The list is passed along each time, so a change made by SetCompileList reaches the logic
    // with the next command. It may be null.
    m_logic.Attach(Printer(), Dialogs(), m_list.data());
    return m_logic;
}

void TEdytorSeqForm::ShowMessageLine(const QString& message)
{
    // The block count goes in with the message. A negative result ends the call before show(), so
    // a double click on such a message neither opens nor raises this window.
    const int line = korvel::MessageSourceLine(message.toStdString(), m_editor->blockCount());
    if (line < 0)
        return;
    show();
    raise();
    activateWindow();
    // Comes after the window is shown and raised, because it also centres the cursor and takes the
    // keyboard focus.
    m_editor->GoToLine(line);
}

void TEdytorSeqForm::FormShow()
{
    // Emptied first, so that text the logic may load in its own FormShow is not wiped.
    m_editor->clear();
    korvel::ApplyFont(m_editor, korvel::WindowFont());
    korvel::ApplyFont(m_label1, korvel::InfoFont());
    Logic().FormShow();
}

void TEdytorSeqForm::FormResize()
{
    if (!m_editor)
        return;
    korvel::StretchToMargin(m_editor, this);
    korvel::StretchWidthToMargin(m_label1, this);
}

// The logic is told about closing as well as showing, and Logic() attaches the current message
// list before that call too.
void TEdytorSeqForm::FormClose()
{
    Logic().FormClose();
}

void TEdytorSeqForm::Odczytsekwencji1Click()
{
    Logic().Odczytsekwencji1Click();
}

void TEdytorSeqForm::Zapiszsekwencj1Click()
{
    Logic().Zapiszsekwencj1Click();
}

void TEdytorSeqForm::Zapiszbokubinarny1Click()
{
    Logic().Zapiszbokubinarny1Click();
}

void TEdytorSeqForm::ZamknijEdytor1Click()
{
    // Cleared ahead of close(), so whatever closing triggers, FormClose included, finds the flag
    // already false.
    Config().EditSeqShowing = false;
    close();
}

void TEdytorSeqForm::Kasujokno1Click()
{
    Logic().Kasujokno1Click();
}

void TEdytorSeqForm::TransmitujClick()
{
    Logic().TransmitujClick();
}

void TEdytorSeqForm::SprawdzenieClick()
{
    Logic().SprawdzenieClick();
}

void TEdytorSeqForm::Opis1Click()
{
    Logic().Opis1Click();
}

// Reached by clicking the label above the editor, not from a menu. ClickLabel reports only a
// left-button release inside its area.
void TEdytorSeqForm::Label1Click()
{
    Logic().Label1Click();
}
