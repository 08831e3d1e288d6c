#pragma once
// TEdytorForm: the command editor. The technician edits printer commands one
// per line ("[xHH]" for bytes outside 0x20..0x7E), moves them between .sek
// text files and .bin frame files, and transmits them to the printer. The
// logic is korvel::CommandEditor; the window holds the controls, the menu
// and the bounds. A status line under the editor tells what the last file
// read or written holds.

#include "sequences/CommandEditor.h"
#include "sequences/EditorWidgets.h"
#include "shell/SecondaryForm.h"

class QLabel;

class TEdytorForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TEdytorForm(QWidget* parent = nullptr);

    korvel::CommandEditor& Logic();

protected:
    void FormShow() override;
    void FormResize() override;

private slots:
    void Odczytsekwencji1Click();
    void Dopiszsekwencj1Click();
    void Zapiszsekwencj1Click();
    void Odczytbinarny1Click();
    void Dopiszplikbinarny1Click();
    void Zapiszbokubinarny1Click();
    void ZamknijEdytor1Click();
    void Kasujokno1Click();
    void TransmitujClick();

private:
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    korvel::EditorArea* m_editor = nullptr;
    QLabel* m_info = nullptr;
    korvel::WidgetFields m_fields{this};
    korvel::CommandEditor m_logic{m_fields};
};
