// The command editor, the source editor with its messages window, and the
// file sender driven as windows (offscreen) through their menus, with
// pre-answered dialogs and the virtual printer behind the fake line; and the
// whole chain compared with korvel-cli compile + sendfile on a
// pseudo-terminal.
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QtTest>

#include <filesystem>
#include <string>
#include <vector>

#include "EditorTestKit.h"
#include "FakeLine.h"
#include "Processes.h"
#include "Pty.h"
#include "ScriptedDialogs.h"
#include "SimPeer.h"
#include "VirtualClock.h"
#include "link/Drukarka.h"
#include "sequences/CommandFiles.h"
#include "sequences/Compilelist.h"
#include "sequences/Edytor.h"
#include "sequences/Edytorseq.h"
#include "sequences/Sender.h"

namespace {

namespace fs = std::filesystem;
using korvel::test::CheckedFrame;
using korvel::test::EditorFolder;
using korvel::test::kEnq;
using korvel::test::readFile;
using korvel::test::ScriptedDialogs;
using korvel::test::writeBytes;

// Given to AttachServices by every form here. The windows keep titles of their own, which the
// tests check separately.
const char* const kCaption = "Program serwisowy drukarek.";

// A one-grosz receipt as a sequence source: three frames with checksum
// regions, Polish letters in the literals (CP1250 on disk).
const std::string kReceiptSource =
    "Paragon testowy.\r\n"
    "seq =\r\n"
    "\\E P \\<check_start> 1$h \\<check_insert> \\E\\\\\r\n"
    "\\E P \\<check_start> 1$l 'Bu\xB3ka \xBFytnia' \\<cr> 1 \\<cr> A/0.01/0.01/ "
    "\\<check_insert> \\E\\\\\r\n"
    "\\E P \\<check_start> 1;0;1;0$e 'K01' \\<cr> 'Dzi\xEAkujemy' \\<cr> "
    "0.01/0.01/ \\<check_insert> \\E\\\\ \\; koniec\r\n"
    "\\<end>\r\n";

using korvel::test::Bench;

// Runs a menu command by the object name of its action, not by the text the user sees. A missing
// action fails the test with that name in the report, but QVERIFY2 returns only from this helper,
// so the calling test goes on to its next line.
void trigger(QWidget& window, const char* action)
{
    auto* a = window.findChild<QAction*>(QString::fromLatin1(action));
    QVERIFY2(a != nullptr, action);
    a->trigger();
}

// Reads a widget by object name, trying a text area first and then a label. An unknown name gives
// "<no Name>" instead of an empty string, so a check that expects an empty text can't pass because
// the widget is absent.
QString text(QWidget& window, const char* name)
{
    if (auto* edit = window.findChild<QPlainTextEdit*>(QString::fromLatin1(name)))
        return korvel::PlainText(edit);
    if (auto* label = window.findChild<QLabel*>(QString::fromLatin1(name)))
        return label->text();
    return QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// Lets QCOMPARE print both sides of a mismatch. The bytes are decoded as UTF-8.
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Double-clicks the entry of a list box.
void doubleClickEntry(QListWidget* list, int row)
{
    // Item views lay out lazily, so the layout is forced before the rectangle of the row is asked
    // for.
    list->doItemsLayout();
    const QPoint at = list->visualItemRect(list->item(row)).center();
    // The plain click comes first because an item view accepts a double click only on the item
    // that was pressed just before. Mouse events of a scrolling widget go to its viewport, and
    // visualItemRect uses the same coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Double-clicks the line of a text area.
void doubleClickLine(QPlainTextEdit* edit, int line)
{
    // A cursor made from a block stands at its start, so the double click lands on the beginning
    // of the line. Lines count from 0.
    const QTextCursor cursor(edit->document()->findBlockByNumber(line));
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, {}, edit->cursorRect(cursor).center());
}

} // namespace

// QtTest runs each private slot as a separate test. Each one builds its own Bench, sets the paths
// in the shared Config() before showing a window, and queues dialog answers before the command
// that asks for them.
class EditorWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void commandEditorShowsLoadsTransmitsAndCloses();
    void sourceEditorChecksAndLeadsToTheFaultyLine();
    void sourceEditorStoresWhatTheCommandEditorOffersNext();
    void senderListsSendsAndDeletes();
    void chainGivesTheSameBytesAsTheCommandLine();
};

