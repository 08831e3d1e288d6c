// The information window, the error dictionary and the status handlers,
// driven offscreen against a scripted printer on the fake line.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <string>

#include "FakeLine.h"
#include "VirtualClock.h"
#include "app/Error.h"
#include "app/Info.h"
#include "app/PrinterErrors.h"
#include "app/StatusActions.h"
#include "link/Drukarka.h"
#include "shell/Screenbiblio.h"

using korvel::test::FakePorts;
using korvel::test::ScriptedPeer;
using korvel::test::VirtualClock;

namespace {

// Drives the information window, the error dictionary and the status handlers directly, without
// the main window. For the handlers a Bench joins a printer object to a scripted peer on a fake
// port, so a test scripts an answer, calls a handler, then looks at the bytes written, the port
// events and the window. The countdown is moved by calling the timer's handler by hand, so no test
// waits for real seconds. The dictionary tests need no printer: they send key presses to the edit
// field and read the description area.
const char* const kPort = "com3";

QStringList infoLines(const TInfoForm& info)
{
    return {info.Line(1), info.Line(2), info.Line(3), info.Line(4)};
}

// Takes the expected text from PrinterErrorText itself, so a comparison with it proves that the
// form looked up the right number, not that the wording is right. The fixed line counts in the
// tests are the independent check.
QStringList splitDescription(unsigned int number)
{
    const QString text = QString::fromStdString(PrinterErrorText(number));
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
}

QStringList screenLines(const QPlainTextEdit* screen)
{
    // Splitting an empty QString gives a list with one empty string. Returning an empty list
    // instead makes a blank screen count as 0 lines, the same as an unknown number in
    // splitDescription.
    const QString text = screen->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
}

// The printer at com3 on the fake line, in virtual time.
struct Bench {
    // The order of these members matters. The ports are built from the clock, and the printer
    // comes after ports and peer, so it is destroyed before them.
    VirtualClock clock;
    FakePorts ports{clock};
    ScriptedPeer peer;
    DrukarkaClass printer;
    TInfoForm info;

    Bench()
    {
        // The ports receive a pointer to the peer, so the peer has to live as long as the line is
        // in use; keeping both in one Bench ensures that.
        ports.add(kPort, &peer);
        printer.SetPort(kPort, 9600);
    }
    std::string written() const { return ports.written(kPort); }
};

} // namespace

class StatusWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void infoWindowCountsDownAndClosesOnTheThirdTick();
    void infoWindowStacksItsLines();

    // Qt Test pairs this slot with the test by the _data suffix and runs it first to build the
    // rows. Rename one and the other must follow.
    void enqAndDleAnswersFillTheInfoWindow_data();
    void enqAndDleAnswersFillTheInfoWindow();
    void unopenablePortShowsNoCommunication();
    void queryWhileOpenRefreshesAndRestartsTheCountdown();
    void bellAndFullStatusSendTheirBytesAndShowNothing();
    void handlersDoNothingDuringAnExchange();

    void dictionaryFollowsTypedCharacters();
    void dictionaryShowsNothingForUnknownAndNegativeNumbers();
    void dictionaryShowCentresAndClosesThroughItsMenu();
};

// With a 10000 ms interval and a countdown of 20, two ticks bring the count to 0 with the window
// still open, and the third closes it, 30 seconds after it was shown.
void StatusWindowsTest::infoWindowCountsDownAndClosesOnTheThirdTick()
{
    TInfoForm info;
    QVERIFY(!info.Timer1()->isActive());
    QCOMPARE(info.Timer1()->interval(), 10000);
    info.show();
    QCOMPARE(info.pos(), QPoint(0, 0));
    QVERIFY(info.Timer1()->isActive());
    QCOMPARE(info.Countdown(), 20);
    info.Timer1Timer();
    info.Timer1Timer();
    QVERIFY(info.isVisible());
    QCOMPARE(info.Countdown(), 0);
    // The third tick arrives through the timer itself.
    QVERIFY(QMetaObject::invokeMethod(info.Timer1(), "timeout", Qt::DirectConnection));
    // The direct connection runs the handler inside invokeMethod, so the result can be checked at
    // once without an event loop. This step also proves that the timer is connected to the
    // handler, which the two calls by hand do not.
    QVERIFY(!info.isVisible());
    QVERIFY(!info.Timer1()->isActive());
}

