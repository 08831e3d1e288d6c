#pragma once
// TRaportWyszukiwaniaForm: the "Raport wyszukiwania" window. It shows the
// detection report of the last printer search the main window ran
// (ConnectPrinter keeps it, SearchReport.h): for every port and speed that
// was tried, whether the port opened or why not, the bytes sent and
// received with their times, and the verdict with a hint. It only reads the
// kept report; it never probes a port. Bounds are not kept: every show
// centres it.
//
// The main window reaches it through a menu command that calls ShowReport.

#include "shell/SecondaryForm.h"

class QPlainTextEdit;

class TRaportWyszukiwaniaForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit TRaportWyszukiwaniaForm(QWidget* parent = nullptr);

    // Shows the window with the report of the last search (or raises it,
    // reading the report afresh).
    void ShowReport();
    QPlainTextEdit* Raport() const { return m_raport; }

public slots:
    void ZakonczClick();
    void OdswiezClick();

protected:
    void FormShow() override;
    void FormResize() override;

private:
    QPlainTextEdit* m_raport = nullptr;
};