void EditorWindowsTest::commandEditorShowsLoadsTransmitsAndCloses()
{
    // Declared before the form, so it is destroyed after it: the form is given pointers to the
    // printer and the dialogs of the bench.
    Bench b;
    // Each frame takes 9 bytes for its three characters of content, which gives the 18 bytes
    // expected in Info below.
    writeBytes(b.path("last.bin"), CheckedFrame("1$h") + CheckedFrame("0#s"));
    Config().EditPath = b.folder();
    Config().EditFile = "last.bin";
    TEdytorForm form;
    form.AttachServices(&b.printer, &b.dialogs, kCaption);
    QCOMPARE(form.windowTitle(), QStringLiteral("Edycja sekwencji binarnych do drukarki."));
    // The title bar has no close button; the test leaves through the menu command.
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(text(form, "Label1"), QStringLiteral("[xHH] - zamieniany jest na wartość."));
    QCOMPARE(text(form, "Label2"), QString()); // empty until a file is shown
    form.show();
    QVERIFY(Config().EditShowing);
    QCOMPARE(text(form, "EEkran"), QStringLiteral("1$h\n0#s"));
    QCOMPARE(text(form, "Label2"), q(b.path("last.bin")));
    QCOMPARE(text(form, "Info"), QStringLiteral("2 ramki, 18 bajtów"));
    // The editor follows the client area, 5 pixels before its edges.
    auto* editor = form.findChild<QPlainTextEdit*>(QStringLiteral("EEkran"));
    form.resize(500, 400);
    // The resize may reach the editor later, so this check retries until it holds. QRect::right()
    // is the last column inside, hence the + 1: in a client area 500 wide the editor ends at 495
    // and right() is 494.
    QTRY_COMPARE(editor->geometry().right() + 1, form.client()->width() - 5);
    QCOMPARE(editor->geometry().bottom() + 1, form.client()->height() - 5);

    // Typed lines: the first is a frame in escape form, the empty one is skipped.
    editor->setPlainText(q(korvel::test::escapedFrameOf("1$h") + "\n\n"));
    trigger(form, "Transmituj");
    QCOMPARE(q(b.line()), q(CheckedFrame("1$h") + kEnq));
    QVERIFY(b.dialogs.messages().empty());

    // The answer has no extension, and the file is expected as saved.sek.
    b.dialogs.answerFile(b.path("saved"));
    trigger(form, "Zapiszsekwencj1");
    // The text has three blocks, the frame and two empty ones, but two line ends are written: an
    // empty last block adds none.
    QCOMPARE(q(readFile(b.path("saved.sek"))), q(korvel::test::escapedFrameOf("1$h") + "\r\n\r\n"));
    QCOMPARE(text(form, "Label2"), q(b.path("saved.sek")));
    trigger(form, "Kasujokno1");
    QCOMPARE(text(form, "EEkran"), QString());

    trigger(form, "ZamknijEdytor1");
    QVERIFY(!form.isVisible());
    QVERIFY(!Config().EditShowing);
    // Closing leaves the width set by the resize above and the bare name of the last saved file in
    // the configuration.
    QCOMPARE(Config().EditWidth, 500);
    QCOMPARE(Config().EditFile, std::string("saved.sek"));
}

void EditorWindowsTest::sourceEditorChecksAndLeadsToTheFaultyLine()
{
    Bench b;
    TEdytorSeqForm form;
    TCompileListForm list;
    form.AttachServices(&b.printer, &b.dialogs, kCaption);
    form.SetCompileList(&list);
    form.show();
    QVERIFY(Config().EditSeqShowing);
    QCOMPARE(text(form, "Label1"), QString());
    form.Editor()->setPlainText(QStringLiteral("opis\nseq =\n'A'\n\\q\n\\<end>"));
    trigger(form, "Sprawdzenie");
    QVERIFY(list.isVisible());
    QCOMPARE(list.windowTitle(), QStringLiteral("Wynik kompilacji"));
    // The window sits in the lower left corner of the screen, measured with its frame.
    // QRect::bottom() is the last row inside, hence the + 1.
    QCOMPARE(list.y() + list.frameGeometry().height(), list.screen()->geometry().bottom() + 1);
    QCOMPARE(list.x(), 0);
    QCOMPARE(text(list, "Ekran"),
             QStringLiteral("3: Nierozpoznany znak lub sekwencja.\n5: Wykryto: 1 błędów."));

    // A double click on the message puts the cursor on its line.
    doubleClickLine(list.Ekran(), 0);
    QCOMPARE(form.Editor()->textCursor().blockNumber(), 3);
    doubleClickLine(list.Ekran(), 1);
    QCOMPARE(form.Editor()->textCursor().blockNumber(), 4);

    // "Opis" with the window open replaces its content.
    trigger(form, "Opis1");
    QCOMPARE(list.Ekran()->blockCount(), 36);
    QCOMPARE(list.Ekran()->document()->findBlockByNumber(35).text(),
             QStringLiteral("\\<end> - koniec sekwencji."));

    // Closing the editor closes the messages window too.
    trigger(form, "ZamknijEdytor1");
    QVERIFY(!form.isVisible());
    QVERIFY(!list.isVisible());
    QVERIFY(!Config().EditSeqShowing);
}