void StatusWindowsTest::infoWindowStacksItsLines()
{
    TInfoForm info;
    // Gives one label a text first, so that the empty labels checked below show the clearing at
    // work and not just the initial state.
    info.SetLine(2, QStringLiteral("x"));
    info.ClearInfoLines();
    const auto* first = info.findChild<QLabel*>(QStringLiteral("Label1"));
    QVERIFY(first != nullptr);
    QVERIFY(!(info.windowFlags() & Qt::WindowCloseButtonHint));
    for (int n = 1; n <= 4; ++n) {
        const auto* label = info.findChild<QLabel*>(QStringLiteral("Label%1").arg(n));
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), QString());
        QCOMPARE(label->font(), korvel::InfoFont().font);
        QCOMPARE(label->x(), first->x());
        // Each label sits one label height plus 5 pixels below the one before. With a height of 16
        // the offsets from the first are 0, 21, 42 and 63.
        QCOMPARE(label->y(), first->y() + (n - 1) * (first->height() + 5));
    }
}

void StatusWindowsTest::enqAndDleAnswersFillTheInfoWindow_data()
{
    QTest::addColumn<bool>("enq");
    QTest::addColumn<QByteArray>("answer"); // empty: the printer stays silent
    QTest::addColumn<QStringList>("lines");

    const QStringList none{QStringLiteral("Brak komunikacji"), {}, {}, {}};
    QTest::newRow("ENQ 0x60") << true << QByteArray("\x60")
                              << QStringList{"Tryb szkoleniowy.", "Bład w interpretacji ostatniego rozkazu.",
                                             "Drukarka nie jest w stanie transakcji.",
                                             "Błąd w interpretacji ostatniej transakcji."};
    QTest::newRow("ENQ 0x6C") << true << QByteArray("\x6C")
                              << QStringList{"Tryb fiskalny.", "Ostatni rozkaz ziterpretowany poprawnie.",
                                             "Drukarka nie jest w stanie transakcji.",
                                             "Błąd w interpretacji ostatniej transakcji."};
    QTest::newRow("ENQ silent") << true << QByteArray() << none;
    // The length has to be given: QByteArray("\0") would stop at the terminator and be empty,
    // which in this table means a silent printer. Here the printer does answer, with a zero byte,
    // and the result must still be no communication.
    QTest::newRow("ENQ 0x00") << true << QByteArray(1, '\0') << none;
    QTest::newRow("ENQ 0x80") << true << QByteArray("\x80") << none;
    QTest::newRow("DLE 0x75") << false << QByteArray("\x75")
                              << QStringList{"Błąd mechanizmu lub sterownika.", "Papier założony.", {}, {}};
    QTest::newRow("DLE 0x76") << false << QByteArray("\x76")
                              << QStringList{"Drukarka jest w stanie ON-LINE.", "Brak papieru.", {}, {}};
    QTest::newRow("DLE silent") << false << QByteArray() << none;
    QTest::newRow("DLE 0xFF") << false << QByteArray("\xFF") << none;
}

void StatusWindowsTest::enqAndDleAnswersFillTheInfoWindow()
{
    QFETCH(bool, enq);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, lines);

    Bench b;
    // The whole query is a single byte, 0x05 for ENQ and 0x10 for DLE. The same string triggers
    // the scripted answer and is the exact output expected, so a repeated query would fail the
    // comparison.
    const std::string query = enq ? "\x05" : "\x10";
    if (!answer.isEmpty())
        b.peer.on(query, answer.toStdString(), 3);
    if (enq) {
        ShowEnqStatus(b.printer, b.info);
    } else {
        ShowDleStatus(b.printer, b.info);
    }
    QCOMPARE(b.written(), query);
    QVERIFY(b.info.isVisible());
    QCOMPARE(b.info.windowTitle(),
             enq ? QStringLiteral("Interpretacja ENQ") : QStringLiteral("Interpretacja DLE"));
    QCOMPARE(infoLines(b.info), lines);
    QVERIFY(!b.printer.InExchange());
    // The port is closed again after the query.
    const auto& events = b.ports.events(kPort);
    QVERIFY(!events.empty());
    QCOMPARE(events.back().kind, korvel::test::LineEvent::Close);
}

