#pragma once
// THistoriaForm: the service history window ("Historia", menu "&Okna").
// Devices on the left; the selected device's operations below them; for the
// selected operation its readouts before and after side by side, and the
// frames it exchanged. The device list is a model over the rows read, so
// ten thousand devices cost one query and no widget per cell. "Eksport do CSV..." writes the device's
// history, and the "Zapisuj historię" box switches recording on and off (kept in the history database
// itself). "Drukuj protokół" makes the printable service protocol of the
// selected operation or of its visit (the latest visit when none is
// selected): saved as PDF or printed; "Dane serwisu..." keeps the company's
// name, address and the technician for it (protokol.kvl).
// "Synchronizuj" exchanges the records with the team's server (the
// "Serwer" field) in a thread of its own, with a progress bar and "Przerwij":
// the window and the service work stay usable meanwhile. Each operation shows
// the installation that recorded it and whether the server has it; devices
// with records of other installations are marked.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "history/HistoryStore.h"
#include "shell/SecondaryForm.h"

class QCheckBox;
class QDialog;
class QPrinter;
class QPushButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QPlainTextEdit;
class QTableView;
class QTableWidget;
class HistoryDeviceModel;

class THistoriaForm : public SecondaryForm {
    Q_OBJECT
public:
    explicit THistoriaForm(QWidget* parent = nullptr);
    ~THistoriaForm() override;

    // The database the window shows; default: history.sqlite of the settings folder.
    void SetHistoryPath(const std::string& path) { m_path = path; }
    // Reads the devices again (also done at every show).
    void Reload();
    // Shows the operations of the device in that row of the device list.
    void SelectDevice(int row);
    void SelectOperation(int row);

    QTableView* Devices() const { return m_devices; }
    int DeviceCount() const;
    QTableWidget* OperationsTable() const { return m_operations; }
    QTableWidget* States() const { return m_states; }
    QPlainTextEdit* Exchange() const { return m_exchange; }
    QPushButton* ProtocolButton() const { return m_protocol; }
    // Paints the protocol of the selected operation (or its visit) on a
    // printer the print dialog has set up; false after telling why.
    bool PrintProtocolTo(bool operation, QPrinter& printer);
    // The "Dane serwisu" dialog once it was opened (nullptr before).
    QDialog* ServiceDataDialog() const { return m_serviceData; }
    bool Synchronizing() const { return m_sync.joinable(); }

public slots:
    void EksportClick();
    void ZapisujClick();
    void ZamknijClick();
    void ProtokolWizytyClick();
    void ProtokolOperacjiClick();
    void DrukujWizyteClick();
    void DrukujOperacjeClick();
    void DaneSerwisuClick();
    void SynchronizujClick();
    void PrzerwijSynchronizacjeClick();

protected:
    void FormShow() override;
    void FormResize() override;

private:
    korvel::history::HistoryStore& store();
    // The filled protocol of the selected operation or its visit; false after telling why.
    bool protocolHtml(bool operation, std::string& html, std::string& baseFolder);
    void saveProtocol(bool operation);
    void printProtocol(bool operation);
    void syncProgress(int step, std::size_t pushed, std::size_t pulled);
    void syncDone(bool ok, bool cancelled, std::size_t pushed, std::size_t pulled, const std::string& error);

    std::string m_path;
    std::unique_ptr<korvel::history::HistoryStore> m_store;
    std::vector<korvel::history::OperationRow> m_shown;
    std::string m_device;
    QTableView* m_devices = nullptr;
    HistoryDeviceModel* m_deviceModel = nullptr;
    QTableWidget* m_operations = nullptr;
    QTableWidget* m_states = nullptr;
    QPlainTextEdit* m_exchange = nullptr;
    QCheckBox* m_enabled = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_protocol = nullptr;
    QDialog* m_serviceData = nullptr;
    QLabel* m_serverLabel = nullptr;
    QLineEdit* m_server = nullptr;
    QLabel* m_installationLabel = nullptr;
    QLineEdit* m_installation = nullptr;
    QPushButton* m_synchronize = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancelSync = nullptr;
    std::thread m_sync;
    std::atomic<bool> m_cancel{false};
    bool m_askedAboutDamage = false;
};
