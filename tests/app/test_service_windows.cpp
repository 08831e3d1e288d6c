// The date dialog and the main window's service buttons and menu items,
// driven offscreen with pre-answered message boxes against the in-process
// virtual printer.
#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "ServiceFixture.h"
#include "SimPeer.h"
#include "WindowFixture.h"
#include "app/DateTexts.h"
#include "app/Editdatetime.h"
#include "app/HeaderRates.h"
#include "app/Korvelmain.h"
#include "platform/ProgramFolder.h"
#include "ports/DeviceSource.h"
#include "shell/Config.h"
#include "shell/Screenbiblio.h"

using korvel::test::CheckedFrame;
using korvel::test::FramesIn;
using korvel::test::SimPeer;

namespace {

// The simulated printer is registered under this name and the written bytes are read back under
// it, so both must use the same constant.
const char* const kPort = "com1";

} // namespace

class ServiceWindowsTest : public korvel::test::WindowFixture<> {
    Q_OBJECT

private:
    // Owns the printer's end of the port, while m_ports receives a plain pointer to it. It is
    // declared before m_windows so that it is also destroyed after the windows.
    std::unique_ptr<SimPeer> m_sim;
    std::unique_ptr<ApplicationWindows> m_windows;

    TKorvelForm& form() { return *m_windows->KorvelForm; }
    TEditDateTimeForm& dateForm() { return *m_windows->EditDateTimeForm; }

