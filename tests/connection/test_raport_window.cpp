// The "Raport wyszukiwania" window offscreen: what it says before any search,
// the report of a failed connect (ConnectPrinter over the fake line with the
// virtual printer at another speed and a silent port), its menu and margins,
// and the main window's menu command that shows it after the start's search.
#include <QAction>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QtTest>

#include "ProbePeers.h"
#include "SimPeer.h"
#include "TestWindow.h"
#include "app/ApplicationWindows.h"
#include "app/MainWindowFixture.h"
#include "connection/Raportwyszukiwania.h"
#include "connection/SearchReport.h"
#include "shell/Screenbiblio.h"

using namespace korvel::test;

class TestRaportWindow : public MainWindowFixture {
    Q_OBJECT

private slots:
    void init() { korvel::StoreLastSearch({}); }

    void mainWindowMenuShowsTheSearchOfTheStart()
    {
        setUp();
        // The start connects to com1, where no device is: every try says why.
        start();
        QAction* item = form().findChild<QAction*>(QStringLiteral("RaportWyszukiwania1"));
        QVERIFY(item != nullptr);
        QCOMPARE(item->text(), QStringLiteral("Raport &wyszukiwania"));
        item->trigger();
        TRaportWyszukiwaniaForm* report = &m_windows->RaportWyszukiwania();
        QVERIFY(report->isVisible());
        const QString text = report->Raport()->toPlainText();
        QVERIFY2(text.startsWith(QStringLiteral("Wynik wyszukiwania: -1")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Port com1, 38400 bodów (bez opisu portu)")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("werdykt: port nie istnieje")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("wskazówka: Port com1 ")), qPrintable(text));
        tearDown();
    }

    void beforeAnySearch()
    {
        TRaportWyszukiwaniaForm form;
        QCOMPARE(form.objectName(), QStringLiteral("RaportWyszukiwaniaForm"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Raport wyszukiwania"));
        form.ShowReport();
        QVERIFY(form.isVisible());
        QVERIFY(form.Raport()->isReadOnly());
        QVERIFY(form.Raport()->toPlainText().startsWith(QStringLiteral("Nie szukano jeszcze drukarki.")));
        // The text area ends the layout margin before the client area's edges.
        const QWidget* client = form.Raport()->parentWidget();
        QCOMPARE(form.Raport()->x(), korvel::LayoutMargin());
        QCOMPARE(form.Raport()->geometry().right() + 1 + korvel::LayoutMargin(), client->width());
        QCOMPARE(form.Raport()->geometry().bottom() + 1 + korvel::LayoutMargin(), client->height());
        auto* zakoncz = form.menuBar()->findChild<QAction*>(QStringLiteral("Zakoncz"));
        QVERIFY(zakoncz != nullptr);
        zakoncz->trigger();
        QVERIFY(!form.isVisible());
    }

    void showsTheLastConnectsSearch()
    {
        VirtualClock clock;
        FakePorts ports(clock);
        korvel::sim::PrinterOptions at38400;
        at38400.speed = 38400;
        SimPeer printer(at38400);
        ports.add("com5", &printer);

        TRaportWyszukiwaniaForm form;
        form.ShowReport();
        TestWindow window;
        window.portName = "com5";
        window.speed = 9600;
        QCOMPARE(ConnectPrinter(window), kProbeFiscalPrinter);
        // Shown already: the menu command reads the report afresh.
        form.ShowReport();
        const QString text = form.Raport()->toPlainText();
        QVERIFY2(text.startsWith(QStringLiteral("Wynik wyszukiwania: 1 (drukarka fiskalna)")),
                 qPrintable(text));
        for (const char* part :
             {"Port com5, 9600 bodów (bez opisu portu)", "  werdykt: nic nie odpowiada przy 9600 bodów",
              "Port com5, 19200 bodów (bez opisu portu)", "Port com5, 38400 bodów (bez opisu portu)",
              "  werdykt: odpowiada drukarka fiskalna", "ms wysłano:  [x10][x05]"}) {
            QVERIFY2(text.contains(QString::fromUtf8(part)), part);
        }

        // A search that finds nothing replaces it; Odśwież shows the new one.
        window.portName = "com6";
        ScriptedPeer silent;
        ports.add("com6", &silent);
        QCOMPARE(ConnectPrinter(window), kProbeNoAnswer);
        form.menuBar()->findChild<QAction*>(QStringLiteral("Odswiez"))->trigger();
        const QString failed = form.Raport()->toPlainText();
        QVERIFY2(failed.startsWith(QStringLiteral("Wynik wyszukiwania: -1")), qPrintable(failed));
        QVERIFY(failed.contains(QStringLiteral("Port com6, 38400 bodów")));
        QVERIFY(failed.contains(QStringLiteral("Sprawdź kabel, zasilanie drukarki i czy to właściwy port.")));
        QVERIFY(!failed.contains(QStringLiteral("com5")));
    }
};

QTEST_MAIN(TestRaportWindow)
#include "test_raport_window.moc"
