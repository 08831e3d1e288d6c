// The log monitor driven offscreen: the question/answer switch follows the
// window, the exchange of a printer object flows in with time and direction,
// "Za&pisz" writes the log lines alone, the hex view, the cap over a long day,
// and recording the exchange from its menu.
#include <QAction>
#include <QClipboard>
#include <QMenuBar>
#include <QScrollBar>
#include <QtTest>

#include <fstream>
#include <memory>
#include <string>

#include "SimPeer.h"
#include "WindowFixture.h"
#include "app/Korvelmain.h"
#include "link/Conversion.h"
#include "link/Drukarka.h"
#include "logs/ExchangeRecord.h"
#include "logs/Listing.h"
#include "logs/LogSinks.h"
#include "logs/MonitorView.h"
#include "platform/ProgramFolder.h"
#include "ports/DeviceSource.h"
#include "shell/Config.h"

using korvel::test::ScriptedPeer;
using korvel::test::SimPeer;

namespace {

// The name is used both to register the peer and to set up the printer, and it comes back in the
// log lines as <com3>.
const char* const kPort = "com3";
const std::string kStatusFrame = "\x1B"
                                 "P0#s9F\x1B\\";
const std::string kStatusAnswer = "\x1B"
                                  "P1#X0;0\x1B\\";

// Read in binary so that CR LF and single-byte letters arrive unchanged. A file that cannot be
// opened gives an empty string, the same as an empty file, so a test that expects no content must
// check that the file exists.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Splitting an empty text would give a list with one empty string, so an empty screen is answered
// apart and counts as no lines.
QStringList screenLines(const MonitorView* screen)
{
    const QString text = screen->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
}

} // namespace

// Each private slot is one test, run between init and cleanup on a new peer, printer and monitor.
// Log lines go from the printer's log through the sink to the monitor, which keeps them in its
// line store and shows them in the view; tests compare the two. File dialogs and messages go to
// the fixture's dialogs, which take prepared answers and remember what was asked.
class ListingWindowTest : public korvel::test::WindowFixture<> {
    Q_OBJECT

private:
    // The fake ports get a plain pointer to this, so it has to live for as long as a port can be
    // opened on it.
    std::unique_ptr<ScriptedPeer> m_peer;
    std::unique_ptr<DrukarkaClass> m_printer;
    std::unique_ptr<TListingForm> m_monitor;
    // The link from the printer's log to the monitor. The log is given a plain pointer, so the
    // sink stays owned here.
    std::unique_ptr<TextAreaSink> m_sink;

    TListingForm& monitor() { return *m_monitor; }
    MonitorView* screen() { return monitor().EEkran(); }
    // Finds the menu item by its object name and not its caption, so a changed caption does not
    // break the callers.
    void trigger(const char* item)
    {
        auto* a = monitor().findChild<QAction*>(QString::fromLatin1(item));
        // On failure this returns from trigger() alone: the failure is recorded, but the calling
        // test runs on.
        QVERIFY2(a != nullptr, item);
        a->trigger();
    }
    // One status exchange of the printer object: question and answer lines.
    void exchange()
    {
        // The port is opened and closed within one call, so calls can be repeated and none depends
        // on the one before.
        QVERIFY(m_printer->OpenPort());
        QVERIFY(m_printer->SendCommand("0#s"));
        iBuffer answer;
        m_printer->ReadReply(answer, 50);
        m_printer->ClosePort();
    }

private slots:
    void init()
    {
        // Must come first: the ports and dialogs used below belong to the fixture and are needed
        // as soon as the peer and the monitor are set up.
        setUpSeams({});
        m_peer = std::make_unique<ScriptedPeer>();
        m_peer->on(kStatusFrame, kStatusAnswer, 5);
        m_ports->add(kPort, m_peer.get());
        m_printer = std::make_unique<DrukarkaClass>();
        m_printer->SetPort(kPort, 9600);
        m_monitor = std::make_unique<TListingForm>();
        m_monitor->AttachServices(m_printer.get(), m_dialogs.get(), "Program serwisowy drukarek.");
        m_sink = std::make_unique<TextAreaSink>(m_monitor.get());
        // Joined last, when the monitor and the sink both exist. From here on, whatever the
        // printer logs reaches the window.
        m_printer->Log().SetTextArea(m_sink.get());
    }