    // The printer must be on the port before the windows are created and shown. Whatever the main
    // window writes while opening is then skipped, so a test's first sent() begins with its own
    // action.
    void start(korvel::sim::PrinterOptions options = {})
    {
        m_sim = std::make_unique<SimPeer>(std::move(options));
        m_ports->add(kPort, m_sim.get());
        m_windows = CreateApplicationWindows(*m_dialogs);
        QVERIFY(korvel::test::ShowMainWindow(*m_windows));
        skipWritten(kPort);
    }
    // Returns what was written since the previous call and uses it up. A test can therefore
    // compare one action at a time, and an empty string means that the last action sent nothing.
    std::string sent() { return freshWritten(kPort); }
    void menu(const char* item)
    {
        auto* action = form().findChild<QAction*>(QString::fromLatin1(item));
        QVERIFY2(action != nullptr, item);
        // Runs the action's handlers without opening the menu; a disabled action would do nothing.
        action->trigger();
    }
    void press(QWidget* window, const char* name)
    {
        // Looking for the common button base class finds push buttons and tool buttons alike.
        auto* b = window->findChild<QAbstractButton*>(QString::fromLatin1(name));
        QVERIFY2(b != nullptr, name);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void type(QWidget* window, const char* name, const QString& text)
    {
        auto* e = window->findChild<QLineEdit*>(QString::fromLatin1(name));
        QVERIFY2(e != nullptr, name);
        // Setting the text sends no key press, so whatever Enter triggers runs only when a test
        // sends Key_Return itself.
        e->setText(text);
    }
    QString text(QWidget* window, const char* name)
    {
        auto* e = window->findChild<QLineEdit*>(QString::fromLatin1(name));
        // A missing field gives a text that no test expects, so the comparison fails instead of
        // the test crashing.
        return e ? e->text() : QStringLiteral("<none>");
    }
    // Fills in the data that the header, the rates and the fiscalization take from the main
    // window. The seven rates go to E_VatA up to E_VatG, the letter being 'A' plus the index.
    void setEntity()
    {
        type(&form(), "Line1", QStringLiteral("FIRMA"));
        type(&form(), "Line2", QStringLiteral("ul. Długa 5"));
        const char* rates[] = {"23", "8", "5", "0", "zw", "nak", "nak"};
        for (int i = 0; i < 7; ++i)
            type(&form(), (std::string("E_Vat") + static_cast<char>('A' + i)).c_str(),
                 QString::fromLatin1(rates[i]));
        type(&form(), "ENIP", QStringLiteral("123-456-78-90"));
    }

private slots:
    void init() { setUpSeams(); }

    // The windows go first because they may still use the port served by m_sim. The fixture's
    // replacements are removed last, when nothing created by the test is left.
    void cleanup()
    {
        m_windows.reset();
        m_sim.reset();
        tearDownSeams();
    }

    void dateDialogOpensOnTheComputersTimeAndEditsIt()
    {
        TEditDateTimeForm dialog;
        dialog.AttachServices(nullptr, m_dialogs.get(), "Serwis");
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        // The clock is set before the dialog opens because the opening text is taken from it. The
        // time 23:30:15 comes back as "2024-05-17 23:30:15".
        m_clock->setLocalBase({2024, 5, 17, 23, 30, 15, 0});
        std::vector<std::string> accepted;
        QVERIFY(AskForDate(dialog, "Wpisz datę i czas drukarki.", false, [&](const std::string& t) {
            accepted.push_back(t);
            return true;
        }));
        QVERIFY(dialog.isVisible());
        // A second request while the dialog is open is refused and changes nothing: the label
        // keeps the first question and does not show "inny".
        QVERIFY(!AskForDate(dialog, "inny", true, {}));
        QCOMPARE(dialog.findChild<QLabel*>("Label1")->text(), QStringLiteral("Wpisz datę i czas drukarki."));
        // The question is a fifth larger than the information font, in whole points: 10 would give
        // 12, and 9 would give 10.
        QCOMPARE(dialog.findChild<QLabel*>("Label1")->font().pointSize(),
                 korvel::InfoFont().font.pointSize() * 120 / 100);
        QCOMPARE(text(&dialog, "Edit1"), QStringLiteral("2024-05-17 23:30:15"));
        auto* calendar = dialog.findChild<QCalendarWidget*>("MonthCalendar1");
        QCOMPARE(calendar->selectedDate(), QDate(2024, 5, 17));
        // Month and day names in Polish on any system locale.
        QCOMPARE(calendar->locale().language(), QLocale::Polish);
        // The calendar has seven day columns, and each short day name must leave 6 pixels free in
        // its column. A calendar 280 pixels wide allows names of up to 280 / 7 - 6 = 34 pixels.
        const QFontMetrics dayNames(calendar->headerTextFormat().font());
        for (int day = 1; day <= 7; ++day)
            QVERIFY(dayNames.horizontalAdvance(calendar->locale().dayName(day, QLocale::ShortFormat)) <=
                    calendar->width() / 7 - 6);
        QVERIFY(dialog.findChild<QWidget*>("CSpinButton1")->isVisible());

        // Hour 23 up is hour 0 of the same day (a value at midnight is the date alone).
        type(&dialog, "Edit1", QStringLiteral("2024-05-17 23:00"));
        press(&dialog, "CSpinButton1Up");
        QCOMPARE(text(&dialog, "Edit1"), QStringLiteral("2024-05-17"));
        // A date alone is read as midnight, so one hour down wraps from 0 to 23 on the same day,
        // and the time is written again, now with seconds.
        press(&dialog, "CSpinButton1Down");
        QCOMPARE(text(&dialog, "Edit1"), QStringLiteral("2024-05-17 23:00:00"));
        press(&dialog, "CSpinButton2Down");
        // The minute wraps within its hour.
        QCOMPARE(text(&dialog, "Edit1"), QStringLiteral("2024-05-17 23:59:00"));
        // The first step takes minute 59 to 0 and the second to 1, with the hour staying at 23. A
        // carry into the hour would have changed the date or the hour here.
        press(&dialog, "CSpinButton2Up");
        press(&dialog, "CSpinButton2Up");
        QCOMPARE(text(&dialog, "Edit1"), QStringLiteral("2024-05-17 23:01:00"));

        // Enter reads a day-first text; the calendar follows.
        type(&dialog, "Edit1", QStringLiteral("1.06.2024 14:30"));
        QTest::keyClick(dialog.findChild<QLineEdit*>("Edit1"), Qt::Key_Return);
        QCOMPARE(text(&dialog, "Edit1"), QStringLiteral("2024-06-01 14:30:00"));
        QCOMPARE(calendar->selectedDate(), QDate(2024, 6, 1));

        // A calendar click keeps the time.
        calendar->setSelectedDate(QDate(2024, 7, 4));
        // Selecting a date from code does not emit clicked, so the test emits the signal itself,
        // as a mouse click would.
        emit calendar->clicked(QDate(2024, 7, 4));
        QCOMPARE(text(&dialog, "Edit1"), QStringLiteral("2024-07-04 14:30:00"));

        // Invalid texts stop with a message and keep the text.
        for (const char* bad : {"2024-13-01 10:00", "2024-04-31 10:00", "2024-05-17 25:00"}) {
            // The three texts fail on the month 13, on 31 April and on the hour 25. Clearing the
            // recorded messages for each one proves that every bad text brings exactly one
            // message.
            m_dialogs->clear();
            type(&dialog, "Edit1", QString::fromLatin1(bad));
            QTest::keyClick(dialog.findChild<QLineEdit*>("Edit1"), Qt::Key_Return);
            QCOMPARE(text(&dialog, "Edit1"), QString::fromLatin1(bad));
            QCOMPARE(m_dialogs->messages().size(), std::size_t{1});
            QCOMPARE(m_dialogs->messages()[0], InvalidDateTimeMessage(bad));
            QCOMPARE(m_dialogs->prompts()[0].title, std::string("Serwis"));
        }
        type(&dialog, "Edit1", QStringLiteral("2024-05-17 25:00"));
        // A spin button cannot count from a text that is no valid time, so the text stays as
        // typed.
        press(&dialog, "CSpinButton2Up");
        QCOMPARE(text(&dialog, "Edit1"), QStringLiteral("2024-05-17 25:00"));

        // "Zapisz" hands the typed text over unchanged, in CP1250.
        type(&dialog, "Edit1", QStringLiteral("jutro ł"));
        press(&dialog, "Zapisz");
        // The list holds one entry: neither the refused second request nor the invalid texts
        // reached the callback. The letter ł is the byte B3 in CP1250.
        QCOMPARE(accepted, (std::vector<std::string>{"jutro \xB3"}));
        QVERIFY(!dialog.isVisible());
    }

    void dateOnlyHidesTheSpinButtons()
    {
        TEditDateTimeForm dialog;
        m_clock->setLocalBase({2024, 5, 17, 14, 32, 0, 0});
        // DateOnly is set before show() because showing fills the field and arranges the buttons.
        // The clock's 14:32 is then left out of the text.
        dialog.DateOnly = true;
        dialog.show();
        QCOMPARE(text(&dialog, "Edit1"), QStringLiteral("2024-05-17"));
        QVERIFY(dialog.findChild<QWidget*>("CSpinButton1")->isHidden());
        QVERIFY(dialog.findChild<QWidget*>("CSpinButton2")->isHidden());
        // Without OnAccept "Zapisz" only closes; "Przerwij" closes too.
        press(&dialog, "Zapisz");
        QVERIFY(!dialog.isVisible());
        dialog.show();
        press(&dialog, "Przerwij");
        QVERIFY(!dialog.isVisible());
    }

    void headerRatesReportsAndReceiptFromTheMainWindow()
    {
        start();
        setEntity();
        press(&form(), "WHeader");
        // Both lines go out centred: 5 characters after 17 spaces and 11 after 14 have the same
        // middle, 19.5. The letter ł is sent as 0x92 here, not as the CP1250 byte B3, so the text
        // is converted for the printer on its way.
        QCOMPARE(sent(), CheckedFrame("0$f" + std::string(17, ' ') + "FIRMA\r" + std::string(14, ' ') +
                                      "ul. D\x92uga 5\r\xFF"));
        QCOMPARE(m_sim->printer().header().size(), std::size_t{2});

        press(&form(), "WVAT");
        // The 7 is the number of rates, followed by one mark for each: 0 for the four numeric
        // rates, 2 for "zw" and 1 for each "nak". The values follow with two decimals, and the
        // three text entries are sent as 0.00.
        QCOMPARE(sent(), CheckedFrame("7;0;0;0;0;2;1;1$p23.00/8.00/5.00/0.00/0.00/0.00/0.00/"));
        QCOMPARE(m_dialogs->messages().back(), std::string(kVatConfirmQuestion));
        QCOMPARE(m_dialogs->prompts().back().title, std::string(TKorvelForm::kCaption));

        // The daily report from the button and from the menu, with the date the readout filled.
        QCOMPARE(text(&form(), "ECzasDrukarki").left(10), QStringLiteral("2009-05-17"));
        // The report's date comes from the field checked above: 2009-05-17 is sent as 09;05;17, in
        // two digits each.
        press(&form(), "RD");
        QCOMPARE(sent(), CheckedFrame("1;09;05;17#r"));
        // With this date in the field the report is stopped before anything is written, and a
        // message tells why. Reading the clock again afterwards restores the printer's date in the
        // field.
        type(&form(), "ECzasDrukarki", QStringLiteral("1980-01-01 00:00"));
        menu("DObowy1");
        QCOMPARE(sent(), std::string());
        QCOMPARE(m_dialogs->messages().back(), std::string("Data systemowa różna od daty w drukarce."));
        menu("Odczytaj1");
        QCOMPARE(sent(), std::string("\x1bP0#c\x1b\\"));
        QCOMPARE(text(&form(), "ECzasDrukarki").left(10), QStringLiteral("2009-05-17"));

        menu("Paragonza1gr1");
        // Counts the frames and then looks for the item on the simulated paper, so the check rests
        // on what was printed rather than on the exact bytes.
        QCOMPARE(FramesIn(sent()).size(), std::size_t{3});
        QVERIFY(m_sim->printer().paperRollText().find("Towar testowy 1gr") != std::string::npos);

        press(&form(), "WDate");
        const std::vector<std::string> clockFrames = FramesIn(sent());
        QCOMPARE(clockFrames.size(), std::size_t{1});
        // Only the form of the frame is checked, not its digits.
        QVERIFY(korvel::test::IsClockFrame(clockFrames[0]));
        // Each of these actions must leave the port closed once its exchange is over.
        QVERIFY(!form().Printer().Port().IsOpen());
    }

    void clockAndPeriodicReportThroughTheDateDialog()
    {
        start();
        // The dialog does not block, so the test continues while it is open and can send further
        // menu commands to the main window.
        menu("Programuj1");
        QVERIFY(dateForm().isVisible());
        QCOMPARE(dateForm().findChild<QLabel*>("Label1")->text(),
                 QStringLiteral("Wpisz datę i czas drukarki."));
        // While the dialog is open the periodic report's request is ignored.
        menu("Okresowy1");
        QCOMPARE(dateForm().findChild<QLabel*>("Label1")->text(),
                 QStringLiteral("Wpisz datę i czas drukarki."));
        type(&dateForm(), "Edit1", QStringLiteral("2009-05-17 16:45:00"));
        press(&dateForm(), "Zapisz");
        // Here the year is sent as 9 and the month as 5, without leading zeros, unlike in the
        // report frames, where the same date is 09;05;17.
        QCOMPARE(sent(), CheckedFrame("9;5;17;16;45;0$c"));
        QVERIFY(!dateForm().isVisible());

        // Emptied by hand: the dialog closes and nothing is sent.
        menu("Programuj1");
        type(&dateForm(), "Edit1", QString());
        press(&dateForm(), "Zapisz");
        QVERIFY(!dateForm().isVisible());
        QCOMPARE(sent(), std::string());

        // The periodic report asks for two dates in the same dialog, one after the other, and
        // nothing is compared with the port until both are given.
        menu("Okresowy1");
        QCOMPARE(dateForm().findChild<QLabel*>("Label1")->text(),
                 QStringLiteral("Podaj pierwszą datę do raportu okresowego.   "));
        QVERIFY(dateForm().findChild<QWidget*>("CSpinButton1")->isHidden());
        // "&Programuj" while the periodic report's dialog is open does nothing.
        menu("Programuj1");
        QCOMPARE(dateForm().findChild<QLabel*>("Label1")->text(),
                 QStringLiteral("Podaj pierwszą datę do raportu okresowego.   "));
        type(&dateForm(), "Edit1", QStringLiteral("2009-05-01"));
        press(&dateForm(), "Zapisz");
        // Accepting the first date keeps the dialog open and changes the question. The first date
        // stays in the field as the starting text for the second.
        QVERIFY(dateForm().isVisible());
        QCOMPARE(text(&dateForm(), "Edit1"), QStringLiteral("2009-05-01"));
        QCOMPARE(dateForm().findChild<QLabel*>("Label1")->text(),
                 QStringLiteral("Podaj drugą datę do raportu okresowego.   "));
        type(&dateForm(), "Edit1", QStringLiteral("2009-05-17"));
        press(&dateForm(), "Zapisz");
        QVERIFY(!dateForm().isVisible());
        // The frame carries the first date and then the second, three numbers each. The main
        // window also keeps both as typed, in PeriodFrom and PeriodTo.
        QCOMPARE(sent(), CheckedFrame("09;05;01;09;05;17;0#o"));
        QCOMPARE(form().PeriodFrom, std::string("2009-05-01"));
        QCOMPARE(form().PeriodTo, std::string("2009-05-17"));
    }

    void fiscalizationFromTheButton()
    {
        start();
        QCOMPARE(text(&form(), "EFiskalny"), QStringLiteral("Tryb szkoleniowy."));
        QVERIFY(!form().findChild<QWidget*>(QStringLiteral("Fiskalizacja"))->isHidden());
        // Header and rates must be filled in before the click, because the single button press
        // carries the printer through the whole fiscalization.
        setEntity();
        press(&form(), "Fiskalizacja");
        QVERIFY(m_sim->printer().fiscal());
        QCOMPARE(text(&form(), "EFiskalny"), QStringLiteral("Tryb fiskalny."));
        // Once the printer is fiscal, the button, its three check marks and their labels have no
        // further use and must all be hidden.
        for (const char* name :
             {"Fiskalizacja", "FHeaderCheck", "FVatCheck", "FDateCheck", "Label11", "Label13", "Label14"})
            QVERIFY2(form().findChild<QWidget*>(QString::fromLatin1(name))->isHidden(), name);
        // Every question was answered OK, and titled with the window's caption.
        QCOMPARE(m_dialogs->messages().size(), std::size_t{3});
        for (const auto& p : m_dialogs->prompts())
            QCOMPARE(p.title, std::string(TKorvelForm::kCaption));
        menu("Paragonza1gr1");
        // The roll is read after one more receipt, so the search covers the fiscalization's
        // printouts and the receipt together.
        const std::string roll = m_sim->printer().paperRollText();
        for (const char* line :
             {"RAPORT DOBOWY", "FIRMA", "FISKALIZACJA", "RAPORT DOBOWY FISKALNY", "Stopka 1"})
            QVERIFY2(roll.find(line) != std::string::npos, line);
    }

    void aSecondClickDuringAnExchangeDoesNothing()
    {
        start();
        // The data is filled in so that a missing entry cannot be the reason why the clicks have
        // no effect.
        setEntity();
        // The flag is set by hand to imitate an exchange in progress, in which a click arrives
        // while the printer is still busy.
        form().Printer().SetInExchange(true);
        press(&form(), "WHeader");
        press(&form(), "RD");
        press(&form(), "Fiskalizacja");
        menu("Paragonza1gr1");
        form().Printer().SetInExchange(false);
        // The port is checked after the flag is cleared: the clicks must have been dropped, not
        // kept for later, and must not have asked the user anything.
        QCOMPARE(sent(), std::string());
        QVERIFY(m_dialogs->messages().empty());
    }
};

QTEST_MAIN(ServiceWindowsTest)
#include "test_service_windows.moc"
