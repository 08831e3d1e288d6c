// The entities window driven offscreen through its menu: listing, loading
// with a double click into the real main window, "Wczytaj", "Kasuj plik"
// with its question, the bounds and the showing flag.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QtTest>

#include <fstream>
#include <memory>
#include <string>

#include "EntityFields.h"
#include "WindowFixture.h"
#include "app/Korvelmain.h"
#include "entities/Podmioty.h"
#include "platform/ProgramFolder.h"
#include "ports/DeviceSource.h"
#include "shell/Config.h"

using korvel::test::FieldMap;

namespace {

// Binary mode keeps the line ends as given, and the file is closed on return, before a window
// lists or loads it.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Returns the texts sorted, so the checks compare which files are listed and do not depend on the
// order in which the window shows them.
QStringList items(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    out.sort();
    return out;
}

// Returns null when no item has exactly this text; doubleClick() turns that into a test failure.
QListWidgetItem* itemNamed(QListWidget* list, const QString& name)
{
    const auto found = list->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// The checks in here leave this helper when they fail, not the calling test, although the test is
// still marked as failed.
void doubleClick(QListWidget* list, QListWidgetItem* item)
{
    QVERIFY(item != nullptr);
    // The item rectangles and the delivery of mouse events depend on a laid out, exposed window.
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    // visualItemRect is in viewport coordinates, so the clicks go to the viewport and not to the
    // list widget itself.
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Confirms that the clicks hit the intended row. It also requires that the item still exists
    // after the load, so a double click must not rebuild the list.
    QCOMPARE(list->currentItem(), item);
}

} // namespace

// Two set-ups share this class: create() makes the entities window alone with a field map as its
// target, while the tests of the main window build all application windows and leave m_form empty.
class PodmiotyWindowTest : public korvel::test::WindowFixture<> {
    Q_OBJECT

private:
    std::unique_ptr<TPodmiotyForm> m_form;
    FieldMap m_fields = korvel::test::entityFields();

    TPodmiotyForm& form() { return *m_form; }
    QListWidget* list() { return form().List(); }
    // Finds the action by its object name, which is independent of the visible title, and runs it
    // directly without opening the menu.
    void trigger(QWidget* window, const char* item)
    {
        auto* a = window->findChild<QAction*>(QString::fromLatin1(item));
        QVERIFY2(a != nullptr, item);
        a->trigger();
    }
    // A window of its own, loading into a field map.
    void create()
    {
        m_form = std::make_unique<TPodmiotyForm>();
        m_form->AttachServices(nullptr, m_dialogs.get(), "Program serwisowy drukarek.");
        // The window gets a pointer to m_fields, so the map has to outlive the window; cleanup()
        // destroys the window first.
        m_form->SetEntityForm(&m_fields);
    }

private slots:
    // QtTest runs this before each test on the same object, so the fields have to be reset here or
    // the values of one test would reach the next.
    void init()
    {
        setUpSeams({});
        // Set after the seams and before a window exists, because showing the window lists this
        // folder. The path ends with a slash, as the file names are simply appended to it.
        Config().PodPath = folder();
        m_fields = korvel::test::entityFields();
    }

    // The window goes first, while the dialogs and the field map it was given still exist. m_form
    // is declared before m_fields, so without this reset it would be destroyed after the map.
    void cleanup()
    {
        m_form.reset();
        tearDownSeams();
    }

    void menuAndDesign()
    {
        create();
        QStringList titles;
        for (QAction* a : form().menuBar()->actions())
            titles << a->text();
        // The titles are compared letter for letter, including the spelling of the third one.
        QCOMPARE(titles, (QStringList{"&Zamknij", "&Wczytaj", QStringLiteral("&Odświerz"), "&Kasuj plik"}));
        QCOMPARE(form().windowTitle(), QStringLiteral("Lista podmiotów"));
        QCOMPARE(list()->geometry(), QRect(3, 3, 258, 207));
        // The window has no close button of its own; the tests close it through the Zamknij
        // action, which also updates the settings.
        QVERIFY(!(form().windowFlags() & Qt::WindowCloseButtonHint));
        // The design size is the client area's, below the menu.
        form().show();
        // Lets the pending show and layout events run before the size is read.
        QCoreApplication::processEvents();
        QCOMPARE(form().client()->size(), QSize(268, 218));
    }

