// The "Historia" window: reached from the main window's "&Okna" menu after a
// start-up readout and a header write of the virtual printer; devices, an
// operation's states side by side and its exchange; the switch kept in the
// database; CSV export; a history that cannot be written told once.
#include <QTableView>
#include <QTableWidget>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "app/MainWindowFixture.h"
#include "history/Historia.h"
#include "history/HistoryService.h"
#include "history/HistoryStore.h"

// Works the main window against a virtual printer and checks what this leaves in the history
// database and how the history window presents it. The start-up readout gives the first operation,
// and later clicks and menu actions add more. Results are read through the window, through a
// second store opened on the same file, or by comparing file bytes. The printer has to be on com1
// before start is called, and a dialog's answer has to be queued before the action that asks for
// it.
class HistoriaWindowTest : public MainWindowFixture {
    Q_OBJECT

    THistoriaForm& historia() { return m_windows->Historia(); }
    // The database the main window records into, inside the test's own settings folder.
    std::string historyPath() const
    {
        return m_dir->filePath(QStringLiteral("history.sqlite")).toStdString();
    }
    // A cell that was never filled reads as empty text, so a wrong table fails a comparison
    // instead of crashing the test.
    QString cell(QTableWidget* t, int row, int column)
    {
        return t->item(row, column) ? t->item(row, column)->text() : QString();
    }

    // Files of the settings folder whose names start with "history".
    QStringList historyFiles() const
    {
        QStringList names;
        // A match at position 0 means the name starts with it, so history.sqlite-wal and
        // history.sqlite-shm are counted too.
        for (const auto& e : std::filesystem::directory_iterator(m_dir->path().toStdString()))
            if (e.path().filename().string().rfind("history", 0) == 0)
                names << QString::fromStdString(e.path().filename().string());
        // Directory order is unspecified. After sorting, a name beginning "history-" precedes
        // "history.sqlite", because the hyphen comes before the dot; the damaged-file test relies
        // on that.
        names.sort();
        return names;
    }
    // Replaces the whole file with bytes that lack the SQLite header, so SQLite does not accept it
    // as a database. The temporary stream closes at the end of the statement, so the bytes are on
    // file before anything opens it.
    void damageHistory() { std::ofstream(historyPath(), std::ios::binary) << std::string(8192, 'x'); }

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void showsWhatTheMainWindowDid()
    {
        SimPeer printer;
        m_ports->add("com1", &printer);
        start();
        form().setFieldText("Line1", "SKLEP");
        // The header write becomes the second operation, after the readout made by start.
        QTest::mouseClick(find<QPushButton>("WHeader"), Qt::LeftButton);

        QAction* menu = form().findChild<QAction*>(QStringLiteral("Historia1"));
        QVERIFY(menu != nullptr);
        QCOMPARE(menu->text(), QStringLiteral("&Historia"));
        QVERIFY(!historia().isVisible());
        menu->trigger();
        QVERIFY(historia().isVisible());
        QCOMPARE(historia().windowTitle(), QStringLiteral("Historia serwisowa"));
        QCOMPARE(historia().DeviceCount(), 1);
        QCOMPARE(historia().Devices()->model()->index(0, 0).data().toString(), QStringLiteral("KRV00012345"));
        // Two operations, the start-up readout and the header write; the table below lists them
        // oldest first.
        QCOMPARE(historia().Devices()->model()->index(0, 5).data().toInt(), 2);

        historia().Devices()->selectRow(0);
        QTableWidget* ops = historia().OperationsTable();
        QCOMPARE(ops->rowCount(), 2);
        QCOMPARE(cell(ops, 0, 1), QStringLiteral("Odczyt"));
        QCOMPARE(cell(ops, 1, 1), QStringLiteral("Nagłówek"));
        QCOMPARE(cell(ops, 1, 2), QStringLiteral("com1"));
        QCOMPARE(cell(ops, 1, 4), QStringLiteral("ok"));
        ops->selectRow(1);
        // One row for each property: its name in column 0, the state before the operation in
        // column 1 and the state after it in column 2.
        QTableWidget* states = historia().States();
        QCOMPARE(cell(states, 3, 0), QStringLiteral("Tryb"));
        QCOMPARE(cell(states, 3, 1), QStringLiteral("Tryb szkoleniowy."));
        QCOMPARE(cell(states, 3, 2), QString()); // the header write ends with no readout
        QCOMPARE(cell(states, 5, 1), QStringLiteral("23.00"));
        const QString exchange = historia().Exchange()->toPlainText();
        // The escape byte 0x1B is stored as the readable text [x1B], so the exchange can be
        // compared as plain text.
        QVERIFY2(exchange.startsWith(QStringLiteral("<com1><,> Zapytanie: [x1B]P0$f")), qPrintable(exchange));
        QVERIFY(exchange.contains(QStringLiteral("SKLEP")));
        QVERIFY(m_dialogs->messages().empty());
    }

