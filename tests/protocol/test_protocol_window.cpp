// "Drukuj protokół" in the history window: the company's data kept through
// "Dane serwisu...", the protocol of the selected operation and of its visit
// saved as PDF (read back with pdftotext), and a request without a selected
// operation told rather than guessed.
#include <QDialog>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include "app/MainWindowFixture.h"
#include "history/Historia.h"
#include "history/Protocol.h"

// Each test drives the real window through its actions and buttons. Answers for the file dialog
// are set in m_dialogs beforehand, and messages shown to the user are collected there.
class ProtocolWindowTest : public MainWindowFixture {
    Q_OBJECT

    THistoriaForm& historia() { return m_windows->Historia(); }
    QString pdfText(const QString& pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // A program that cannot start or takes over 20 seconds gives an empty text, so the first
        // check for a title fails and prints what was read.
        if (!p.waitForFinished(20000))
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // A header write of the virtual printer, then the history window on it.
    void headerWritten()
    {
        // The printer must be on its port before this is called. Writing the header puts an
        // operation into the history, and only then is the history window opened on it.
        start();
        form().setFieldText("Line1", "SKLEP Żabka");
        QTest::mouseClick(find<QPushButton>("WHeader"), Qt::LeftButton);
        form().findChild<QAction*>(QStringLiteral("Historia1"))->trigger();
        // The company's own copy of the template in the settings folder.
        QFile::copy(QStringLiteral(KORVEL_SOURCE_DIR "/templates/protocol/protokol.html"),
                    m_dir->filePath(QStringLiteral("protokol.html")));
        // Selects the device but none of its operations; the last test relies on that.
        historia().Devices()->selectRow(0);
    }

private slots:
    // Qt Test calls init() and cleanup() around every test slot, so the fixture is set up anew for
    // each one.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void savesTheProtocolOfAnOperationAndOfItsVisit()
    {
        SimPeer printer;
        m_ports->add("com1", &printer);
        headerWritten();
        QPushButton* button = historia().ProtocolButton();
        QVERIFY(button);
        QCOMPARE(button->objectName(), QStringLiteral("DrukujProtokol"));
        QCOMPARE(button->text(), QStringLiteral("Drukuj protokół"));
        // The button must lie wholly inside the client area, so a layout that cuts it off fails
        // here.
        QVERIFY(historia().client()->rect().contains(button->geometry()));

        historia().findChild<QAction*>(QStringLiteral("DaneSerwisu"))->trigger();
        // The trigger returns with the dialog still open, which is why the test can fill it in and
        // click its button itself.
        QDialog* data = historia().ServiceDataDialog();
        QVERIFY(data && data->isVisible());
        data->findChild<QLineEdit*>(QStringLiteral("Firma"))->setText(QStringLiteral("Serwis Kas Łódź"));
        data->findChild<QLineEdit*>(QStringLiteral("Adres"))->setText(QStringLiteral("ul. Źródlana 7"));
        data->findChild<QLineEdit*>(QStringLiteral("Serwisant"))->setText(QStringLiteral("Jan Gęśla"));
        QTest::mouseClick(data->findChild<QPushButton*>(QStringLiteral("DaneSerwisuOK")), Qt::LeftButton);
        QVERIFY(!data->isVisible());
        // Read back from the settings folder rather than from the dialog, which proves that OK
        // saved the data.
        const korvel::protocol::ProtocolSettings s =
            korvel::protocol::LoadProtocolSettings(m_dir->path().toStdString());
        QCOMPARE(QString::fromStdString(s.company), QStringLiteral("Serwis Kas Łódź"));
        QCOMPARE(QString::fromStdString(s.technician), QStringLiteral("Jan Gęśla"));

        // Rows count from 0, so this is the second one: the header write, as the checks for "SKLEP
        // Żabka" and against "Odczyt" confirm.
        historia().OperationsTable()->selectRow(1);
        const QString operation = m_dir->filePath(QStringLiteral("operacja.pdf"));
        // The answer has to be in place before the trigger, because the action asks for the file
        // name while it runs.
        m_dialogs->answerFile(operation.toStdString());
        historia().findChild<QAction*>(QStringLiteral("ProtokolOperacjiPdf"))->trigger();
        const std::vector<std::string> told = m_dialogs->messages();
        // The condition in the message keeps front() away from an empty list.
        QVERIFY2(told.empty(), told.empty() ? "" : told.front().c_str());
        const QString one = pdfText(operation);
        QVERIFY2(one.contains(QStringLiteral("Protokół operacji serwisowej")), qPrintable(one));
        QVERIFY(one.contains(QStringLiteral("Serwis Kas Łódź")));
        QVERIFY(one.contains(QStringLiteral("Jan Gęśla")));
        QVERIFY(one.contains(QStringLiteral("SKLEP Żabka")));
        // The readout belongs to the same visit but not to this operation. The visit's protocol
        // below must hold both.
        QVERIFY(!one.contains(QStringLiteral("Odczyt")));

        const QString visit = m_dir->filePath(QStringLiteral("wizyta.pdf"));
        m_dialogs->answerFile(visit.toStdString());
        // The selection has not changed, so the visit is found through the selected operation.
        historia().findChild<QAction*>(QStringLiteral("ProtokolWizytyPdf"))->trigger();
        const QString all = pdfText(visit);
        QVERIFY2(all.contains(QStringLiteral("Protokół wizyty serwisowej")), qPrintable(all));
        QVERIFY(all.contains(QStringLiteral("Odczyt")));
        QVERIFY(all.contains(QStringLiteral("Nagłówek")));
    }

    void printsThroughThePrinterOfThePrintDialog()
    {
        SimPeer printer;
        m_ports->add("com1", &printer);
        headerWritten();
        historia().OperationsTable()->selectRow(1);
        // A printer set to write PDF stands in for the one chosen in the print dialog. It needs no
        // device, and the output can be read back like a saved protocol.
        QPrinter paper(QPrinter::HighResolution);
        const QString out = m_dir->filePath(QStringLiteral("wydruk.pdf"));
        paper.setOutputFormat(QPrinter::PdfFormat);
        paper.setOutputFileName(out);
        // False asks for the visit, as the title checked below shows.
        QVERIFY(historia().PrintProtocolTo(false, paper));
        const QString text = pdfText(out);
        QVERIFY2(text.contains(QStringLiteral("Protokół wizyty serwisowej")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("SKLEP Żabka")));
        QVERIFY(text.contains(QStringLiteral("Strona 1 z 1")));
    }

    void anOperationProtocolNeedsASelectedOperation()
    {
        SimPeer printer;
        m_ports->add("com1", &printer);
        headerWritten();
        // A file name is supplied although none should be asked for. Were the request carried out
        // after all, nic.pdf would appear and the last check would fail.
        m_dialogs->answerFile(m_dir->filePath(QStringLiteral("nic.pdf")).toStdString());
        historia().findChild<QAction*>(QStringLiteral("ProtokolOperacjiPdf"))->trigger();
        // QCOMPARE leaves the test when the count differs, so the first message is read only if it
        // exists.
        QCOMPARE(m_dialogs->messages().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(m_dialogs->messages()[0]),
                 QStringLiteral("Wybierz operację, której protokół ma powstać."));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("nic.pdf"))));
    }
};

QTEST_MAIN(ProtocolWindowTest)
#include "test_protocol_window.moc"
