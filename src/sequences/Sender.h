#pragma once
// TSenderForm: created hidden at program start with its caption and design size;
// its controls and handlers arrive with its own window work.

#include <QWidget>

class TSenderForm : public QWidget {
    Q_OBJECT
public:
    explicit TSenderForm(QWidget* parent = nullptr);
};
