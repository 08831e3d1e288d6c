#pragma once
// TEdytorSeqForm: created hidden at program start with its caption and design size;
// its controls and handlers arrive with its own window work.

#include "app/SecondaryForm.h"

class TEdytorSeqForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TEdytorSeqForm(QWidget* parent = nullptr);
};