void EditorWindowsTest::sourceEditorStoresWhatTheCommandEditorOffersNext()
{
    Bench b;
    writeBytes(b.path("src.txt"), "seq =\r\n'0#s'\r\n\\<end>\r\n");
    Config().EditSeqPath = b.folder();
    Config().EditSeqFile = "src.txt";
    TEdytorSeqForm form;
    form.AttachServices(&b.printer, &b.dialogs, kCaption);
    form.show();
    // The line end after \<end> in the file does not show up as an extra empty line.
    QCOMPARE(text(form, "EEkran"), QStringLiteral("seq =\n'0#s'\n\\<end>"));
    QCOMPARE(text(form, "Label1"), q(b.path("src.txt")));

    // The answer names the source file itself, yet the result goes to src.bin; the second half of
    // the test relies on src.txt still being a source.
    b.dialogs.answerFile(b.path("src.txt"));
    trigger(form, "Zapiszbokubinarny1");
    QCOMPARE(q(readFile(b.path("src.bin"))), QStringLiteral("0#s"));
    QCOMPARE(b.dialogs.messages(), std::vector<std::string>{"Kompilacja powiodła się."});
    QCOMPARE(b.dialogs.prompts()[0].suggestedName, std::string("src.txt"));

    // This test never sets EditPath or EditFile, so the name shown here comes from the store
    // command of the source editor.
    TEdytorForm command;
    command.AttachServices(&b.printer, &b.dialogs, kCaption);
    command.show();
    QCOMPARE(text(command, "Label2"), q(b.path("src.bin")));

    // A click on the label saves the source after the question.
    form.Editor()->setPlainText(QStringLiteral("seq = 'X' \\<end>"));
    b.dialogs.answer(korvel::DialogAnswer::Ok);
    auto* label = form.findChild<QLabel*>(QStringLiteral("Label1"));
    QTest::mouseClick(label, Qt::LeftButton);
    // The typed text has no line end, and saving adds one.
    QCOMPARE(q(readFile(b.path("src.txt"))), QStringLiteral("seq = 'X' \\<end>\r\n"));
    QCOMPARE(q(b.dialogs.prompts().back().text), "Zapisać do pliku\n" + q(b.path("src.txt")));
}

