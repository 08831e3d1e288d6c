#pragma once
// THistoriaForm: the service history window ("Historia", menu "&Okna").
// Devices on the left; the selected device's operations below them; for the
// selected operation its readouts before and after side by side, and the
// frames it exchanged. The device list is a model over the rows read, so
// ten thousand devices cost one query and no widget per cell. "Eksport do CSV..." writes the device's
// history, and the "Zapisuj historię" box switches recording on and off (kept in the history database
// itself). "Synchronizuj" exchanges the records with the team's server (the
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
    bool Synchronizing() const { return m_sync.joinable(); }

public slots:
    void EksportClick();
    void ZapisujClick();
    void ZamknijClick();
    void SynchronizujClick();
    void PrzerwijSynchronizacjeClick();

protected:
    void FormShow() override;
    void FormResize() override;

private:
    korvel::history::HistoryStore& store();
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
