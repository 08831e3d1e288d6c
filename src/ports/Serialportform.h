#pragma once
// TSerialPortsForm: the serial ports report window. Its menu lists the ports
// present now or all installed ports (also adapters that are not plugged in),
// each record as the lines of its report; the report comes from a discovery
// object of its own, so the main window's port list never changes here.
// It keeps no bounds in the settings: every show centres it on the screen.

#include "shell/SecondaryForm.h"

class QAction;
class QListWidget;

class TSerialPortsForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TSerialPortsForm(QWidget* parent = nullptr);

    QListWidget* ListBox() const { return m_listBox; }

public slots:
    void Portyzainstalowane1Click();
    void Wszystkieporty1Click();
    void ZakonczClick();

protected:
    void FormShow() override;
    void FormResize() override;

private:
    void report(bool allClasses);

    QListWidget* m_listBox = nullptr;
};