void EditorWindowsTest::senderListsSendsAndDeletes()
{
    Bench b;
    writeBytes(b.path("one.bin"), CheckedFrame("1$h"));
    writeBytes(b.path("ro.bin"), CheckedFrame("1$h"));
    // A file without write permission is left out of the list, so only one.bin is counted below.
    fs::permissions(b.path("ro.bin"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Config().SenderPath = b.folder();
    TSenderForm form;
    form.AttachServices(&b.printer, &b.dialogs, kCaption);
    QCOMPARE(form.windowTitle(), QStringLiteral("Wysyłanie plików binarnych."));
    form.show();
    QVERIFY(Config().SenderShowing);
    // Every menu item is in sight at the design width, none behind the extension button.
    for (const char* item : {"Koniec1", "Wczytaj1", "Refresh", "Kasuj1"}) {
        QAction* action = form.findChild<QAction*>(item);
        QVERIFY(action);
        const QRect at = form.menuBar()->actionGeometry(action);
        // An item that does not fit the menu bar has an empty rectangle, which isValid() reports
        // as false.
        QVERIFY2(at.isValid() && at.right() < form.width(), item);
    }
    QListWidget* list = form.List();
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("one.bin"));
    list->setCurrentRow(0);
    QCOMPARE(text(form, "Info"), QStringLiteral("one.bin: 1 ramka, 9 bajtów"));

    doubleClickEntry(list, 0);
    QCOMPARE(q(b.line()), q(CheckedFrame("1$h") + kEnq));
    QVERIFY(b.dialogs.messages().empty());

    // Resizing stores the bounds at once.
    form.resize(300, 320);
    QTRY_COMPARE(Config().SenderWidth, 300);
    QCOMPARE(list->geometry().right() + 1, form.client()->width() - 5);

    // Deleting asks first. After Ok both the entry and the file on disk are gone.
    b.dialogs.answer(korvel::DialogAnswer::Ok);
    trigger(form, "Kasuj1");
    QCOMPARE(list->count(), 0);
    QVERIFY(!fs::exists(b.path("one.bin")));

    trigger(form, "Koniec1");
    QVERIFY(!form.isVisible());
    QVERIFY(!Config().SenderShowing);
}

void EditorWindowsTest::chainGivesTheSameBytesAsTheCommandLine()
{
    Bench b;
    writeBytes(b.path("receipt.txt"), kReceiptSource);

    // The source editor compiles and stores the .bin file.
    TEdytorSeqForm source;
    source.AttachServices(&b.printer, &b.dialogs, kCaption);
    // Set before show(), which is when the editor loads the file.
    Config().EditSeqPath = b.folder();
    Config().EditSeqFile = "receipt.txt";
    source.show();
    b.dialogs.answerFile(b.path("stored.bin"));
    trigger(source, "Zapiszbokubinarny1");
    QVERIFY(fs::exists(b.path("stored.bin")));

    // The command editor opens it and stores it again as frames.
    fs::create_directory(b.path("out"));
    TEdytorForm command;
    command.AttachServices(&b.printer, &b.dialogs, kCaption);
    command.show();
    QCOMPARE(text(command, "Label2"), q(b.path("stored.bin")));
    // One line for each of the three frames of the receipt.
    QCOMPARE(command.findChild<QPlainTextEdit*>(QStringLiteral("EEkran"))->blockCount(), 3);
    b.dialogs.answerFile(b.path("out/edited.bin"));
    trigger(command, "Zapiszbokubinarny1");
    // Showing the frames as text and storing them again must not change a byte.
    QCOMPARE(q(readFile(b.path("out/edited.bin"))), q(readFile(b.path("stored.bin"))));

    // The sender sends it.
    Config().SenderPath = b.path("out/");
    TSenderForm sender;
    sender.AttachServices(&b.printer, &b.dialogs, kCaption);
    sender.show();
    QCOMPARE(sender.List()->count(), 1);
    sender.List()->setCurrentRow(0);
    doubleClickEntry(sender.List(), 0);
    // Messages add up over the whole test, so this also proves that neither storing the frames nor
    // sending them reported anything.
    QCOMPARE(b.dialogs.messages(), std::vector<std::string>{"Kompilacja powiodła się."});
    const std::string inProcess = b.line();
    // The source holds these letters as CP1250 bytes, B3 for ł and BF for ż; here they are read
    // back from the simulated paper as UTF-8.
    QVERIFY(b.sim->paperRollText().find("Bułka żytnia") != std::string::npos);

    // korvel-cli compile + sendfile, with this test as the printer on a pseudo-terminal.
    const auto cli = korvel::test::cliProgram();
    // Without the program the test is marked as skipped here, after the checks on the windows have
    // already run.
    if (!fs::exists(cli))
        QSKIP("korvel-cli is not built");
    const korvel::test::ProcessResult compiled =
        korvel::test::runCli({"compile", b.path("receipt.txt"), "-o", b.path("cli.bin")});
    QCOMPARE(compiled.status, 0);
    QCOMPARE(q(readFile(b.path("cli.bin"))), q(readFile(b.path("stored.bin"))));
    // Opened before the child starts, because the child gets the path of the slave end as its
    // port.
    korvel::test::Pty pty;
    QVERIFY2(pty.ok(), pty.error().c_str());
    korvel::test::ChildProcess send(
        {cli, "sendfile", b.path("cli.bin"), "--port", pty.slavePath(), "--no-history"});
    QVERIFY(send.started());
    std::string onThePty;
    // The number of frames limits the exchange: three frames mean at most three reads and three
    // replies.
    const int frames = korvel::CountFrames(readFile(b.path("cli.bin")));
    for (int i = 0; i < frames; ++i) {
        const std::string piece = pty.readUntil(kEnq, 5000);
        onThePty += piece;
        // A piece that does not end with the query means the child stopped or fell silent. The
        // loop ends without a reply, and the checks below show what is missing.
        if (piece.empty() || piece.back() != kEnq[0])
            break;
        // The child gets one byte in answer to each query before the next piece is read.
        QVERIFY(pty.write("\x64"));
    }
    const korvel::test::ProcessResult sent = send.finish(10000);
    QCOMPARE(sent.status, 0);
    // Both sides are escaped before q() decodes them, since different bytes that are not valid
    // UTF-8 could otherwise turn into the same replacement character.
    QCOMPARE(q(korvel::test::escapedBytes(onThePty)), q(korvel::test::escapedBytes(inProcess)));
}

QTEST_MAIN(EditorWindowsTest)
#include "test_editor_windows.moc"