    void doubleClickLoadsIntoTheMainWindow()
    {
        writeText(folder() + "klient.pod",
                  "Linia1=Sklep \xA3\xF3\x64\x9F\r\nLineBold1=1\r\nNIP=5250000000\r\n");
        writeText(folder() + "inny.pod", "NIP=1\r\n");
        auto windows = CreateApplicationWindows(*m_dialogs);
        QVERIFY(korvel::test::ShowMainWindow(*windows));
        TKorvelForm& main = *windows->KorvelForm;
        TPodmiotyForm& podmioty = *windows->PodmiotyForm;
        // Taken before the entities window is used, to compare with the label after the load.
        const QString label = main.findChild<QLabel*>(QStringLiteral("Label15"))->text();

        trigger(&main, "Podmioty1");
        QVERIFY(podmioty.isVisible());
        QVERIFY(Config().PodShowing);
        QCOMPARE(items(podmioty.List()), (QStringList{"inny.pod", "klient.pod"}));

        doubleClick(podmioty.List(), itemNamed(podmioty.List(), QStringLiteral("klient.pod")));
        QCOMPARE(main.findChild<QLineEdit*>(QStringLiteral("Line1"))->text(), QStringLiteral("Sklep Łódź"));
        QVERIFY(main.findChild<QCheckBox*>(QStringLiteral("BLine1"))->isChecked());
        // The file has no LineCenter1 line, so the box has to be unchecked.
        QVERIFY(!main.findChild<QCheckBox*>(QStringLiteral("CLine1"))->isChecked());
        QCOMPARE(main.findChild<QLineEdit*>(QStringLiteral("ENIP"))->text(), QStringLiteral("5250000000"));
        // The setting holds the bare file name; the folder is kept apart in PodPath.
        QCOMPARE(Config().PodFile, std::string("klient.pod"));
        // The main window's own entity path stays as it was.
        QCOMPARE(main.findChild<QLabel*>(QStringLiteral("Label15"))->text(), label);

        // Closing hides the window and drops the flag, while the object stays alive with the other
        // application windows.
        trigger(&podmioty, "Zamknij1");
        QVERIFY(!podmioty.isVisible());
        QVERIFY(!Config().PodShowing);
    }

    void mainWindowLoadsTheLastEntityAtStartAndThroughItsMenu()
    {
        writeText(folder() + "ostatni.pod", "Linia2=Ostatni\r\nLineCenter2=1\r\nPTUG=zw\r\n");
        writeText(folder() + "inny.pod", "NIP=777\r\n");
        // Has to be set before the windows are created and shown, since the main window joins it
        // with PodPath and loads that file at start.
        Config().PodFile = "ostatni.pod";
        auto windows = CreateApplicationWindows(*m_dialogs);
        QVERIFY(korvel::test::ShowMainWindow(*windows));
        TKorvelForm& main = *windows->KorvelForm;
        QCOMPARE(main.fieldText("Label15"), folder() + "ostatni.pod");
        QCOMPARE(main.fieldText("Line2"), std::string("Ostatni"));
        QCOMPARE(main.fieldText("CLine2"), std::string("1"));
        QCOMPARE(main.fieldText("CLine1"), std::string("0"));
        QCOMPARE(main.fieldText("E_VatG"), std::string("zw"));

        // The answer is queued before the action is triggered, because the dialog is asked and
        // answered inside the trigger call.
        m_dialogs->answerFile(folder() + "inny.pod");
        trigger(&main, "Otwrzpodmiot1");
        QCOMPARE(m_dialogs->prompts().back().title, std::string("Odczyt ustawień uzytkownika."));
        QCOMPARE(m_dialogs->prompts().back().folder, folder());
        QCOMPARE(main.fieldText("ENIP"), std::string("777"));
        // The new file holds nothing but a NIP line, so the text of the previous entity must be
        // gone instead of being mixed with the new one.
        QCOMPARE(main.fieldText("Line2"), std::string());
        QCOMPARE(Config().PodFile, std::string("inny.pod"));

        // "&Wyczyść podmiot" empties the fields and forgets the file name only.
        trigger(&main, "ClearPod");
        QCOMPARE(main.fieldText("ENIP"), std::string());
        QCOMPARE(Config().PodFile, std::string());
        QCOMPARE(main.fieldText("Label15"), folder() + "inny.pod");

        // A save that cannot be written says so, and the old file stays.
        m_dialogs->clear();
        m_dialogs->answerFile(folder() + "brak/nowy.pod");
        trigger(&main, "Zapiszpodmiot1");
        QCOMPARE(m_dialogs->messages(),
                 std::vector<std::string>{"Nie można zapisać pliku:\n" + folder() + "brak/nowy.pod"});
        QCOMPARE(m_dialogs->prompts().back().title, std::string(TKorvelForm::kCaption));
    }

    void withoutAFolderShowAsksAndCancelLeavesTheListEmpty()
    {
        // The file exists but must not appear in the list while no folder is set.
        writeText(folder() + "a.pod", "");
        Config().PodPath.clear();
        create();
        form().show();
        // Showing the window asks exactly once. No answer was queued, which counts as a cancel,
        // and the list stays empty.
        QCOMPARE(m_dialogs->prompts().size(), std::size_t(1));
        QCOMPARE(m_dialogs->prompts()[0].title, std::string("Odczyt katalogu z użytkownikami."));
        QCOMPARE(list()->count(), 0);

        // "Odświerz" asks again; a file chosen there sets the folder.
        m_dialogs->answerFile(folder() + "a.pod");
        // The question is for a file, but the window uses its folder: PodPath becomes the path up
        // to and including the last slash.
        trigger(&form(), "Refresh");
        QCOMPARE(items(list()), QStringList{"a.pod"});
        QCOMPARE(Config().PodPath, folder());
    }

