#pragma once
// TEdytorForm: created hidden at program start with its caption and design size;
// its controls and handlers arrive with its own window work.

#include "app/SecondaryForm.h"

class TEdytorForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TEdytorForm(QWidget* parent = nullptr);
};
