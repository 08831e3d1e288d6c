// The goods database window offscreen, on the main printer object talking to
// the in-process virtual printer over the fake line.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <string>

#include "Frames.h"
#include "SimPeer.h"
#include "WindowFixture.h"
#include "goods/Baza.h"
#include "link/Drukarka.h"
#include "shell/Config.h"
#include "shell/Screenbiblio.h"

using korvel::sim::Model;
using korvel::test::LineEvent;
using korvel::test::SimPeer;

namespace {

// Drives the form with mouse clicks and text entry and compares the exact bytes that reach a
// virtual printer. Qt calls init before each test and cleanup after it; the test itself calls
// start first, which identifies the printer and attaches the window, and only then shows the form.
// After that, clicks alternate with sent, which returns what was written since the last look, so
// each expected frame belongs to the action just before it. The kind of model decides which
// controls and frames a test expects.
const char* const kPort = "com1";

} // namespace

class BazaWindowTest : public korvel::test::WindowFixture<> {
    Q_OBJECT

private:
    // The port gets only a raw pointer to this peer, so it has to outlive the printer object and
    // the form that use the port.
    std::unique_ptr<SimPeer> m_peer;
    std::unique_ptr<DrukarkaClass> m_printer;
    std::unique_ptr<TBazaForm> m_form;

    // A printer of the model on com1, identified and closed as the main
    // window leaves it, and the window attached to it.
    void start(Model model)
    {
        korvel::sim::PrinterOptions o;
        o.model = model;
        m_peer = std::make_unique<SimPeer>(o);
        m_ports->add(kPort, m_peer.get());
        m_printer->SetPort(kPort, 9600);
        QVERIFY(m_printer->OpenPort());
        // The form picks its query or print layout from the model found here, so this has to come
        // before the form is shown.
        m_printer->Identify(1);
        m_printer->ClosePort();
        // Drops the identification traffic, so that the first sent() in a test begins with what
        // the form itself wrote.
        skipWritten(kPort);
        m_form->AttachServices(m_printer.get(), m_dialogs.get(), "Program serwisowy drukarek.");
    }
    std::string sent()
    {
        // Time has to pass on the fixture's clock for the printer to take the bytes before they
        // are read.
        m_clock->sleepMs(50);
        return freshWritten(kPort);
    }
    template <class T> T* child(const char* name)
    {
        T* w = m_form->findChild<T*>(QString::fromLatin1(name));
        // A missing control, or one of another type, ends the whole run here, so callers use the
        // result without a null check.
        if (w == nullptr)
            qFatal("no control %s", name);
        return w;
    }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    // Qt reports a child as visible only while its window is shown too, so this tells something
    // only after show().
    bool shown(const char* name) { return child<QWidget>(name)->isVisible(); }

private slots:
    void init()
    {
        setUpSeams({});
        m_printer = std::make_unique<DrukarkaClass>();
        m_form = std::make_unique<TBazaForm>();
    }
    void cleanup()
    {
        // The form was given raw pointers to the printer and the dialogs, so it goes first and the
        // fixture's own objects last.
        m_form.reset();
        m_printer.reset();
        m_peer.reset();
        tearDownSeams();
    }

    void designAndFonts()
    {
        start(Model::Strada);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Wysłanie zapytania o towar    "));
        QVERIFY(!(m_form->windowFlags() & Qt::WindowCloseButtonHint));
        // VAT is not among the letters listed below: it stands there until the user picks a rate,
        // and a query sent meanwhile uses A.
        QCOMPARE(child<QComboBox>("SVat")->currentText(), QStringLiteral("VAT"));
        QStringList items;
        for (int i = 0; i < child<QComboBox>("SVat")->count(); ++i)
            items << child<QComboBox>("SVat")->itemText(i);
        QCOMPARE(items, (QStringList{"A", "B", "C", "D", "E", "F", "G", "Z"}));
        // The two buttons share one place, which works because the query layout shows the first
        // and the print layout the second.
        QCOMPARE(child<QPushButton>("BitBtn2")->geometry(), child<QPushButton>("Zablokowane")->geometry());
        QCOMPARE(child<QPushButton>("CalaBaza")->height(), 68);

        // Old text put in before the show, to prove further down that showing the window empties
        // the field.
        child<QLineEdit>("TName")->setText(QStringLiteral("stare"));
        m_form->show();
        QCOMPARE(m_form->client()->size(), QSize(494, 210));
        QCOMPARE(child<QLabel>("Label3")->text(),
                 QStringLiteral("UWAGA: Port komunikacyjny jest otwarty przy aktywnym tym oknie!   "));
        QCOMPARE(child<QLineEdit>("TName")->text(), QString());
        QCOMPARE(child<QLineEdit>("TName")->font(), korvel::EditFont().font);
        QCOMPARE(child<QLabel>("Label1")->font(), korvel::InfoFont().font);
        QCOMPARE(child<QComboBox>("SVat")->font(), korvel::InfoFont().font);
        QCOMPARE(child<QPushButton>("BitBtn1")->font(), korvel::InfoFont().font);
    }

