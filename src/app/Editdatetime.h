#pragma once
// TEditDateTimeForm: the non-modal date or date-and-time dialog. Created
// hidden at program start; a caller sets the prompt, DateOnly and OnAccept,
// then shows it. Its calendar and spin buttons arrive with the clock work.

#include "app/SecondaryForm.h"
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TEditDateTimeForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TEditDateTimeForm(QWidget* parent = nullptr);

    // true edits a date, false a date and time.
    bool DateOnly = false;
    // Receives the text of Edit1 (CP1250); true closes the dialog.
    std::function<bool(const std::string&)> OnAccept;

private:
    QLabel* m_prompt = nullptr;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};
