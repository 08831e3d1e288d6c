#pragma once
// TPodmiotyForm: created hidden at program start with its caption and design size;
// its controls and handlers arrive with its own window work.

#include "app/SecondaryForm.h"

class TPodmiotyForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TPodmiotyForm(QWidget* parent = nullptr);
};
