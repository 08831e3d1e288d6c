/*
 * Shows the recorded service history of devices and lets the user export, print and synchronize
 * it. Reload fills the device list from the store; choosing a device makes SelectDevice read its
 * operations into m_shown, and choosing one of those makes SelectOperation show its readouts and
 * frames. Export and protocols work from the same m_device and m_shown, so those two must match
 * what the tables display. Synchronization runs in a worker thread with its own stores; it reports
 * by calls queued to the window's thread, and syncDone there joins the thread and reloads. The
 * store is opened on first need through store() and closed at each show, so a changed path takes
 * effect then.
 */
#include "history/Historia.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <algorithm>
#include <iterator>

#include "history/HistoryRecorder.h"
#include "history/HistoryService.h"
#include "history/HistorySync.h"
#include "history/PgHistoryStore.h"
#include "history/Protocol.h"
#include "history/ProtocolRender.h"
#include "platform/AtomicFile.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFolder.h"
#include "shell/Screenbiblio.h"

namespace {

constexpr int kClientWidth = 760;
constexpr int kClientHeight = 520;
constexpr int kGap = 6;

// The std::string is taken as UTF-8, so Polish letters in stored text come out right.
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

QTableWidget* table(QWidget* parent, const char* name, const QStringList& headers)
{
    // The table starts with no rows, so callers must set the row count before they place items.
    // The parent widget owns it and deletes it.
    auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(headers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// The row must already exist in the table. setItem hands each new item to the table, which deletes
// the one it replaces.
void setRow(QTableWidget* t, int row, const QStringList& cells)
{
    for (int c = 0; c < cells.size(); ++c)
        t->setItem(row, c, new QTableWidgetItem(cells[c]));
}

// The Polish name of a recorded operation kind, with its detail.
QString kindName(const std::string& kind, const std::string& detail)
{
    const QString name = q(korvel::history::OperationName(kind));
    return detail.empty() ? name : name + QStringLiteral(" ") + q(detail);
}

// The order is fixed: time, type, firmware, mode, clock, then the rates. It must match the row
// labels of the "Stany" table, because SelectOperation pairs the two by index alone; for example,
// index 5 is the first rate and lands beside "Stawka A". Without a readout the strings are empty,
// so the column is blanked.
QStringList stateFields(const std::optional<korvel::history::Readout>& r)
{
    if (!r)
        return QStringList(11, QString());
    QStringList s{q(r->time), q(r->type), q(r->firmware), q(r->mode), q(r->clock)};
    for (const std::string& v : r->vat)
        s << q(v);
    return s;
}

} // namespace

// The devices as read from the store, shown without a widget per cell.
class HistoryDeviceModel final : public QAbstractTableModel {
public:
    explicit HistoryDeviceModel(QObject* parent) : QAbstractTableModel(parent) {}
    void setRows(std::vector<korvel::history::DeviceRow> rows)
    {
        // The reset tells the view that all its indexes are void, so the rows may be swapped only
        // between the two calls. It also drops the current row without a currentRowChanged signal,
        // which is why Reload clears the operations itself.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    // Gives nullptr for a row outside the list, including the -1 that an invalid index carries
    // when nothing is current. The pointer goes into m_rows and holds only until the next setRows.
    const korvel::history::DeviceRow* row(int r) const
    {
        return r >= 0 && r < static_cast<int>(m_rows.size()) ? &m_rows[static_cast<std::size_t>(r)] : nullptr;
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A table model has no children, so a valid parent must get zero rows and columns.
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 7; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const korvel::history::DeviceRow* d = row(index.row());
        if (!d || role != Qt::DisplayRole)
            return {};
        // The column numbers follow the order of the headers in headerData. A new column has to be
        // added here, there and in columnCount together.
        switch (index.column()) {
        case 0:
            return q(d->uniqueNumber);
        case 1:
            return q(d->model);
        case 2:
            return q(d->firmware);
        case 3:
            return q(d->firstSeen);
        case 4:
            return q(d->lastSeen);
        case 5:
            return d->operations;
        default:
            return d->fromOthers ? QStringLiteral("tak") : QString();
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* const headers[] = {"Numer unikatowy", "Model",    "Wersja",   "Pierwszy raz",
                                              "Ostatnio",        "Operacji", "Od innych"};
        return section >= 0 && section < 7 ? QString::fromUtf8(headers[section]) : QVariant();
    }

private:
    // Kept in the order the store returned them. No sorting lies between model and view, so row 3
    // of the view is element 3 here.
    std::vector<korvel::history::DeviceRow> m_rows;
};

// Builds the menu and the controls, then connects the two selection signals and lays everything
// out. No history is read here; that waits for FormShow or Reload, so the path can still be set
// after construction.
THistoriaForm::THistoriaForm(QWidget* parent)
    : SecondaryForm(parent, "HistoriaForm", QStringLiteral("Historia serwisowa"),
                    QSize(kClientWidth, kClientHeight), TitleButtons::MinMax)
{
    QMenu* plik = menuBar()->addMenu(QStringLiteral("&Plik"));
    QAction* eksport = plik->addAction(QStringLiteral("&Eksport do CSV..."));
    eksport->setObjectName(QStringLiteral("Eksport"));
    connect(eksport, &QAction::triggered, this, &THistoriaForm::EksportClick);
    QAction* zamknij = plik->addAction(QStringLiteral("&Zamknij"));
    zamknij->setObjectName(QStringLiteral("Zamknij"));
    connect(zamknij, &QAction::triggered, this, &THistoriaForm::ZamknijClick);

    m_enabled = new QCheckBox(QStringLiteral("Zapisuj historię"), client());
    m_enabled->setObjectName(QStringLiteral("Zapisuj"));
    // The signal is clicked, not toggled: it comes from the user alone, so the setChecked in
    // Reload does not write the setting back to the store.
    connect(m_enabled, &QCheckBox::clicked, this, &THistoriaForm::ZapisujClick);
    m_note = new QLabel(client());
    m_note->setObjectName(QStringLiteral("Uwagi"));
    QAction* dane = plik->addAction(QStringLiteral("&Dane serwisu..."));
    dane->setObjectName(QStringLiteral("DaneSerwisu"));
    connect(dane, &QAction::triggered, this, &THistoriaForm::DaneSerwisuClick);
    m_protocol = new QPushButton(QStringLiteral("Drukuj protokół"), client());
    m_protocol->setObjectName(QStringLiteral("DrukujProtokol"));
    auto* protocolMenu = new QMenu(m_protocol);
    // Paired by index with protocolSlots below: entry 0 saves the visit as PDF, entry 3 prints the
    // operation. Both lists must be changed in step, or a menu item would run another item's
    // action.
    const std::pair<const char*, const char*> protocolActions[] = {
        {"ProtokolWizytyPdf", "Protokół wizyty do pliku PDF..."},
        {"ProtokolOperacjiPdf", "Protokół operacji do pliku PDF..."},
        {"DrukujWizyte", "Drukuj protokół wizyty..."},
        {"DrukujOperacje", "Drukuj protokół operacji..."},
    };
    void (THistoriaForm::*protocolSlots[])() = {
        &THistoriaForm::ProtokolWizytyClick, &THistoriaForm::ProtokolOperacjiClick,
        &THistoriaForm::DrukujWizyteClick, &THistoriaForm::DrukujOperacjeClick};
    for (std::size_t i = 0; i < std::size(protocolActions); ++i) {
        QAction* a = protocolMenu->addAction(QString::fromUtf8(protocolActions[i].second));
        a->setObjectName(QString::fromLatin1(protocolActions[i].first));
        connect(a, &QAction::triggered, this, protocolSlots[i]);
    }
    m_protocol->setMenu(protocolMenu);

    m_devices = new QTableView(client());
    m_devices->setObjectName(QStringLiteral("Urzadzenia"));
    m_deviceModel = new HistoryDeviceModel(m_devices);
    m_devices->setModel(m_deviceModel);
    m_devices->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_devices->setSelectionMode(QAbstractItemView::SingleSelection);
    m_devices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_devices->verticalHeader()->hide();
    // Rows of one height: the view need not measure ten thousand of them.
    m_devices->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_devices->horizontalHeader()->setStretchLastSection(true);
    m_operations = table(client(), "Operacje",
                         {QStringLiteral("Czas"), QStringLiteral("Operacja"), QStringLiteral("Port"),
                          QStringLiteral("Prędkość"), QStringLiteral("Wynik"), QStringLiteral("Instalacja"),
                          QStringLiteral("Synchronizacja")});
    m_states =
        table(client(), "Stany", {QStringLiteral("Pole"), QStringLiteral("Przed"), QStringLiteral("Po")});
    const QStringList fields{
        QStringLiteral("Czas odczytu"), QStringLiteral("Typ"),      QStringLiteral("Wersja"),
        QStringLiteral("Tryb"),         QStringLiteral("Zegar"),    QStringLiteral("Stawka A"),
        QStringLiteral("Stawka B"),     QStringLiteral("Stawka C"), QStringLiteral("Stawka D"),
        QStringLiteral("Stawka E"),     QStringLiteral("Stawka F"), QStringLiteral("Stawka G")};
    // The rows and their labels are set once and stay. SelectOperation only replaces the items of
    // columns 1 and 2.
    m_states->setRowCount(static_cast<int>(fields.size()));
    for (int r = 0; r < fields.size(); ++r)
        m_states->setItem(r, 0, new QTableWidgetItem(fields[r]));
    m_exchange = new QPlainTextEdit(client());
    m_exchange->setObjectName(QStringLiteral("Wymiana"));
    m_exchange->setReadOnly(true);
    m_exchange->setLineWrapMode(QPlainTextEdit::NoWrap);

    m_serverLabel = new QLabel(QStringLiteral("Serwer:"), client());
    m_server = new QLineEdit(client());
    m_server->setObjectName(QStringLiteral("Serwer"));
    m_server->setPlaceholderText(QStringLiteral("host=... dbname=... user=... sslmode=verify-full"));
    m_server->setToolTip(QStringLiteral("Napis połączenia libpq albo nazwa usługi; hasło w pliku ~/.pgpass"));
    m_installationLabel = new QLabel(QStringLiteral("Instalacja:"), client());
    m_installation = new QLineEdit(client());
    m_installation->setObjectName(QStringLiteral("Instalacja"));
    m_synchronize = new QPushButton(QStringLiteral("Synchronizuj"), client());
    m_synchronize->setObjectName(QStringLiteral("Synchronizuj"));
    connect(m_synchronize, &QPushButton::clicked, this, &THistoriaForm::SynchronizujClick);
    m_progress = new QProgressBar(client());
    m_progress->setObjectName(QStringLiteral("PostepSynchronizacji"));
    // The range is the engine's number of steps, so the step in a progress report can be set as
    // the value directly.
    m_progress->setRange(0, korvel::history::kSyncSteps);
    m_progress->setValue(0);
    m_progress->hide();
    m_cancelSync = new QPushButton(QStringLiteral("Przerwij"), client());
    m_cancelSync->setObjectName(QStringLiteral("PrzerwijSynchronizacje"));
    m_cancelSync->hide();
    connect(m_cancelSync, &QPushButton::clicked, this, &THistoriaForm::PrzerwijSynchronizacjeClick);

    // This must come after setModel, because setModel gives the view a new selection model and a
    // connection to an earlier one would not hear the user. When the current row is lost,
    // current.row() is -1 and SelectDevice empties the lists.
    connect(m_devices->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { SelectDevice(current.row()); });
    connect(m_operations, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { SelectOperation(row); });
    // Comes last, since it measures and moves the controls created above, and each of them must
    // exist by then.
    FormResize();
}

// A std::thread destroyed while joinable ends the program, so a running synchronization is asked
// to stop and waited for. The thread uses this object, so the members must outlive it. Calls it
// has queued but not yet delivered are dropped by Qt together with the window.
THistoriaForm::~THistoriaForm()
{
    m_cancel = true;
    if (m_sync.joinable())
        m_sync.join();
}

// Creates the store on first use and tries to open it again at each call while it is closed. The
// open can fail, so the reference may be to a store that is not open; callers that depend on it
// check IsOpen and show LastError.
korvel::history::HistoryStore& THistoriaForm::store()
{
    if (!m_store)
        m_store = std::make_unique<korvel::history::HistoryStore>();
    if (!m_store->IsOpen())
        m_store->Open(m_path.empty() ? korvel::history::DefaultHistoryPath() : m_path);
    return *m_store;
}

void THistoriaForm::FormShow()
{
    korvel::ApplyFont(m_note, korvel::InfoFont());
    for (QWidget* w : {static_cast<QWidget*>(m_devices), static_cast<QWidget*>(m_operations),
                       static_cast<QWidget*>(m_states), static_cast<QWidget*>(m_exchange)})
        korvel::ApplyFont(w, korvel::WindowFont());
    // Closing makes the store() call in Reload open the database afresh, with the path that
    // SetHistoryPath may have set meanwhile.
    if (m_store)
        m_store->Close();
    Reload();
}

void THistoriaForm::Reload()
{
    korvel::history::HistoryStore& h = store();
    // A damaged history is asked about once; OK keeps it beside under a new
    // name and shows the new, empty one.
    if (h.IsDamaged() && !m_askedAboutDamage && Dialogs()) {
        // Set before the question appears, so neither a later Reload nor one that runs while the
        // box is open asks again in the life of this window.
        m_askedAboutDamage = true;
        const std::string path = m_path.empty() ? korvel::history::DefaultHistoryPath() : m_path;
        // The conditions run from left to right: the damaged history is set aside only after OK,
        // and an empty result counts as failure and brings the second message. After Cancel
        // nothing is moved and the window goes on with the store as it is.
        if (Dialogs()->message(MainCaption(), DamagedHistoryQuestion(path, h.LastError()),
                               korvel::DialogButtons::OkCancel,
                               korvel::DialogIcon::Warning) == korvel::DialogAnswer::Ok &&
            h.SetAsideDamaged().empty())
            Dialogs()->message(MainCaption(),
                               "Nie udało się odłożyć uszkodzonej historii serwisowej " + path + " (" +
                                   h.LastError() + ").",
                               korvel::DialogButtons::Ok, korvel::DialogIcon::Warning);
    }
    m_enabled->setChecked(h.IsOpen() && h.Enabled());
    m_enabled->setEnabled(h.IsOpen());
    m_note->setText(h.IsOpen() ? QString()
                               : QStringLiteral("Nie można otworzyć historii: ") + q(h.LastError()));
    // A reload can come while the user is typing, for instance at the end of a synchronization, so
    // a field with the keyboard focus keeps its text.
    if (!m_server->hasFocus())
        m_server->setText(q(h.Server()));
    if (!m_installation->hasFocus())
        m_installation->setText(q(h.Installation()));
    m_deviceModel->setRows(h.Devices());
    // The reset of the device model leaves no device chosen and sends no selection signal. The
    // table, m_shown and m_device are therefore emptied by hand, or export and protocol would go
    // on with a device that is no longer selected.
    m_operations->setRowCount(0);
    m_shown.clear();
    m_device.clear();
    SelectOperation(-1);
}

// Empties the state first, so an invalid row simply leaves no device and no operations. For a
// valid row m_shown is read anew, and row r of the table then stands for m_shown[r];
// SelectOperation and protocolHtml rely on this.
void THistoriaForm::SelectDevice(int row)
{
    m_operations->setRowCount(0);
    m_shown.clear();
    m_device.clear();
    if (const korvel::history::DeviceRow* d = m_deviceModel->row(row)) {
        m_device = d->uniqueNumber;
        m_shown = store().Operations(m_device);
    }
    // Repainting is held back while the rows are filled, so a long history is drawn once and not
    // cell by cell.
    m_operations->setUpdatesEnabled(false);
    m_operations->setRowCount(static_cast<int>(m_shown.size()));
    for (int r = 0; r < static_cast<int>(m_shown.size()); ++r) {
        const auto& op = m_shown[static_cast<std::size_t>(r)];
        setRow(m_operations, r,
               {q(op.time), kindName(op.kind, op.detail), q(op.port), QString::number(op.speed), q(op.result),
                q(op.installation),
                op.synced ? QStringLiteral("na serwerze") : QStringLiteral("tylko lokalnie")});
    }
    m_operations->setUpdatesEnabled(true);
    // Clears the readouts and frames of the previous device until an operation of this one is
    // chosen.
    SelectOperation(-1);
}

void THistoriaForm::SelectOperation(int row)
{
    // Any row outside m_shown, such as -1 for no selection, blanks both readout columns and the
    // frames. The upper bound also covers signals that arrive while the table and m_shown are
    // being emptied one after the other.
    const bool valid = row >= 0 && row < static_cast<int>(m_shown.size());
    const QStringList before =
        valid ? stateFields(m_shown[static_cast<std::size_t>(row)].before) : stateFields({});
    const QStringList after =
        valid ? stateFields(m_shown[static_cast<std::size_t>(row)].after) : stateFields({});
    // value() gives an empty string for an index past the end of the list, so the table's row
    // count decides how many cells are written.
    for (int r = 0; r < m_states->rowCount(); ++r) {
        m_states->setItem(r, 1, new QTableWidgetItem(before.value(r)));
        m_states->setItem(r, 2, new QTableWidgetItem(after.value(r)));
    }
    m_exchange->setPlainText(valid ? q(m_shown[static_cast<std::size_t>(row)].exchange) : QString());
}

int THistoriaForm::DeviceCount() const
{
    return m_deviceModel->rowCount();
}

void THistoriaForm::EksportClick()
{
    if (m_device.empty() || !Dialogs())
        return;
    const std::string file = Dialogs()->saveFile("Eksport historii urządzenia", korvel::settingsFolder(),
                                                 m_device + ".csv", "Pliki CSV (*.csv)");
    if (file.empty())
        return;
    // The history is read only after a file was chosen, so a cancelled dialog costs no query.
    const std::string csv = store().ExportCsv(m_device);
    if (!korvel::writeFileAtomically(file, csv.data(), csv.size()))
        Dialogs()->message(MainCaption(), korvel::saveFailedMessage(file), korvel::DialogButtons::Ok,
                           korvel::DialogIcon::Warning);
}

void THistoriaForm::ZapisujClick()
{
    store().SetEnabled(m_enabled->isChecked());
    // The box is set from what the store now reports, so if the change did not take, the tick goes
    // back to the real state.
    m_enabled->setChecked(store().Enabled());
}

void THistoriaForm::SynchronizujClick()
{
    // joinable() stays true until syncDone has joined the thread, also in the short time after the
    // work has ended. Assigning a new thread to a joinable one would end the program, so a second
    // start is refused here.
    if (m_sync.joinable())
        return;
    korvel::history::HistoryStore& h = store();
    if (!h.IsOpen()) {
        m_note->setText(QStringLiteral("Nie można otworzyć historii: ") + q(h.LastError()));
        return;
    }
    const std::string server = m_server->text().trimmed().toStdString();
    const std::string installation = m_installation->text().trimmed().toStdString();
    if (server.empty()) {
        m_note->setText(QStringLiteral("Podaj serwer historii (napis połączenia albo nazwę usługi)."));
        return;
    }
    // Checked before SetServer, so a connection string found to contain a password is neither
    // written to the history database nor used to connect.
    if (korvel::history::ConninfoHasPassword(server)) {
        m_note->setText(q(korvel::history::kPasswordInConninfo));
        return;
    }
    if (server != h.Server())
        h.SetServer(server);
    // An empty field does not erase the stored installation name; the old one stays in use, and
    // the Reload after the synchronization shows it again.
    if (!installation.empty() && installation != h.Installation())
        h.SetInstallation(installation);
    const std::string path = m_path.empty() ? korvel::history::DefaultHistoryPath() : m_path;
    // The flag is cleared before the thread starts. Clearing it inside the thread could wipe out a
    // press of "Przerwij" made just after the start.
    m_cancel = false;
    m_synchronize->setEnabled(false);
    m_progress->setValue(0);
    m_progress->show();
    m_cancelSync->setEnabled(true);
    m_cancelSync->show();
    m_note->setText(QStringLiteral("Synchronizacja..."));
    // The thread has stores of its own: the window's store and the service
    // work record on their own connection meanwhile.
    m_sync = std::thread([this, path, server] {
        // Both stores are created, used and destroyed within the thread. The local one is opened
        // first because the server store needs its installation name. The path and the server are
        // captured as copies, so the thread does not read the window's fields for them.
        korvel::history::HistoryStore local;
        korvel::history::PgHistoryStore pg;
        korvel::history::SyncResult r;
        if (!local.Open(path))
            r.error = "Nie można otworzyć historii: " + local.LastError();
        else if (!pg.Open(server, local.Installation()))
            r.error = pg.LastError();
        else {
            korvel::history::HistorySync engine(local, pg);
            engine.OnProgress = [this](const korvel::history::SyncProgress& p) {
                // Widgets may be touched only in the window's thread, so the report is queued
                // there with its own copy of the numbers. The thread does not wait for it to be
                // shown.
                QMetaObject::invokeMethod(
                    this, [this, p] { syncProgress(p.step, p.pushed, p.pulled); }, Qt::QueuedConnection);
                // False tells the engine to stop. The flag is looked at only here, so a cancel is
                // noticed at the next progress report and not at once.
                return !m_cancel.load();
            };
            korvel::history::SyncOptions options;
            options.batchSize = 500; // short transactions beside the recorder's writes
            r = engine.Run(options);
        }
        // The last act of the thread. Queued calls from one thread arrive in order, so syncDone
        // runs after the progress reports sent before it, and its join has next to nothing left to
        // wait for.
        QMetaObject::invokeMethod(
            this, [this, r] { syncDone(r.ok, r.cancelled, r.pushed, r.pulled, r.error); },
            Qt::QueuedConnection);
    });
}

void THistoriaForm::PrzerwijSynchronizacjeClick()
{
    // Only raises the flag and returns; the window does not wait. The button is disabled to show
    // that the request was taken, and syncDone later puts the controls back.
    m_cancel = true;
    m_cancelSync->setEnabled(false);
}

void THistoriaForm::syncProgress(int step, std::size_t pushed, std::size_t pulled)
{
    m_progress->setValue(step);
    m_note->setText(QStringLiteral("Synchronizacja: wysłano %1, pobrano %2...").arg(pushed).arg(pulled));
}

void THistoriaForm::syncDone(bool ok, bool cancelled, std::size_t pushed, std::size_t pulled,
                             const std::string& error)
{
    // Besides releasing the thread this makes joinable() false, which lets SynchronizujClick start
    // the next run and Synchronizing() report the end.
    if (m_sync.joinable())
        m_sync.join();
    m_progress->setValue(ok ? korvel::history::kSyncSteps : m_progress->value());
    m_progress->hide();
    m_cancelSync->hide();
    m_synchronize->setEnabled(true);
    // What came down is shown; the selected device stays selected.
    const std::string device = m_device;
    Reload();
    for (int r = 0; r < m_deviceModel->rowCount(); ++r)
        if (m_deviceModel->row(r)->uniqueNumber == device) {
            // Selecting the row sends currentRowChanged, so SelectDevice reads the operations
            // again with their new synchronization state. If the device is not found, nothing is
            // selected. The selected operation is not restored.
            m_devices->selectRow(r);
            break;
        }
    const QString counts =
        QStringLiteral("wysłano rekordów: %1, pobrano rekordów: %2").arg(pushed).arg(pulled);
    // The result is written after Reload, because Reload sets the note itself and would overwrite
    // it.
    if (ok)
        m_note->setText(QStringLiteral("Zsynchronizowano (") + counts + QStringLiteral(")."));
    else if (cancelled)
        m_note->setText(QStringLiteral("Synchronizacja przerwana (") + counts +
                        QStringLiteral("); następna dokończy ją."));
    else {
        m_note->setText(QStringLiteral("Synchronizacja nie powiodła się."));
        if (Dialogs())
            Dialogs()->message(MainCaption(), "Synchronizacja historii nie powiodła się: " + error,
                               korvel::DialogButtons::Ok, korvel::DialogIcon::Warning);
    }
}

void THistoriaForm::ZamknijClick()
{
    close();
}

// Places everything from the current client size, clamping to zero the widths and heights that a
// small window would make negative. With a row height of 24 and a gap of 6, the first row starts
// at 6, the second at 36 and the four panes at 66.
void THistoriaForm::FormResize()
{
    const int w = client()->width();
    const int h = client()->height();
    const int m = korvel::LayoutMargin();
    const int left = kGap;
    const int row = std::max(m_enabled->sizeHint().height(), m_synchronize->sizeHint().height());
    const int top = 2 * row + 3 * kGap;
    m_enabled->move(left, kGap);
    m_note->setGeometry(left + m_enabled->sizeHint().width() + 2 * kGap, kGap, std::max(0, w - 200), 20);
    // The second row: server, installation, "Synchronizuj", the progress and "Przerwij".
    const int y = row + 2 * kGap;
    int x = left;
    m_serverLabel->setGeometry(x, y, m_serverLabel->sizeHint().width(), row);
    x += m_serverLabel->width() + kGap;
    // The 100 is the width of the progress bar and must agree with the two uses below. The space
    // is kept even while the bar and "Przerwij" are hidden, so the fields do not jump when a
    // synchronization starts.
    const int buttons = m_synchronize->sizeHint().width() + m_cancelSync->sizeHint().width() + 100 + 3 * kGap;
    // What the fixed controls leave over is shared 3 to 2 between server and installation. Of 203
    // pixels the server gets 121 and the installation the remaining 82, so rounding loses none.
    const int fields = std::max(0, w - x - m - buttons - m_installationLabel->sizeHint().width() - 2 * kGap);
    m_server->setGeometry(x, y, fields * 3 / 5, row);
    x += m_server->width() + kGap;
    m_installationLabel->setGeometry(x, y, m_installationLabel->sizeHint().width(), row);
    x += m_installationLabel->width() + kGap;
    m_installation->setGeometry(x, y, fields - fields * 3 / 5, row);
    x += m_installation->width() + kGap;
    m_synchronize->setGeometry(x, y, m_synchronize->sizeHint().width(), row);
    x += m_synchronize->width() + kGap;
    m_progress->setGeometry(x, y, 100, row);
    x += 100 + kGap;
    m_cancelSync->setGeometry(x, y, m_cancelSync->sizeHint().width(), row);
    // Half of the width between the edges, less half of the gap in the middle. For a width of 760
    // and a margin of 6 that is 748 / 2 - 3 = 371; the right panes then start at 383 and are 371
    // wide too.
    const int half = std::max(0, (w - left - m) / 2 - kGap / 2);
    const int upper = std::max(0, (h - top - m) / 2 - kGap / 2);
    m_devices->setGeometry(left, top, half, upper);
    m_operations->setGeometry(left, top + upper + kGap, half, std::max(0, h - top - upper - kGap - m));
    m_states->setGeometry(left + half + kGap, top, std::max(0, w - left - half - kGap - m), upper);
    m_exchange->setGeometry(left + half + kGap, top + upper + kGap, std::max(0, w - left - half - kGap - m),
                            std::max(0, h - top - upper - kGap - m));
    // The protocol button at the right end of the top row; the note keeps clear of it.
    const QSize button = m_protocol->sizeHint();
    m_protocol->setGeometry(std::max(0, w - m - button.width()), std::max(0, kGap - 2), button.width(),
                            button.height());
    // Done last because it needs the button's final position. A note that would reach under the
    // button is cut to end one gap before it.
    if (m_note->geometry().right() >= m_protocol->x())
        m_note->resize(std::max(0, m_protocol->x() - kGap - m_note->x()), m_note->height());
}

// ---------------------------------------------------------------- service protocol

bool THistoriaForm::protocolHtml(bool operation, std::string& html, std::string& baseFolder)
{
    // Nothing can be printed without a device and at least one operation. The check also
    // guarantees that m_shown.back() below has an element to refer to.
    if (m_device.empty() || m_shown.empty()) {
        if (Dialogs())
            Dialogs()->message(MainCaption(), "Wybierz urządzenie, którego protokół ma powstać.");
        return false;
    }
    const int row = m_operations->currentRow();
    const bool selected = row >= 0 && row < static_cast<int>(m_shown.size());
    if (operation && !selected) {
        if (Dialogs())
            Dialogs()->message(MainCaption(), "Wybierz operację, której protokół ma powstać.");
        return false;
    }
    // Without a selected operation, which only a visit protocol allows, the last operation in
    // m_shown decides which visit is meant.
    const korvel::history::OperationRow& chosen =
        selected ? m_shown[static_cast<std::size_t>(row)] : m_shown.back();
    // The subject is either one operation by its id or a whole visit by the visit value of the
    // chosen operation; the flag says which.
    korvel::protocol::ProtocolSubject subject{operation, operation ? chosen.id : chosen.visit};
    const std::optional<korvel::history::DeviceRow> device = store().Device(m_device);
    const korvel::protocol::ProtocolSettings settings = korvel::protocol::LoadProtocolSettings();
    std::string error;
    const std::string templatePath = korvel::protocol::FindProtocolTemplate(settings, error);
    korvel::protocol::TemplateFields fields;
    // The order matters: device is dereferenced only once it is known to be there, and each later
    // step needs the result of the one before. A step that fails without filling in error leads to
    // the general message.
    if (!device || templatePath.empty() ||
        !korvel::protocol::ProtocolFields(*device, m_shown, subject, settings,
                                          korvel::history::HistoryTimeNow(), fields) ||
        !korvel::protocol::MakeProtocolHtml(templatePath, fields, html, error)) {
        if (Dialogs())
            Dialogs()->message(MainCaption(), error.empty() ? "Nie można utworzyć protokołu." : error,
                               korvel::DialogButtons::Ok, korvel::DialogIcon::Warning);
        return false;
    }
    // The template's absolute folder goes along with the html to the PDF writer and the painter as
    // its base.
    baseFolder = QFileInfo(q(templatePath)).absolutePath().toStdString();
    return true;
}

void THistoriaForm::saveProtocol(bool operation)
{
    std::string html;
    std::string base;
    // The protocol is made before a file name is asked for, so a missing selection or template is
    // reported at once. Without Dialogs() there is no way to ask for a name, and nothing is made.
    if (!Dialogs() || !protocolHtml(operation, html, base))
        return;
    const std::string file = Dialogs()->saveFile("Zapisz protokół", korvel::settingsFolder(),
                                                 "protokol-" + m_device + ".pdf", "Dokumenty PDF (*.pdf)");
    if (file.empty())
        return;
    std::string error;
    if (!korvel::protocol::WriteProtocolPdf(html, base, file, error))
        Dialogs()->message(MainCaption(), error, korvel::DialogButtons::Ok, korvel::DialogIcon::Warning);
}

// Makes the protocol from the current selection and paints it on the given printer. A result above
// zero from PaintProtocol counts as printed; anything else is reported and returns false.
bool THistoriaForm::PrintProtocolTo(bool operation, QPrinter& printer)
{
    std::string html;
    std::string base;
    if (!protocolHtml(operation, html, base))
        return false;
    if (korvel::protocol::PaintProtocol(q(html), q(base), printer) > 0)
        return true;
    if (Dialogs())
        Dialogs()->message(MainCaption(), "Nie udało się wydrukować protokołu.", korvel::DialogButtons::Ok,
                           korvel::DialogIcon::Warning);
    return false;
}

void THistoriaForm::printProtocol(bool operation)
{
    // The document is checked first: no print dialog for a protocol that cannot be made.
    std::string html;
    std::string base;
    // This html serves only as the check. PrintProtocolTo makes the protocol again after the
    // dialog, from the selection as it is then.
    if (!protocolHtml(operation, html, base))
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Drukuj protokół"));
    if (dialog.exec() == QDialog::Accepted)
        PrintProtocolTo(operation, printer);
}

// The four slots differ only in the target and in the flag: false stands for the whole visit, true
// for the single operation.
void THistoriaForm::ProtokolWizytyClick()
{
    saveProtocol(false);
}

void THistoriaForm::ProtokolOperacjiClick()
{
    saveProtocol(true);
}

void THistoriaForm::DrukujWizyteClick()
{
    printProtocol(false);
}

void THistoriaForm::DrukujOperacjeClick()
{
    printProtocol(true);
}

void THistoriaForm::DaneSerwisuClick()
{
    // The dialog is built once and kept as a child of the window. Its signals are connected in
    // this block, so opening it again does not add a second save handler.
    if (!m_serviceData) {
        m_serviceData = new QDialog(this);
        m_serviceData->setObjectName(QStringLiteral("DaneSerwisuDialog"));
        m_serviceData->setWindowTitle(QStringLiteral("Dane serwisu"));
        auto* layout = new QFormLayout(m_serviceData);
        // The first string of each pair becomes the field's object name, by which findChild looks
        // it up below. A name changed here alone would make those lookups return nullptr, which is
        // dereferenced at once.
        for (const auto& [name, label] :
             {std::pair{"Firma", "Firma:"}, {"Adres", "Adres:"}, {"Serwisant", "Serwisant:"}}) {
            auto* edit = new QLineEdit(m_serviceData);
            edit->setObjectName(QString::fromLatin1(name));
            edit->setMinimumWidth(320);
            layout->addRow(QString::fromUtf8(label), edit);
        }
        auto* buttons = new QDialogButtonBox(m_serviceData);
        QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        ok->setObjectName(QStringLiteral("DaneSerwisuOK"));
        buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole)
            ->setObjectName(QStringLiteral("DaneSerwisuAnuluj"));
        layout->addRow(buttons);
        connect(buttons, &QDialogButtonBox::accepted, m_serviceData, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, m_serviceData, &QDialog::reject);
        connect(m_serviceData, &QDialog::accepted, this, [this] {
            // The settings are loaded again before saving, so whatever else they hold is kept and
            // only the three edited values are replaced.
            korvel::protocol::ProtocolSettings s = korvel::protocol::LoadProtocolSettings();
            s.company = m_serviceData->findChild<QLineEdit*>(QStringLiteral("Firma"))->text().toStdString();
            s.address = m_serviceData->findChild<QLineEdit*>(QStringLiteral("Adres"))->text().toStdString();
            s.technician =
                m_serviceData->findChild<QLineEdit*>(QStringLiteral("Serwisant"))->text().toStdString();
            if (!korvel::protocol::SaveProtocolSettings(s) && Dialogs())
                Dialogs()->message(MainCaption(), "Nie udało się zapisać danych serwisu.",
                                   korvel::DialogButtons::Ok, korvel::DialogIcon::Warning);
        });
    }
    // The fields are filled from the saved settings at every opening, so text left from a
    // cancelled dialog does not come back.
    const korvel::protocol::ProtocolSettings s = korvel::protocol::LoadProtocolSettings();
    m_serviceData->findChild<QLineEdit*>(QStringLiteral("Firma"))->setText(q(s.company));
    m_serviceData->findChild<QLineEdit*>(QStringLiteral("Adres"))->setText(q(s.address));
    m_serviceData->findChild<QLineEdit*>(QStringLiteral("Serwisant"))->setText(q(s.technician));
    // The keyboard goes to the first field, its text selected, not to the
    // button that closed the dialog last (a typed space would press it).
    auto* first = m_serviceData->findChild<QLineEdit*>(QStringLiteral("Firma"));
    first->setFocus(Qt::OtherFocusReason);
    first->selectAll();
    // Window-modal and without a local loop: the rest of the tool stays usable.
    m_serviceData->open();
}
