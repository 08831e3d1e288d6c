#pragma once
// TKorvelForm: the main window. It owns the main printer object, lets the
// user choose the three fonts (held by shell/Screenbiblio.h for every
// window), shows what the printer readout fills in and what the service
// operations read, and carries the menu that leads everywhere else.
// It loads the settings when constructed and writes them when it closes.
//
// The window is the Form of the readout (controls found by objectName) and
// the ConnectionState that ConnectPrinter reads and updates. Its status line
// shows what the tool is busy with (a search, an exchange) while it lasts.
//
// Its files: Korvelmain.cpp (construction, show, close, timer, port
// selection, fonts, window commands and the handlers), KorvelmainControls.cpp
// (building the controls and the menu, and ArrangeControls),
// KorvelmainService.cpp and KorvelmainEntities.cpp (one-line adapters of the
// service procedures and of the entity commands). The registry of all
// windows is app/ApplicationWindows.h.

#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationWindows.h"
#include "connection/Fiscalbiblio.h"
#include "link/Drukarka.h"
#include "link/Loging.h"
#include "platform/Dialogs.h"
#include "platform/Form.h"
#include "platform/QtBusy.h"
#include "shell/Screenbiblio.h"
#include "shell/WidgetForm.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimer;

class TKorvelForm : public QMainWindow, public korvel::Form, public ConnectionState {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Program serwisowy drukarek.";
    // Design size of the window's client area, menu bar included.
    static constexpr int kDesignWidth = 800;
    static constexpr int kDesignHeight = 484;