    void cleanup()
    {
        // The monitor holds plain pointers to the printer and the dialogs, so it goes while both
        // are still there. The seams are taken down last because the peer is registered with the
        // fake ports.
        m_monitor.reset();
        m_sink.reset();
        m_printer.reset();
        m_peer.reset();
        tearDownSeams();
    }

    void menuAndDesign()
    {
        QStringList titles;
        for (QAction* a : monitor().menuBar()->actions())
            titles << a->text();
        // The order counts as well as the captions. The ampersand marks the letter that picks the
        // item from the keyboard.
        QCOMPARE(titles, (QStringList{"&Zamknij", "Za&pisz", "&Kasuj okno", "&Hex", "&Nagrywaj"}));
        QCOMPARE(monitor().windowTitle(), QStringLiteral("Monitor"));
        // The title bar offers no close button, so the window is left through its own menu item,
        // which also turns the log switch off.
        QVERIFY(!(monitor().windowFlags() & Qt::WindowCloseButtonHint));
    }

    void exchangeFlowsWhileShownAndSaveWritesTheLogLines()
    {
        // Hidden: the switch is off, so the question and answer paths add nothing.
        exchange();
        QVERIFY(screenLines(screen()).isEmpty());
        QVERIFY(!m_printer->QuestionAnswer());

        monitor().show();
        // Showing the window turns on the switch in the printer object itself, so question and
        // answer lines are only made while someone can see them.
        QVERIFY(m_printer->QuestionAnswer());
        QVERIFY(Config().ListShowing);
        exchange();
        const QStringList shown = screenLines(screen());
        QCOMPARE(shown.size(), 2);
        // Time of the virtual clock, direction, then the line itself.
        const QRegularExpression time(QStringLiteral("^14:0\\d:\\d\\d\\.\\d\\d\\d "));
        QVERIFY2(time.match(shown[0]).hasMatch(), qPrintable(shown[0]));
        QVERIFY2(time.match(shown[1]).hasMatch(), qPrintable(shown[1]));
        // The time takes 12 characters and a space follows it, so the direction mark stands at
        // position 13.
        QCOMPARE(shown[0].mid(13), QStringLiteral("> <com3><,> Zapytanie: [x1B]P0#s9F[x1B]\\"));
        QCOMPARE(shown[1].mid(13), QStringLiteral("< <com3><,> Odpowiedź: [x1B]P1#X0;0[x1B]\\"));

        // The answer has to be ready before the menu item is triggered, because the dialog is
        // asked and answered inside that call.
        m_dialogs->answerFile(folder() + "dzien.log");
        trigger("Zapisz1");
        const auto& prompt = m_dialogs->prompts().back();
        QCOMPARE(prompt.title, std::string("Zapis pliku na dysk."));
        QCOMPARE(prompt.suggestedName, std::string("Listing.log"));
        QCOMPARE(prompt.text, std::string("Logi(*.log);;Pliki tekstowe(*.txt);;Wszystkie pliki(*.*)"));
        // Neither time nor direction goes into the file. The text is converted to the Windows code
        // page, where the last letter of "Odpowiedź" is the single byte 9F.
        QCOMPARE(fileText(folder() + "dzien.log"),
                 std::string("<com3><,> Zapytanie: [x1B]P0#s9F[x1B]\\\r\n"
                             "<com3><,> Odpowied\x9F: [x1B]P1#X0;0[x1B]\\\r\n"));
        // The folder of the saved file is remembered with its closing separator, which is why file
        // names can be appended to folder() directly.
        QCOMPARE(Config().ListPath, folder());

        // The next save dialog starts in that folder; cancelling writes nothing.
        trigger("Zapisz1");
        // No answer was prepared for this second dialog, so it counts as cancelled, yet it has
        // still been recorded as a prompt and can be examined.
        QCOMPARE(m_dialogs->prompts().back().folder, folder());

        // "Zamknij": the lines stop, the content stays until the next show.
        trigger("Koniec1");
        QVERIFY(!monitor().isVisible());
        QVERIFY(!m_printer->QuestionAnswer());
        QVERIFY(!Config().ListShowing);
        QCOMPARE(screenLines(screen()).size(), 2);
        monitor().show();
        QVERIFY(screenLines(screen()).isEmpty());
    }

