#pragma once
// TLicencjaForm: created hidden at program start with its caption and design size;
// its controls and handlers arrive with its own window work.

#include "app/SecondaryForm.h"

class QLabel;

class TLicencjaForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TLicencjaForm(QWidget* parent = nullptr);

private:
    QLabel* m_name = nullptr;
};