// A port that cannot be opened must look to the user like a silent printer: the window still
// appears, and nothing is written to the line.
void StatusWindowsTest::unopenablePortShowsNoCommunication()
{
    Bench b;
    b.ports.refuse(kPort, korvel::LineFailure::Busy);
    ShowEnqStatus(b.printer, b.info);
    QVERIFY(b.info.isVisible());
    QCOMPARE(b.info.Line(1), QStringLiteral("Brak komunikacji"));
    QCOMPARE(b.written(), std::string());
}

void StatusWindowsTest::queryWhileOpenRefreshesAndRestartsTheCountdown()
{
    Bench b;
    b.peer.on("\x10", "\x76");
    b.peer.on("\x05", "\x6C");
    ShowDleStatus(b.printer, b.info);
    QCOMPARE(b.info.Line(1), QStringLiteral("Drukarka jest w stanie ON-LINE."));
    b.info.Timer1Timer();
    b.info.Timer1Timer(); // 20 s after the DLE query
    QCOMPARE(b.info.Countdown(), 0);

    // At countdown 0 the next tick would close the window. The new query has to set it back to 20,
    // so that three more ticks are needed, and replace the title and lines left by the DLE answer.
    ShowEnqStatus(b.printer, b.info);
    QVERIFY(b.info.isVisible());
    QCOMPARE(b.info.windowTitle(), QStringLiteral("Interpretacja ENQ"));
    QCOMPARE(b.info.Line(1), QStringLiteral("Tryb fiskalny."));
    QCOMPARE(b.info.Line(4), QStringLiteral("Błąd w interpretacji ostatniej transakcji."));
    QCOMPARE(b.info.Countdown(), 20);
    QVERIFY(b.info.Timer1()->isActive());
    b.info.Timer1Timer();
    b.info.Timer1Timer();
    QVERIFY(b.info.isVisible());
    b.info.Timer1Timer();
    QVERIFY(!b.info.isVisible());
}

void StatusWindowsTest::bellAndFullStatusSendTheirBytesAndShowNothing()
{
    Bench b;
    RingBell(b.printer);
    QCOMPARE(b.written(), std::string("\x07"));

    b.peer.on(std::string("\x1bP0#s\x1b\\"),
              "\x1bP1#X0;0;0;0;0;0;9;5;1;23.00;8.00;5.00;0.00;0.00;100.00;101.00;0;"
              "1.00;2.00;3.00;4.00;5.00;6.00;7.00;ABC12345678\x1b\\");
    RequestFullStatus(b.printer);
    // The written bytes add up over the life of the Bench, so the bell's 0x07 is still in front of
    // the status request.
    QCOMPARE(b.written(), std::string("\x07\x1bP0#s\x1b\\"));
    QVERIFY(!b.info.isVisible());
    QVERIFY(!b.printer.InExchange());
    QCOMPARE(b.ports.events(kPort).back().kind, korvel::test::LineEvent::Close);
}

void StatusWindowsTest::handlersDoNothingDuringAnExchange()
{
    Bench b;
    b.peer.on("\x05", "\x6C");
    // Sets the flag by hand, as if another exchange were under way. The ENQ answer is scripted, so
    // a handler that went ahead would leave bytes and a visible window behind.
    b.printer.SetInExchange(true);
    ShowEnqStatus(b.printer, b.info);
    ShowDleStatus(b.printer, b.info);
    RingBell(b.printer);
    RequestFullStatus(b.printer);
    QCOMPARE(b.written(), std::string());
    // The handlers must stop before trying the port, not just before writing to it.
    QVERIFY(b.ports.openAttempts().empty());
    QVERIFY(!b.info.isVisible());
    // The flag belongs to the running exchange, so a handler that declines to run must leave it
    // set.
    QVERIFY(b.printer.InExchange());
}

