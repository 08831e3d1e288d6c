#pragma once
// TErrorForm: the printer error dictionary. The technician types an error
// number and reads its description, recomputed at every typed character.

#include "shell/SecondaryForm.h"

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class TErrorForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TErrorForm(QWidget* parent = nullptr);

    // One character typed into Edit1, before the edit applies it: shows the
    // description of the number read from the edit's text followed by that
    // character (so a backspace still counts the digit it removes).
    void Edit1KeyPress(QChar key);

public slots:
    void Zamknij1Click();

protected:
    void FormShow() override;
    void FormResize() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* m_close = nullptr;
    QLineEdit* m_edit = nullptr;
    QLabel* m_label = nullptr;
    QPlainTextEdit* m_screen = nullptr;
};
