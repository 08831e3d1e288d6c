#pragma once
// TListingForm: created hidden at program start with its caption and design size;
// its controls and handlers arrive with its own window work.

#include "app/SecondaryForm.h"

class QPlainTextEdit;

class TListingForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TListingForm(QWidget* parent = nullptr);
    QPlainTextEdit* EEkran() const { return m_screen; }

private:
    QPlainTextEdit* m_screen = nullptr;
};
