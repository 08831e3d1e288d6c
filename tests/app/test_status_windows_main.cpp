// The status menu and the error dictionary reached through the real main
// window, against the in-process virtual printer on the fake line.
#include <QAction>
#include <QLineEdit>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "SimPeer.h"
#include "WindowFixture.h"
#include "app/Error.h"
#include "app/Info.h"
#include "app/Korvelmain.h"
#include "platform/ProgramFolder.h"
#include "ports/DeviceSource.h"
#include "ports/Usbclass.h"
#include "shell/Config.h"

using korvel::test::SimPeer;

namespace {

// Runs the status menu items and the error dictionary through the complete set of application
// windows, with a simulated printer on a fake port. After start() has built the windows and
// discarded the bytes of the start-up readout, a test triggers a menu item by object name and gets
// back just the bytes that item wrote. The texts are then read from the shared information window,
// which keeps its content from one click to the next. Test seams are put in place before each test
// and removed after it.
const char* const kPort = "com1";

} // namespace

class StatusMainWindowTest : public korvel::test::WindowFixture<> {
    Q_OBJECT

private:
    std::unique_ptr<ApplicationWindows> m_windows;

    TKorvelForm& form() { return *m_windows->KorvelForm; }
    TInfoForm& info() { return *m_windows->InfoForm; }

    void start()
    {
        m_windows = CreateApplicationWindows(*m_dialogs);
        QVERIFY(korvel::test::ShowMainWindow(*m_windows));
        // The main window may talk to the printer while it opens. Skipping those bytes lets the
        // first click() return its own output alone.
        skipWritten(kPort);
    }
    // Triggers a menu item of the main window and returns the bytes it wrote;
    // a missing item fails the test and writes nothing.
    std::string click(const char* item)
    {
        auto* action = form().findChild<QAction*>(QString::fromLatin1(item));
        if (action == nullptr) {
            // QVERIFY cannot be used here, because it expands to a plain return and this method
            // returns a string. qFail records the failure, and the empty result lets the caller
            // carry on.
            QTest::qFail(qPrintable(QStringLiteral("no menu item %1").arg(QString::fromLatin1(item))),
                         __FILE__, __LINE__);
            return {};
        }
        action->trigger();
        return freshWritten(kPort);
    }
    bool portClosed() const
    {
        const auto& events = m_ports->events(kPort);
        // Calling back() on an empty list is undefined, so the emptiness test must come first. A
        // port with no events counts as not closed.
        return !events.empty() && events.back().kind == korvel::test::LineEvent::Close;
    }
    QStringList lines() { return {info().Line(1), info().Line(2), info().Line(3), info().Line(4)}; }

private slots:
    void init() { setUpSeams(); }

    void cleanup()
    {
        // The windows were built on the seams, so they must be gone before the seams are removed.
        // Qt Test calls cleanup after a failed test too.
        m_windows.reset();
        tearDownSeams();
    }

    void statusMenuSendsItsBytesAndShowsTheTexts()
    {
        korvel::sim::PrinterOptions options;
        // The two options are there to be seen in the answers: fiscal in the first ENQ line, and
        // the missing paper in the second DLE line.
        options.fiscal = true;
        options.paperOut = true;
        SimPeer printer(options);
        m_ports->add(kPort, &printer);
        start();
        QVERIFY(!info().isVisible());
        form().Printer().SetQuestionAnswer(true);
        auto* answer = form().findChild<QLineEdit*>(QStringLiteral("Answer"));
        QVERIFY(answer != nullptr);

        QCOMPARE(click("ENQ1"), std::string("\x05"));
        QVERIFY(portClosed());
        QVERIFY(info().isVisible());
        QCOMPARE(info().windowTitle(), QStringLiteral("Interpretacja ENQ"));
        QCOMPARE(info().pos(), QPoint(0, 0));
        QCOMPARE(lines(), (QStringList{"Tryb fiskalny.", "Ostatni rozkaz ziterpretowany poprawnie.",
                                       "Drukarka nie jest w stanie transakcji.",
                                       "Ostatnia transakcja zainterpretowana poprawnie."}));
        // 0x6D explains the four lines above: bits 0x08 and 0x04 give fiscal mode and a good last
        // command, the clear 0x02 means no open transaction, and 0x01 a good last transaction.
        QVERIFY(answer->text().endsWith(QStringLiteral("Odpowiedź: 0x6D")));

        QCOMPARE(click("DLE1"), std::string("\x10"));
        QVERIFY(portClosed());
        QCOMPARE(info().windowTitle(), QStringLiteral("Interpretacja DLE"));
        QCOMPARE(lines(), (QStringList{"Drukarka jest w stanie ON-LINE.", "Brak papieru.", {}, {}}));

        QCOMPARE(click("BEL1"), std::string("\x07"));
        QVERIFY(portClosed());

        QCOMPARE(click("PenyStatus1"), std::string("\x1bP0#s\x1b\\"));
        QVERIFY(portClosed());
        // The escape character appears in the field as the text [x1B]. Only the start of the
        // answer is compared, because status values follow it.
        QVERIFY(answer->text().contains(QStringLiteral("Odpowiedź: [x1B]P1#X")));
        // Neither the bell nor the full status touches the information window.
        QCOMPARE(info().windowTitle(), QStringLiteral("Interpretacja DLE"));
        QCOMPARE(info().Line(2), QStringLiteral("Brak papieru."));
    }

    void infoWindowClosesByItselfAndAQueryRestartsIt()
    {
        SimPeer printer;
        m_ports->add(kPort, &printer);
        start();
        click("DLE1");
        info().Timer1Timer();
        info().Timer1Timer();
        QVERIFY(info().isVisible());
        // Two ticks have used up the countdown, so without a restart the next one would close the
        // window. The query sets it to 20 again and the window lasts three more ticks.
        click("ENQ1");
        QCOMPARE(info().Countdown(), 20);
        QCOMPARE(info().Line(1), QStringLiteral("Tryb szkoleniowy."));
        info().Timer1Timer();
        info().Timer1Timer();
        QVERIFY(info().isVisible());
        info().Timer1Timer();
        QVERIFY(!info().isVisible());
    }

    void noPrinterShowsNoCommunication()
    {
        // No printer is added to the port, yet the main window must still open, and both queries
        // must end in the no-communication text.
        start();
        click("ENQ1");
        QVERIFY(info().isVisible());
        QCOMPARE(lines(), (QStringList{"Brak komunikacji", {}, {}, {}}));
        click("DLE1");
        QCOMPARE(info().Line(1), QStringLiteral("Brak komunikacji"));
    }

    void errorCodesItemShowsTheDictionary()
    {
        start();
        TErrorForm& dictionary = *m_windows->ErrorForm;
        QVERIFY(!dictionary.isVisible());
        click("Slownik1");
        QVERIFY(dictionary.isVisible());
        // A second click must leave the dictionary open; the menu item is not a toggle.
        click("Slownik1");
        QVERIFY(dictionary.isVisible());
    }
};

QTEST_MAIN(StatusMainWindowTest)
#include "test_status_windows_main.moc"
