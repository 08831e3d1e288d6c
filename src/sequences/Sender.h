#pragma once
// TSenderForm: created hidden at program start with its caption and design size;
// its controls and handlers arrive with its own window work.

#include "app/SecondaryForm.h"

class TSenderForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TSenderForm(QWidget* parent = nullptr);
};
