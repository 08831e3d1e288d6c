#pragma once
// TBazaForm: created hidden at program start with its caption and design size;
// its controls and handlers arrive with its own window work.

#include <QWidget>

class TBazaForm : public QWidget {
    Q_OBJECT
public:
    explicit TBazaForm(QWidget* parent = nullptr);
};