    // Uses the application's own set of windows, with their own printer and monitor, and not the
    // monitor made in init.
    void readoutOfTheMainWindowShownLineByLineAndSaved()
    {
        // The device list and the simulated printer are in place before the windows are created,
        // so that the main window has a port to work with.
        m_devices = {korvel::test::plainPort(1)};
        SimPeer printer;
        m_ports->add("com1", &printer);
        auto windows = CreateApplicationWindows(*m_dialogs);
        QVERIFY(korvel::test::ShowMainWindow(*windows));
        TKorvelForm& main = *windows->KorvelForm;
        main.findChild<QAction*>(QStringLiteral("Monitor2"))->trigger();
        TListingForm& shown = *windows->ListingForm;
        QVERIFY(shown.isVisible());
        QVERIFY(main.Printer().QuestionAnswer());

        main.Button1Click();
        // A reference into the window's line store, not a copy, so it may be used only while the
        // windows exist.
        const auto& kept = shown.Lines().lines();
        const QStringList lines = screenLines(shown.EEkran());
        QCOMPARE(static_cast<std::size_t>(lines.size()), kept.size());
        int questions = 0, answers = 0;
        std::string expected;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const QString line = lines[static_cast<int>(i)];
            // Position 15 is past the time with its space (13 characters) and the mark with its
            // own space (2). The rest must be the kept text, line for line.
            QCOMPARE(line.mid(15), QString::fromStdString(kept[i].text));
            // The comparison adds 1 or 0, so each line is counted by the mark at position 13.
            // Lines that are neither question nor answer add to neither count.
            questions += line.mid(13, 1) == QLatin1String(">");
            answers += line.mid(13, 1) == QLatin1String("<");
            // Builds the expected file from the store: each line in the Windows code page with CR
            // LF, the last one included.
            expected += korvel::AnsiFromUtf8(kept[i].text) + "\r\n";
        }
        // The number of exchanges in a readout is not fixed here, only that at least three
        // questions and three answers were seen. A failure prints the whole screen.
        QVERIFY2(questions >= 3 && answers >= 3, qPrintable(lines.join(QLatin1Char('\n'))));
        // The main window shows the same text as the newest line in the monitor.
        QCOMPARE(main.fieldText("Answer"), kept.back().text);