    void queryModelFramesTheQueriesWithStartAndEnd()
    {
        start(Model::Qx7);
        m_form->show();
        QVERIFY(m_ports->isOpen(kPort));
        QCOMPARE(sent(), korvel::test::CheckedFrame("0#b")); // at once, before the user does anything
        for (const char* name : {"Label1", "Label2", "TName", "SVat", "BitBtn2", "BitBtn1", "Label3"})
            QVERIFY2(shown(name), name);
        QVERIFY(!shown("CalaBaza"));
        QVERIFY(!shown("Zablokowane"));

        child<QLineEdit>("TName")->setText(QStringLiteral("Mąka"));
        click("BitBtn2");
        // The name goes out in Mazovia, where ą is the byte 0x86, followed by a carriage return,
        // the rate letter and a slash. The k after the escape is no hex digit, so the escape ends
        // at 86.
        QCOMPARE(sent(), korvel::test::CheckedFrame("1#bM\x86ka\rA/"));

        child<QComboBox>("SVat")->setCurrentIndex(7); // Z
        QCOMPARE(m_form->SelectedLetter(), 'Z');
        child<QLineEdit>("TName")->clear();
        click("BitBtn2"); // an empty name still goes out
        QCOMPARE(sent(), korvel::test::CheckedFrame("1#b\rZ/"));

        click("BitBtn1");
        QCOMPARE(sent(), korvel::test::CheckedFrame("2#b"));
        QVERIFY(!m_ports->isOpen(kPort));
        // With Close as the last event, the end frame above was written while the port was still
        // open.
        QCOMPARE(m_ports->events(kPort).back().kind, LineEvent::Close);
        QVERIFY(!m_form->isVisible());

        // Shown again: the box still shows Z, the query uses A.
        m_form->show();
        QCOMPARE(child<QComboBox>("SVat")->currentText(), QStringLiteral("Z"));
        QTest::keyClicks(child<QLineEdit>("TName"), QStringLiteral("Chleb"));
        click("BitBtn2");
        // Nothing was read between the show and the click, so the start frame and the query arrive
        // together.
        QCOMPARE(sent(), korvel::test::CheckedFrame("0#b") + korvel::test::CheckedFrame("1#bChleb\rA/"));
        click("BitBtn1");
        QCOMPARE(sent(), korvel::test::CheckedFrame("2#b"));
        QVERIFY(m_peer->printer().paperRollText().find("Chleb PTU A - brak w bazie") != std::string::npos);
    }

    // Qt runs the next test once for each row; the model travels as an int and is cast back there.
    void printModelsSendOnlyThePrintCommands_data()
    {
        QTest::addColumn<int>("model");
        QTest::newRow("QX-7LT") << static_cast<int>(Model::Qx7Lt);
        QTest::newRow("RZ410") << static_cast<int>(Model::Rz410);
    }
    void printModelsSendOnlyThePrintCommands()
    {
        QFETCH(int, model);
        start(static_cast<Model>(model));
        m_form->show();
        QVERIFY(m_ports->isOpen(kPort));
        QCOMPARE(sent(), std::string());
        for (const char* name : {"Label1", "Label2", "TName", "SVat", "BitBtn2"})
            QVERIFY2(!shown(name), name);
        QVERIFY(shown("CalaBaza"));
        QVERIFY(shown("Zablokowane"));

        click("CalaBaza");
        QCOMPARE(sent(), korvel::test::CheckedFrame("1&c"));
        click("Zablokowane");
        QCOMPARE(sent(), korvel::test::CheckedFrame("2&c"));
        click("BitBtn1");
        // Print models get no end frame, just as they got no start frame, yet the port is still
        // closed.
        QCOMPARE(sent(), std::string());
        QVERIFY(!m_ports->isOpen(kPort));
        QVERIFY(!m_form->isVisible());
        const std::string roll = m_peer->printer().paperRollText();
        QVERIFY(roll.find("BAZA TOWAROWA") != std::string::npos);
        QVERIFY(roll.find("TOWARY ZABLOKOWANE") != std::string::npos);
    }

    void zakonczWaitsForARunningExchange()
    {
        start(Model::Strada);
        m_form->show();
        // Reads away the start frame, so the empty result below speaks for the refused click
        // alone.
        sent();
        m_printer->SetInExchange(true);
        click("BitBtn1");
        QVERIFY(m_form->isVisible());
        QCOMPARE(sent(), std::string());
        // The same click works once the flag is down, so the refusal leaves nothing behind in the
        // form.
        m_printer->SetInExchange(false);
        click("BitBtn1");
        QVERIFY(!m_form->isVisible());
        QCOMPARE(sent(), korvel::test::CheckedFrame("2#b"));
    }
};

QTEST_MAIN(BazaWindowTest)
#include "test_baza_window.moc"
