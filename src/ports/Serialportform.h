#pragma once
// TSerialPortsForm: created hidden at program start with its caption and design size;
// its controls and handlers arrive with its own window work.

#include <QWidget>

class TSerialPortsForm : public QWidget {
    Q_OBJECT
public:
    explicit TSerialPortsForm(QWidget* parent = nullptr);
};