        m_dialogs->answerFile(folder() + "odczyt.log");
        shown.findChild<QAction*>(QStringLiteral("Zapisz1"))->trigger();
        QCOMPARE(fileText(folder() + "odczyt.log"), expected);
        windows.reset();
    }

    void readAnswerReachesTheHiddenMonitor()
    {
        QVERIFY(m_printer->OpenPort());
        char answer[16];
        // No question was sent and the peer offers nothing by itself, so the read fails and the
        // failure is logged.
        QVERIFY(!m_printer->ReadAnswer(answer, sizeof answer));
        m_printer->ClosePort();
        // The monitor was never shown and the switch is off, yet the line arrives: the switch
        // holds back question and answer lines but not this one.
        QCOMPARE(screenLines(screen()).size(), 1);
        QVERIFY(screenLines(screen())[0].endsWith(QStringLiteral("< <com3><,> Brak odpowiedzi")));
    }

    void linesThatCameWhileHiddenAreLaidOutAtTheShow()
    {
        // A view on its own (the monitor window clears its view at every
        // show): past the cap while hidden, it measures nothing until shown,
        // then follows the end and can scroll to the widest line kept.
        korvel::MonitorLines lines(300);
        QWidget window;
        window.resize(400, 200);
        // The window owns the view. The line store is declared before the window, so it is
        // destroyed after the view that reads from it.
        auto* view = new MonitorView(lines, &window);
        view->setGeometry(0, 0, 400, 200);
        const std::string wide(300, 'W');
        for (int i = 0; i < 500; ++i) {
            // One line is far wider than the others. Of 500 lines the last 300 stay, numbers 200
            // to 499, so number 450 ends up at index 250, where its width is looked up below.
            lines.add(i == 450 ? wide : "<com3><,> " + std::to_string(i));
            // The view does not watch the store; it has to be told about each line added.
            view->linesAdded(1);
        }
        // Zero in spite of the wide line, since widths are only measured once the view is shown.
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QScrollBar* v = view->verticalScrollBar();
        QCOMPARE(view->lineCount(), 300);
        QVERIFY(v->maximum() > 0);
        QCOMPARE(v->value(), v->maximum());
        // The scroll range must reach at least the end of the wide line, which is its width less
        // what the viewport already shows.
        QVERIFY(view->horizontalScrollBar()->maximum() >=
                view->fontMetrics().horizontalAdvance(view->lineText(250)) - view->viewport()->width());
    }

    void linesAreSelectedAndCopied()
    {
        monitor().show();
        exchange();
        // The click below is aimed at a position in the view, so the window must really be on
        // screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&monitor()));
        // -1 stands for no selection; otherwise first and last are line indexes, equal when one
        // line is selected.
        QCOMPARE(screen()->selectionFirst(), -1);
        // Two pixels from the top falls within the first line, whatever the font height.
        QTest::mouseClick(screen()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 2));
        QCOMPARE(screen()->selectionFirst(), 0);
        QCOMPARE(screen()->selectionLast(), 0);
        QTest::keyClick(screen(), Qt::Key_C, Qt::ControlModifier);
        // The copy is the line as shown, with time and direction, unlike the saved file.
        QCOMPARE(QGuiApplication::clipboard()->text(), screenLines(screen())[0]);
        QTest::keyClick(screen(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(screen(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), screen()->toPlainText());
    }

    void emptyMonitorSavesAnEmptyFileAndAFailedSaveIsReported()
    {
        monitor().show();
        m_dialogs->answerFile(folder() + "Listing.log");
        trigger("Zapisz1");
        // Checked apart because fileText() gives an empty string for a missing file too.
        QVERIFY(QFile::exists(QString::fromStdString(folder() + "Listing.log")));
        QCOMPARE(fileText(folder() + "Listing.log"), std::string());
        QVERIFY(m_dialogs->messages().empty());

        // The folder "brak" does not exist, so the file cannot be created and exactly one message
        // must appear.
        m_dialogs->answerFile(folder() + "brak/Listing.log");
        trigger("Zapisz1");
        QCOMPARE(m_dialogs->messages().size(), std::size_t(1));
        QVERIFY(m_dialogs->messages()[0].find("Nie można zapisać pliku") != std::string::npos);
    }

    void kasujOknoAndHexView()
    {
        monitor().show();
        exchange();
        // The item is a toggle: triggered once it shows hex, triggered again it goes back to text.
        trigger("Hex1");
        QVERIFY(monitor().HexView());
        QStringList shown = screenLines(screen());
        QCOMPARE(shown.size(), 2);
        // Lines already on screen change form as well, since the view is drawn from the stored
        // text. The time and mark before them stay as they were.
        QCOMPARE(shown[0].mid(13), QStringLiteral("> <com3><,> Zapytanie: 1B 50 30 23 73 39 46 1B 5C"));
        QVERIFY(shown[1].endsWith(QStringLiteral("Odpowiedź: 1B 50 31 23 58 30 3B 30 1B 5C")));
        exchange(); // new lines come in hex too
        QVERIFY(screenLines(screen()).last().endsWith(QStringLiteral("1B 50 31 23 58 30 3B 30 1B 5C")));
        trigger("Hex1");
        QVERIFY(screenLines(screen()).last().endsWith(QStringLiteral("[x1B]P1#X0;0[x1B]\\")));

        trigger("Wyczy1");
        QVERIFY(screenLines(screen()).isEmpty());
        // Clearing empties the line store and not just the view, so the old lines cannot come back
        // on a later redraw or save.
        QCOMPARE(monitor().Lines().size(), std::size_t(0));
    }

    // The window keeps the newest lines up to the cap, in the order they
    // came, on screen and in its line store alike. (Time and memory are the
    // benchmark's.)
    void hundredThousandLinesKeepTheNewestAtTheCapInOrder()
    {
        monitor().show();
        // The space at the end keeps the number apart, so a line ending in " 5" cannot be mistaken
        // for one ending in 15.
        const std::string line = "<com3><,> Zapytanie: [x1B]P1;0;0;0;0;0;0;0$t[x1B]\\ ";
        constexpr int kLines = 100000;
        for (int i = 0; i < kLines; ++i) {
            m_sink->addLine(line + std::to_string(i));
            // Pending events are handled every 1000 lines, so the view is updated along the way
            // and not only once at the end.
            if (i % 1000 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        QCOMPARE(static_cast<std::size_t>(screen()->lineCount()), korvel::kMonitorLineCap);
        QCOMPARE(monitor().Lines().size(), korvel::kMonitorLineCap);
        const QStringList shown = screenLines(screen());
        QCOMPARE(static_cast<std::size_t>(shown.size()), korvel::kMonitorLineCap);
        // The number of the oldest line that may remain: with N lines kept, numbers 100000 - N to
        // 99999.
        const int first = kLines - static_cast<int>(korvel::kMonitorLineCap);
        // Mistakes are counted and compared once after the loop, so a shift in the order gives one
        // failure with its size.
        int wrong = 0;
        std::size_t i = 0;
        for (const korvel::MonitorLine& kept : monitor().Lines().lines()) {
            const std::string expected = line + std::to_string(first + static_cast<int>(i));
            if (kept.text != expected || !shown[static_cast<int>(i)].endsWith(QString::fromStdString(
                                             " " + std::to_string(first + static_cast<int>(i)))))
                ++wrong;
            ++i;
        }
        QCOMPARE(wrong, 0);
    }

    void recordMenuRecordsTheExchangeToAFile()
    {
        monitor().show();
        // Cancelled: nothing starts.
        trigger("Nagrywaj1");
        // No file name was prepared, so the dialog is cancelled, and neither the window nor the
        // recorder may be left switched on.
        QVERIFY(!monitor().Recording());
        QVERIFY(!korvel::ExchangeRecordingActive());

        const std::string path = folder() + "wymiana.rec";
        m_dialogs->answerFile(path);
        trigger("Nagrywaj1");
        QCOMPARE(m_dialogs->prompts().back().suggestedName, std::string("Wymiana.rec"));
        // The window's own flag, the check mark on the menu item and the recorder must agree, at
        // the start and again after the stop.
        QVERIFY(monitor().Recording());
        QVERIFY(monitor().findChild<QAction*>(QStringLiteral("Nagrywaj1"))->isChecked());
        exchange();
        // While a recording runs the same item stops it, without asking for a file.
        trigger("Nagrywaj1");
        QVERIFY(!monitor().Recording());
        QVERIFY(!korvel::ExchangeRecordingActive());
        const std::string text = fileText(path);
        QVERIFY(text.find(" > 1B 50 30 23 73 39 46 1B 5C\r\n") != std::string::npos);
        QVERIFY(text.find(" < 1B 50 31 23 58 30 3B 30 1B 5C") != std::string::npos);

        // A recording that cannot start is reported.
        m_dialogs->answerFile(folder() + "brak/x.rec");
        trigger("Nagrywaj1");
        // After a failed start the window must not show a recording that the recorder does not
        // have.
        QVERIFY(!monitor().Recording());
        QVERIFY(m_dialogs->messages().back().find("Nie można rozpocząć zapisu wymiany") != std::string::npos);
    }

    void firstShowCentresAndStoredBoundsComeBack()
    {
        // The window was created and sized without being shown: nothing stored.
        QCOMPARE(Config().ListWidth, 0);
        QCOMPARE(Config().ListHeight, 0);
        monitor().show();
        QCoreApplication::processEvents();
        const QRect area = monitor().screen()->geometry();
        // Centred by the outer frame, title bar and borders included, not by the client area. An
        // odd difference is rounded down: 499 left over gives 249.
        const QSize outer = monitor().frameGeometry().size();
        QCOMPARE(monitor().x(), area.left() + (area.width() - outer.width()) / 2);
        QCOMPARE(monitor().y(), area.top() + (area.height() - outer.height()) / 2);
        QVERIFY(Config().ListShowing);

        // Moved and resized, then shown again: at the stored place and size.
        monitor().move(7, 9);
        monitor().resize(420, 240);
        QCoreApplication::processEvents();
        trigger("Koniec1");
        QVERIFY(!Config().ListShowing);
        monitor().show();
        QCoreApplication::processEvents();
        // The stored place now wins over centring, although the window was hidden in between.
        QCOMPARE(monitor().pos(), QPoint(7, 9));
        QCOMPARE(monitor().size(), QSize(420, 240));
    }

    void resizeStretchesTheScreenAndStoresTheBounds()
    {
        monitor().show();
        monitor().resize(500, 260);
        QCoreApplication::processEvents();
        const QWidget* client = monitor().client();
        // The view keeps its top left corner and grows to leave 5 pixels free at the right and at
        // the bottom. With its left edge at 5, a client 500 wide gives 490.
        QCOMPARE(screen()->width(), client->width() - 5 - screen()->x());
        QCOMPARE(screen()->height(), client->height() - 5 - screen()->y());
        // The size is stored at the resize itself, without waiting for the window to be closed.
        QCOMPARE(Config().ListWidth, monitor().width());
        QCOMPARE(Config().ListHeight, monitor().height());
    }
};

// Supplies main() with a QApplication and runs the slots. The class is declared in a .cpp file, so
// its generated moc code has to be included after it.
QTEST_MAIN(ListingWindowTest)
#include "test_listing_window.moc"
