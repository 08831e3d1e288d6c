// "Synchronizuj" in the "Historia" window against the test run's PostgreSQL
// server: the sync runs beside the window (which stays usable, and an
// operation recorded meanwhile is kept), "Przerwij" stops it between
// batches, and the window shows who recorded each operation, whether the
// server has it, and which devices hold records of others.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include <random>

#include "PgServer.h"
#include "WindowFixture.h"
#include "history/Historia.h"
#include "history/HistoryStore.h"
#include "history/HistorySync.h"
#include "history/PgHistoryStore.h"

using korvel::history::HistoryStore;

namespace {

// Synchronises a local history with a PostgreSQL server through the window's own buttons, then
// checks the window's tables and counts rows on the server. init creates a database for each test,
// and prepare fills both sides: two operations of anna already on the server, 3001 of jan still in
// the local file that the window opens. This helper stores one readout and links the given number
// of operations to it by the id it returned; the index in the text keeps their exchanges
// different. Each test clicks, waits until Synchronizing turns false, and then compares.
void record(HistoryStore& store, const std::string& number, int operations)
{
    korvel::history::Readout r;
    r.time = "2026-12-19 10:00:00";
    r.port = "com1";
    r.speed = 9600;
    r.type = "KORVEL STRADA";
    r.uniqueNumber = number;
    const std::int64_t before = store.RecordReadout(r);
    for (int i = 0; i < operations; ++i)
        store.RecordOperation({"header", "2026-12-19 10:01:00", "com1", 9600, "ok", number, before, 0,
                               "<com1> Zapytanie: " + number + std::to_string(i) + "\n", ""});
}

} // namespace

class HistoriaSyncTest : public korvel::test::WindowFixture<> {
    Q_OBJECT

    const korvel::test::PgServerInfo* m_server = nullptr;
    // Stays empty until init has chosen a name, which tells cleanup whether there is a database to
    // drop.
    std::string m_db;

    std::string conn(const std::string& user) const
    {
        return korvel::test::PgConnInfo(*m_server, user, m_db);
    }
    std::string path() const { return folder() + "history.sqlite"; }
    // Meant for queries that return one number, as atoi reads only the start of the output.
    int serverCount(const std::string& sql)
    {
        std::string out;
        korvel::test::PgSql(*m_server, "admin", sql, &out, m_db);
        return std::atoi(out.c_str());
    }
    // Jan's history: a device anna knows too, and enough others for several batches.
    void prepare()
    {
        // A separate file with its own installation name, so that anna acts as another computer to
        // jan.
        HistoryStore anna;
        QVERIFY(anna.Open(folder() + "anna.sqlite"));
        QVERIFY(anna.SetInstallation("anna@laptop"));
        record(anna, "KRV1", 2);
        korvel::history::PgHistoryStore pg;
        QVERIFY(pg.Open(conn("anna"), "anna@laptop"));
        // Puts anna's two operations on the server, so that jan's sync has something to fetch as
        // well as to send.
        QVERIFY(korvel::history::HistorySync(anna, pg).Run().ok);

        HistoryStore jan;
        QVERIFY(jan.Open(path()));
        QVERIFY(jan.SetInstallation("jan@laptop"));
        QVERIFY(jan.BeginBatch());
        record(jan, "KRV1", 1);
        // Devices 2 to 101 make 100, with 30 operations each; with the one on KRV1 that is 3001,
        // the figure the tests write as 1 + 100 * 30.
        for (int d = 2; d < 102; ++d)
            record(jan, "KRV" + std::to_string(d), 30);
        QVERIFY(jan.EndBatch());
    }

private slots:
    void init()
    {
        setUpSeams();
        m_server = &korvel::test::TestPgServer(KORVEL_SOURCE_DIR "/scripts/history-server-init");
        if (m_server->dir.empty())
            QSKIP(("PostgreSQL tests skipped: " + m_server->unavailable).c_str());
        std::random_device device;
        // Random, so that a database left by a killed run does not clash. The name goes unquoted
        // into SQL, so it starts with a letter and holds only lower-case letters, digits and
        // underscores.
        m_db = "w_" + std::to_string(device()) + std::to_string(device());
        std::string out;
        // Copies the ready-made korvel database. The command runs from the postgres database
        // because PostgreSQL refuses to copy a template that has other sessions connected.
        QVERIFY2(korvel::test::PgSql(*m_server, "admin", "CREATE DATABASE " + m_db + " TEMPLATE korvel", &out,
                                     "postgres"),
                 out.c_str());
        // The copied values would be the same in every test's database, so this one gets its own.
        QVERIFY(korvel::test::PgSql(*m_server, "admin",
                                    "UPDATE korvel_history.meta SET value = gen_random_uuid()::text", &out,
                                    m_db));
    }
    void cleanup()
    {
        // FORCE ends sessions still connected, which would otherwise make the drop fail; it runs
        // from postgres because a session cannot drop the database it is in.
        if (!m_db.empty())
            korvel::test::PgSql(*m_server, "admin", "DROP DATABASE IF EXISTS " + m_db + " WITH (FORCE)",
                                nullptr, "postgres");
        m_db.clear();
        tearDownSeams();
    }