void StatusWindowsTest::dictionaryFollowsTypedCharacters()
{
    TErrorForm form;
    ShowErrorDictionary(form);
    auto* edit = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* screen = form.findChild<QPlainTextEdit*>(QStringLiteral("EEkran"));
    QVERIFY(edit != nullptr && screen != nullptr);
    QVERIFY(screen->isReadOnly());

    QTest::keyClick(edit, Qt::Key_1);
    QCOMPARE(screenLines(screen), splitDescription(1));
    QCOMPARE(screenLines(screen).size(), 3);
    QTest::keyClick(edit, Qt::Key_2);
    QCOMPARE(screenLines(screen), splitDescription(12));
    QTest::keyClick(edit, Qt::Key_A);
    QCOMPARE(edit->text(), QStringLiteral("12a"));
    // The letter stays in the field, but the number is still 12.
    QCOMPARE(screenLines(screen), splitDescription(12));

    // Backspace counts as a character after the text it shortens.
    QTest::keyClick(edit, Qt::Key_Backspace);
    // This key press is judged with the field still at "12", so the description stays that of 12
    // although the field ends up as "1".
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("1"));
    QCOMPARE(screenLines(screen), splitDescription(12));

    // Without clearing, the digits typed next would join the "1" left over and be looked up as
    // 124.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("24"));
    QCOMPARE(screenLines(screen).size(), 3);
    QCOMPARE(screenLines(screen), splitDescription(24));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("99"));
    QCOMPARE(screenLines(screen).size(), 4);
    QCOMPARE(screenLines(screen).at(3), QStringLiteral("4) rozkaz nierozpoznany"));

    // Letters only: the number is 0, whose text shows.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QCOMPARE(screenLines(screen), splitDescription(0));
}

void StatusWindowsTest::dictionaryShowsNothingForUnknownAndNegativeNumbers()
{
    TErrorForm form;
    form.show();
    auto* edit = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* screen = form.findChild<QPlainTextEdit*>(QStringLiteral("EEkran"));
    // "15" and "100" pass through 1, which has a description, so the last digit must also wipe the
    // text already on the screen.
    for (const char* typed : {"15", "97", "100", "-1", "-12"}) {
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(typed));
        QVERIFY2(screen->toPlainText().isEmpty(), typed);
    }
}

void StatusWindowsTest::dictionaryShowCentresAndClosesThroughItsMenu()
{
    TErrorForm form;
    auto* edit = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* screen = form.findChild<QPlainTextEdit*>(QStringLiteral("EEkran"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Opis błędów"));
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    ShowErrorDictionary(form);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.findChild<QLabel*>(QStringLiteral("Label1"))->font(), korvel::InfoFont().font);
    QCOMPARE(screen->font(), korvel::WindowFont().font);
    QCOMPARE(edit->font(), korvel::EditFont().font);
    // Centring is measured on the full screen and on the outer frame with its title bar. The
    // division drops a remainder: a frame 301 wide on a screen 800 wide starts at 249.
    const QRect area = form.screen()->geometry();
    const QRect outer = form.frameGeometry();
    QCOMPARE(outer.left(), area.left() + (area.width() - outer.width()) / 2);
    QCOMPARE(outer.top(), area.top() + (area.height() - outer.height()) / 2);

    // The description area ends 5 pixels before the client area's edges.
    form.resize(600, 400);
    const QWidget* client = form.centralWidget();
    // QRect::right() is left + width - 1, hence the + 1. In a client area 600 wide, right() is 594
    // and the edge is 595, which is 600 - 5.
    QCOMPARE(screen->geometry().right() + 1, client->width() - 5);
    QCOMPARE(screen->geometry().bottom() + 1, client->height() - 5);

    // A second call keeps it open; a new show empties the description.
    QTest::keyClick(edit, Qt::Key_7);
    QVERIFY(!screen->toPlainText().isEmpty());
    ShowErrorDictionary(form);
    QVERIFY(form.isVisible());
    // The form was already visible, so this call must not count as a new show and lose the user's
    // text.
    QVERIFY(!screen->toPlainText().isEmpty());

    auto* close = form.findChild<QAction*>(QStringLiteral("Zamknij1"));
    QVERIFY(close != nullptr);
    QCOMPARE(close->text(), QStringLiteral("&Zamknij"));
    close->trigger();
    QVERIFY(!form.isVisible());
    ShowErrorDictionary(form);
    QVERIFY(screen->toPlainText().isEmpty());
}

// QTEST_MAIN creates the QApplication that the widgets need. The moc include has to follow because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(StatusWindowsTest)
#include "test_status_windows.moc"
