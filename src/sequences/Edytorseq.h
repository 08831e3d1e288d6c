#pragma once
// TEdytorSeqForm: the sequence source editor. The technician writes a
// sequence source, checks it (numbered messages in TCompileListForm), stores
// it, compiles it into a .bin file and transmits the compiled bytes. The
// logic is korvel::SourceEditor; the window holds the controls, the menu and
// the bounds. The editor numbers its lines as the compiler numbers its
// messages, and a double click on a message puts the cursor on its line.

#include <QPointer>

#include "sequences/EditorWidgets.h"
#include "sequences/SourceEditor.h"
#include "shell/SecondaryForm.h"

class TCompileListForm;

class TEdytorSeqForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TEdytorSeqForm(QWidget* parent = nullptr);

    // The messages window that "Sprawdź" and "Opis" fill (created apart at start).
    void SetCompileList(TCompileListForm* list);
    korvel::SourceEditor& Logic();
    korvel::EditorArea* Editor() const { return m_editor; }

public slots:
    // Puts the cursor on the source line a compiler message names.
    void ShowMessageLine(const QString& message);

protected:
    void FormShow() override;
    void FormResize() override;
    void FormClose() override;

private slots:
    void Odczytsekwencji1Click();
    void Zapiszsekwencj1Click();
    void Zapiszbokubinarny1Click();
    void ZamknijEdytor1Click();
    void Kasujokno1Click();
    void TransmitujClick();
    void SprawdzenieClick();
    void Opis1Click();
    void Label1Click();

private:
    korvel::ClickLabel* m_label1 = nullptr;
    korvel::EditorArea* m_editor = nullptr;
    // The messages window may go first when the program ends.
    QPointer<TCompileListForm> m_list;
    korvel::WidgetFields m_fields{this};
    korvel::SourceEditor m_logic{m_fields};
};