    void synchronisesBesideTheWindowAndShowsWhoRecorded()
    {
        prepare();
        THistoriaForm w;
        w.SetHistoryPath(path());
        w.show();
        auto* server = w.findChild<QLineEdit*>(QStringLiteral("Serwer"));
        QVERIFY(server && server->text().isEmpty());
        // Nobody typed this name: it comes from the history file, where prepare stored it.
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("Instalacja"))->text(), QStringLiteral("jan@laptop"));
        server->setText(QString::fromStdString(conn("jan")));
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Synchronizuj")), Qt::LeftButton);
        // Checked right after the click, with no wait, so the sync must be running beside the
        // window and not inside the click.
        QVERIFY(w.Synchronizing());
        QVERIFY(w.findChild<QProgressBar*>(QStringLiteral("PostepSynchronizacji"))->isVisible());
        // The window answers and service work records as always meanwhile.
        w.SelectDevice(0);
        // A second connection to the same file stands for service work; an id above 0 proves the
        // sync does not lock others out.
        HistoryStore meanwhile;
        QVERIFY(meanwhile.Open(path()));
        QVERIFY(meanwhile.RecordOperation({"daily-report", "2026-12-19 11:00:00", "com1", 9600, "ok", "KRV2",
                                           0, 0, "<com1> Zapytanie: raport\n", ""}) > 0);
        // Keeps the event loop turning while it waits, for at most two minutes.
        QTRY_VERIFY_WITH_TIMEOUT(!w.Synchronizing(), 120000);
        const QString note = w.findChild<QLabel*>(QStringLiteral("Uwagi"))->text();
        QVERIFY2(note.startsWith(QStringLiteral("Zsynchronizowano")), qPrintable(note));
        QVERIFY(m_dialogs->messages().empty());

        // KRV1 holds anna's records: marked, and its operations say who and where.
        int row = -1;
        // Finds the row by device number, so the test does not depend on how the list is sorted.
        for (int r = 0; r < w.DeviceCount(); ++r)
            if (w.Devices()->model()->index(r, 0).data().toString() == QStringLiteral("KRV1"))
                row = r;
        QVERIFY(row >= 0);
        QCOMPARE(w.Devices()->model()->index(row, 6).data().toString(), QStringLiteral("tak"));
        QCOMPARE(w.Devices()->model()->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Od innych"));
        w.SelectDevice(row);
        QTableWidget* ops = w.OperationsTable();
        // Two operations fetched from anna and one of jan's own.
        QCOMPARE(ops->rowCount(), 3);
        QStringList who;
        for (int r = 0; r < 3; ++r) {
            who << ops->item(r, 5)->text();
            QCOMPARE(ops->item(r, 6)->text(), QStringLiteral("na serwerze"));
        }
        QCOMPARE(who.count(QStringLiteral("anna@laptop")), 2);
        QCOMPARE(who.count(QStringLiteral("jan@laptop")), 1);

        // Everything of jan's is on the server once the next sync has also
        // taken the operation recorded during this one.
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Synchronizuj")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.Synchronizing(), 120000);
        // Jan's 3001 prepared operations and the daily report recorded during the first sync make
        // 3002; anna's two are not counted.
        QCOMPARE(
            serverCount("SELECT count(*) FROM korvel_history.operations WHERE installation = 'jan@laptop'"),
            1 + 100 * 30 + 1);
    }

    void przerwijStopsBetweenBatchesAndTheNextSyncCompletes()
    {
        prepare();
        THistoriaForm w;
        w.SetHistoryPath(path());
        w.show();
        w.findChild<QLineEdit*>(QStringLiteral("Serwer"))->setText(QString::fromStdString(conn("jan")));
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Synchronizuj")), Qt::LeftButton);
        // Follows the start at once, so that the request to stop arrives while batches are still
        // left; this is why prepare makes so many operations.
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("PrzerwijSynchronizacje")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.Synchronizing(), 120000);
        const QString note = w.findChild<QLabel*>(QStringLiteral("Uwagi"))->text();
        QVERIFY2(note.startsWith(QStringLiteral("Synchronizacja przerwana")), qPrintable(note));
        // Only an upper bound, as how many batches got through before the stop depends on timing.
        QVERIFY(
            serverCount("SELECT count(*) FROM korvel_history.operations WHERE installation = 'jan@laptop'") <
            1 + 100 * 30);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("Synchronizuj")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w.Synchronizing(), 120000);
        // Exactly 3001 after the second run: what the first one sent is neither lost nor stored
        // again.
        QCOMPARE(
            serverCount("SELECT count(*) FROM korvel_history.operations WHERE installation = 'jan@laptop'"),
            1 + 100 * 30);
        // Across both installations: jan's 3001 and anna's 2 give 3003 different operations.
        QCOMPARE(serverCount("SELECT count(DISTINCT uuid) FROM korvel_history.operations"), 1 + 100 * 30 + 2);
    }
};

QTEST_MAIN(HistoriaSyncTest)
#include "test_historia_sync.moc"