    explicit TKorvelForm(korvel::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TKorvelForm() override;
    TKorvelForm(const TKorvelForm&) = delete;
    TKorvelForm& operator=(const TKorvelForm&) = delete;

    // The secondary windows the menus and FormShow reach (may be null in tests).
    void AttachWindows(ApplicationWindows* windows) { m_windows = windows; }

    // ConnectionState.
    std::string& PortName() override { return m_portName; }
    int& Speed() override { return m_speed; }
    bool& FiscalFlag() override { return m_fiscalFlag; }
    char& PrinterGeneration() override { return m_printerGeneration; }
    DrukarkaClass& Printer() override { return m_printer; }
    korvel::Form& Fields() override { return *this; }
    korvel::Dialogs& Dialogs() override { return m_dialogs; }
    std::string Caption() override { return kCaption; }
    void ApplyFiscalFlag() override { ApplyFiscalFlag(m_fiscalFlag); }
    void ConnectLog() override;

    // Form: controls by objectName; check boxes read and take "1" or "0".
    bool hasField(const std::string& name) const override { return m_fields.hasField(name); }
    std::string fieldText(const std::string& name) const override { return m_fields.fieldText(name); }
    bool setFieldText(const std::string& name, const std::string& text) override
    {
        return m_fields.setFieldText(name, text);
    }

    // Applies fonts and colours and places the controls from the font metrics;
    // without keepContents it also empties type, NIP, answer and header lines.
    void ArrangeControls(bool keepContents);
    // The fiscalization controls are visible exactly when fiscal is false.
    void ApplyFiscalFlag(bool fiscal);
    // Bytes the header lines take in the printer, as the timer counts them.
    int HeaderByteCount() const;
    // The entity file named by Label15 (a path of 3 characters or fewer names
    // none): read into the entity fields, or written from them (".pod" added
    // when missing). PodPath and PodFile follow the path. SaveEntityFile is
    // false when nothing was written.
    void LoadEntityFile();
    bool SaveEntityFile();

    bool RunsUnderWine() const { return m_runsUnderWine; }
    void SetRunsUnderWine(bool on) { m_runsUnderWine = on; }
    bool PortSearchActive() const { return m_portSearchActive; }
    int LayoutMargin() const { return korvel::LayoutMargin(); }
    korvel::ScreenFont& InfoFont() const { return korvel::InfoFont(); }
    korvel::ScreenFont& EditFont() const { return korvel::EditFont(); }
    korvel::ScreenFont& WindowFont() const { return korvel::WindowFont(); }
    std::string PeriodFrom;
    std::string PeriodTo;

    // The status line: what the tool is busy with, empty when idle.
    QString StatusLine() const;

    // True once the work of the first show (port search, connection, bounds,
    // entity file, secondary windows) has finished.
    bool StartupDone() const { return m_startupDone; }

    // The font and colour dialogs; tests replace them. False: cancelled.
    // The font dialog gets the font as the system resolves it.
    std::function<bool(QFont& font)> ChooseFont;
    std::function<bool(QColor& color)> ChooseColor;

signals:
    // The main window has closed: the program ends.
    void closed();

public slots:
    // Port and connection.
    void SeekComClick();
    void ComboComChange();
    void BaudChange();
    void Button1Click();
    void Button2Click();
    void Timer1Timer();
    // "&Plik".
    void Otwrzpodmiot1Click();
    void Zapiszpodmiot1Click();
    void ClearPodClick();
    void Koniec1Click();
    void Label15Click();
    // "&Serwis" and "Raporty"; the service procedures fill these.
    void Paragonza1gr1Click();
    void Programuj1Click();
    void Odczytaj1Click();
    void PenyStatus1Click();
    void ENQ1Click();
    void DLE1Click();
    void BEL1Click();
    void DObowy1Click();
    void Okresowy1Click();
    void WHeaderClick();
    void WVATClick();
    void WDateClick();
    void FiskalizacjaClick();
    // Window commands.
    void Kontrola1Click();
    void SerialPorts1Click();
    void RaportWyszukiwania1Click();
    void Monitor2Click();
    void Historia1Click();
    void Podmioty1Click();
    void Edytor1Click();
    void EdytorsegClick();
    void Wysyanieplikw1Click();
    void Slownik1Click();
    void Oprogramie1Click();
    // "&Fonty".
    void Ustawienia1Click();
    void Color1Click();
    void Ustawienia3Click();
    void Color3Click();
    void Ustawienia2Click();
    void Color2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class FontSlot { Info = 0, Edit = 1, Window = 2 };

    void buildControls();
    void buildMenu();
    void buildStatusLine();
    void FormShow();
    void FormShowConnect();
    void FormCloseQuery();
    void FormClose();
    void storeBoundsAndSave();
    void chooseFont(FontSlot which);
    void chooseColor(FontSlot which);
    void storeFontSetting(FontSlot which);
    void applyFontDefaults();
    void showWindow(QWidget* window);
    void refuseSpeed(const QString& text);

    QWidget* control(const char* name) const;
    QLineEdit* edit(const QString& name) const;
    QLabel* label(const QString& name) const;
    QCheckBox* check(const QString& name) const;
    QPushButton* button(const char* name) const;

    korvel::Dialogs& m_dialogs;
    ApplicationWindows* m_windows = nullptr;

    std::string m_portName;
    int m_speed = 9600;
    bool m_fiscalFlag = false;
    char m_printerGeneration = '0';
    bool m_portSearchActive = false;
    bool m_runsUnderWine = false;
    bool m_shown = false;
    bool m_closed = false;
    bool m_startupDone = false;
    DrukarkaClass m_printer;

    // Log sinks that put the exchange into the monitor and the Answer field.
    std::unique_ptr<LogSink> m_monitorSink;
    std::unique_ptr<LogSink> m_answerSink;

    QWidget* m_client = nullptr;
    QComboBox* m_comboCom = nullptr;
    QComboBox* m_baud = nullptr;
    QTimer* m_timer = nullptr;
    QStatusBar* m_statusBar = nullptr;
    // The controls by name, for the Form interface.
    korvel::WidgetForm m_fields;
    // Busy cursor and status line while a search or an exchange runs.
    std::unique_ptr<korvel::QtBusyIndicator> m_busy;
};