    void refreshShowsFilesAddedOnDiskAndGoneFilesClearOnLoad()
    {
        writeText(folder() + "a.pod", "NIP=1\r\n");
        create();
        form().show();
        QCOMPARE(items(list()), QStringList{"a.pod"});
        writeText(folder() + "b.pod", "NIP=2\r\n");
        // The list is a snapshot from the last listing; a new file does not show up until a
        // refresh.
        QCOMPARE(list()->count(), 1);
        trigger(&form(), "Refresh");
        QCOMPARE(items(list()), (QStringList{"a.pod", "b.pod"}));

        // The list still shows the name after this, which is what makes a load of a missing file
        // possible.
        QFile::remove(QString::fromStdString(folder() + "a.pod"));
        // Leftover values, so that the clearing by the failed load can be seen in both a text and
        // a box.
        m_fields.setFieldText("ENIP", "stary");
        m_fields.setFieldText("CLine2", "1");
        doubleClick(list(), itemNamed(list(), QStringLiteral("a.pod")));
        QCOMPARE(m_fields.fieldText("ENIP"), std::string());
        QCOMPARE(m_fields.fieldText("CLine2"), std::string("0"));
    }

    void kasujPlikAsksAndDeletesOnlyTheSelected()
    {
        writeText(folder() + "a.pod", "");
        writeText(folder() + "b.pod", "");
        create();
        form().show();
        list()->setCurrentItem(itemNamed(list(), QStringLiteral("a.pod")));

        // The same question is asked twice: a cancel must leave both the file and its row, and the
        // OK further down must remove both.
        m_dialogs->answer(korvel::DialogAnswer::Cancel);
        trigger(&form(), "Clear");
        QCOMPARE(m_dialogs->prompts().back().text,
                 std::string("Chcesz skasować plik o nazwie:\na.pod\nKontynuować?"));
        QCOMPARE(m_dialogs->prompts().back().title, std::string("Lista podmiotów"));
        QCOMPARE(list()->count(), 2);
        QVERIFY(QFile::exists(QString::fromStdString(folder() + "a.pod")));

        m_dialogs->answer(korvel::DialogAnswer::Ok);
        trigger(&form(), "Clear");
        QCOMPARE(items(list()), QStringList{"b.pod"});
        QVERIFY(!QFile::exists(QString::fromStdString(folder() + "a.pod")));
        QVERIFY(QFile::exists(QString::fromStdString(folder() + "b.pod")));

        // Nothing selected: no question.
        list()->setCurrentRow(-1);
        // The count is taken before the trigger, since the earlier prompts are still recorded.
        const std::size_t asked = m_dialogs->prompts().size();
        trigger(&form(), "Clear");
        QCOMPARE(m_dialogs->prompts().size(), asked);
    }

    void wczytajLoadsFromAnyFolderWithoutRefreshing()
    {
        writeText(folder() + "a.pod", "");
        QDir(m_dir->path()).mkdir(QStringLiteral("inny"));
        writeText(folder() + "inny/x.pod", "PTUA=23\r\nLineCenter4=T\r\n");
        create();
        form().show();
        m_dialogs->answerFile(folder() + "inny/x.pod");
        trigger(&form(), "Wczytaj1");
        QCOMPARE(m_fields.fieldText("E_VatA"), std::string("23"));
        QCOMPARE(m_fields.fieldText("CLine4"), std::string("1"));
        // The chosen file sets both the folder and the name in the settings, although the list
        // below still shows the old folder. The next refresh would list the new one.
        QCOMPARE(Config().PodPath, folder() + "inny/");
        QCOMPARE(Config().PodFile, std::string("x.pod"));
        QCOMPARE(items(list()), QStringList{"a.pod"});
    }

    void boundsComeBackAndTheListFollowsTheSize()
    {
        create();
        form().show();
        form().move(40, 50);
        form().resize(300, 260);
        QCoreApplication::processEvents();
        const QWidget* client = form().client();
        // The list keeps 5 pixels free at the right and the bottom. With x = 3 and a client area
        // 300 wide, its width is 300 - 5 - 3 = 292.
        QCOMPARE(list()->width(), client->width() - 5 - list()->x());
        QCOMPARE(list()->height(), client->height() - 5 - list()->y());
        // Closing is the moment at which the size goes into the settings.
        trigger(&form(), "Zamknij1");
        QCOMPARE(Config().PodWidth, 300);
        QCOMPARE(Config().PodHeight, 260);

        // A completely new window is made, so the size can come back through Config() alone.
        m_form.reset();
        create();
        form().show();
        QCOMPARE(form().size(), QSize(300, 260));
        QVERIFY(Config().PodShowing);
    }
};

// Supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT is defined
// in this source file, so its moc output has to be included after it.
QTEST_MAIN(PodmiotyWindowTest)
#include "test_podmioty_window.moc"
