#pragma once
// TCompileListForm: created hidden at program start with its caption and design size;
// its controls and handlers arrive with its own window work.

#include "app/SecondaryForm.h"

class QPlainTextEdit;

class TCompileListForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TCompileListForm(QWidget* parent = nullptr);

private:
    QPlainTextEdit* m_screen = nullptr;
};
