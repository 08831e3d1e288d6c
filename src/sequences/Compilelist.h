#pragma once
// TCompileListForm: the compiler messages window. It shows the numbered
// messages of a check, or the language description, in its memo Ekran; a
// double click on a message that names a source line reports that line.

#include "sequences/SourceEditor.h"
#include "shell/SecondaryForm.h"

class QPlainTextEdit;

class TCompileListForm : public SecondaryForm, public korvel::MessageList {
    Q_OBJECT
public:
    explicit TCompileListForm(QWidget* parent = nullptr);

    QPlainTextEdit* Ekran() const { return m_screen; }

    // MessageList.
    bool IsShowing() const override { return isVisible(); }
    void ShowList() override;
    void ClearList() override;
    void AppendLines(const std::vector<std::string>& lines) override;
    void CloseList() override { close(); }

signals:
    // A message was double-clicked: its text.
    void messageChosen(const QString& message);

protected:
    void FormShow() override;
    void FormResize() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* m_screen = nullptr;
};