    void theSwitchIsKeptInTheDatabaseAndStopsRecording()
    {
        SimPeer printer;
        m_ports->add("com1", &printer);
        start();
        form().findChild<QAction*>(QStringLiteral("Historia1"))->trigger();
        auto* box = historia().findChild<QCheckBox*>(QStringLiteral("Zapisuj"));
        QVERIFY(box && box->isChecked());
        // The click alone has to save the switch, as nothing confirms it before the receipt below
        // is printed.
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!box->isChecked());
        form().findChild<QAction*>(QStringLiteral("Paragonza1gr1"))->trigger();
        // A separate store reads the file itself, so the switch is proved to be in the database
        // and not just in the window.
        korvel::history::HistoryStore h;
        QVERIFY(h.Open(historyPath()));
        QVERIFY(!h.Enabled());
        QCOMPARE(h.Operations("KRV00012345").size(), std::size_t{1}); // the start-up readout only
        // The settings file keeps its own keys only.
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("config.kvl"))) ||
                fileText(configPath()).find("istori") == std::string::npos);
    }

    void exportsADeviceAsCsv()
    {
        SimPeer printer;
        m_ports->add("com1", &printer);
        start();
        form().findChild<QAction*>(QStringLiteral("Historia1"))->trigger();
        // The export covers the selected device, so a row has to be chosen first.
        historia().Devices()->selectRow(0);
        const QString file = m_dir->filePath(QStringLiteral("eksport.csv"));
        // The file dialog opens inside the trigger below, so its answer has to be waiting already.
        m_dialogs->answerFile(file.toStdString());
        historia().findChild<QAction*>(QStringLiteral("Eksport"))->trigger();
        const std::string csv = fileText(file);
        // The heading has to stand at the very start of the file, and its line ends with CR LF.
        QVERIFY2(
            csv.rfind("numer unikatowy,czas,operacja,port,prędkość,wynik,stan przed,stan po,szczegóły\r\n",
                      0) == 0,
            csv.c_str());
        QVERIFY(csv.find("KRV00012345,") != std::string::npos);
        // The two commas after ok enclose an empty "stan przed": a readout has no state before it,
        // only the one it found, which follows as "stan po".
        QVERIFY(csv.find(",Odczyt,com1,9600,ok,,Tryb szkoleniowy.") != std::string::npos);
    }

    void aHistoryThatCannotBeWrittenIsToldOnce()
    {
        SimPeer printer;
        m_ports->add("com1", &printer);
        start();
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(historyPath().c_str(), &other), SQLITE_OK);
        // An exclusive transaction on another connection stops every other writer until the
        // rollback, so neither receipt below can be recorded. It is taken after start, when the
        // history already exists.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        form().findChild<QAction*>(QStringLiteral("Paragonza1gr1"))->trigger();
        form().findChild<QAction*>(QStringLiteral("Paragonza1gr1"))->trigger();
        // The message may come only after some time in the event loop, so the test waits for it.
        QTRY_COMPARE(m_dialogs->messages().size(), std::size_t{1});
        // Gives a second message the chance to appear before the count is checked again.
        QCoreApplication::processEvents();
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(m_dialogs->messages().size(), std::size_t{1});
        QVERIFY(QString::fromStdString(m_dialogs->messages()[0])
                    .startsWith(QStringLiteral("Nie udało się zapisać historii serwisowej")));
        // The receipts went out all the same.
        QCOMPARE(printer->paperRollText().find("Towar testowy 1gr") != std::string::npos, true);
    }

    // A damaged history is asked about once, after the readout that met it:
    // Cancel leaves the file as it was; OK keeps it beside and records anew.
    void aDamagedHistoryIsAskedAboutAndKeptUnlessTheUserAgrees()
    {
        // Both answers run in one test, so each round tears down what the previous one, or Qt's
        // own init, set up and begins with a new fixture. Qt's cleanup then takes care of the last
        // round.
        for (const bool agree : {false, true}) {
            cleanup();
            init();
            // Has to come after init, which sets up the folder, and before start, which meets the
            // file.
            damageHistory();
            const std::string damaged = fileText(QString::fromStdString(historyPath()));
            SimPeer printer;
            m_ports->add("com1", &printer);
            // The question comes from the start-up readout, so the answer is queued before start.
            m_dialogs->answer(agree ? korvel::DialogAnswer::Ok : korvel::DialogAnswer::Cancel);
            start();
            QTRY_COMPARE(m_dialogs->messages().size(), std::size_t{1});
            const QString question = QString::fromStdString(m_dialogs->messages()[0]);
            QVERIFY2(question.contains(QStringLiteral("jest uszkodzona")), qPrintable(question));
            QVERIFY(question.contains(QStringLiteral("Odłożyć uszkodzony plik obok")));
            QCOMPARE(m_dialogs->prompts()[0].buttons, korvel::DialogButtons::OkCancel);
            // One more operation on the same history must not bring the question up again,
            // whichever answer was given.
            form().findChild<QAction*>(QStringLiteral("Paragonza1gr1"))->trigger();
            QCoreApplication::processEvents();
            QCOMPARE(m_dialogs->messages().size(), std::size_t{1});
            if (!agree) {
                // After Cancel the folder holds the damaged file alone: no copy, no new database
                // and no WAL files.
                QCOMPARE(historyFiles(), QStringList{QStringLiteral("history.sqlite")});
                QVERIFY(fileText(QString::fromStdString(historyPath())) == damaged);
                continue;
            }
            const QStringList files = historyFiles();
            // The damaged file, history.sqlite and its -wal and -shm companions. SQLite normally
            // removes those two when the last connection closes, so the count is right only while
            // the main window has the history open.
            QCOMPARE(files.size(), 4); // the new history with its WAL files, and the damaged one
            QVERIFY2(files[0].startsWith(QStringLiteral("history-uszkodzona-")), qPrintable(files.join(',')));
            QVERIFY(fileText(m_dir->filePath(files[0])) == damaged);
            korvel::history::HistoryStore h;
            QVERIFY(h.Open(historyPath()));
            const auto ops = h.Operations("KRV00012345");
            QCOMPARE(ops.size(),
                     std::size_t{1}); // the receipt after the answer (the readout before it is lost)
            QCOMPARE(ops[0].kind, std::string("test-receipt"));
        }
    }

    void theHistoryWindowAsksAboutADamagedHistoryOnce()
    {
        SimPeer printer;
        m_ports->add("com1", &printer);
        start();
        const QString other = m_dir->filePath(QStringLiteral("history-other.sqlite"));
        std::ofstream(other.toStdString(), std::ios::binary) << std::string(8192, 'x');
        // Only the history window is pointed at the damaged file. The main window's own history is
        // sound, so any question must come from the history window.
        historia().SetHistoryPath(other.toStdString());
        m_dialogs->answer(korvel::DialogAnswer::Cancel);
        form().findChild<QAction*>(QStringLiteral("Historia1"))->trigger();
        QCOMPARE(m_dialogs->messages().size(), std::size_t{1});
        QVERIFY(QString::fromStdString(m_dialogs->messages()[0]).contains(QStringLiteral("jest uszkodzona")));
        // After Cancel the window still opens, with an empty device list and a note in place of
        // the data.
        QCOMPARE(historia().DeviceCount(), 0);
        QVERIFY(historia()
                    .findChild<QLabel*>(QStringLiteral("Uwagi"))
                    ->text()
                    .contains(QStringLiteral("uszkodzony")));
        // Closing and opening again tests that the refusal is remembered: the message count stays
        // at one.
        historia().findChild<QAction*>(QStringLiteral("Zamknij"))->trigger();
        form().findChild<QAction*>(QStringLiteral("Historia1"))->trigger();
        QCOMPARE(m_dialogs->messages().size(), std::size_t{1});
        QVERIFY(fileText(other) == std::string(8192, 'x'));
    }
};

QTEST_MAIN(HistoriaWindowTest)
#include "test_historia_window.moc"
