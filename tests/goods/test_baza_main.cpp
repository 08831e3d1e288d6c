// The goods window reached through the real main window's "&Baza" menu,
// against the in-process virtual printer that the start-up connected to.
#include <QAction>
#include <QPushButton>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Frames.h"
#include "SimPeer.h"
#include "WindowFixture.h"
#include "app/Korvelmain.h"
#include "goods/Baza.h"
#include "platform/ProgramFolder.h"
#include "ports/DeviceSource.h"
#include "ports/Usbclass.h"
#include "shell/Config.h"

using korvel::sim::Model;
using korvel::test::SimPeer;

namespace {

const char* const kPort = "com1";

} // namespace

class BazaMainWindowTest : public korvel::test::WindowFixture<> {
    Q_OBJECT

private:
    // The peer is declared before the windows, so it is destroyed after them; cleanup() keeps the
    // same order.
    std::unique_ptr<SimPeer> m_peer;
    std::unique_ptr<ApplicationWindows> m_windows;

    TKorvelForm& form() { return *m_windows->KorvelForm; }
    TBazaForm& baza() { return *m_windows->BazaForm; }

    // The printer must be on the port before the windows are created, because the start-up
    // connects to it. The bytes of that start-up are then skipped, so sent() begins with what the
    // test itself causes.
    void start(Model model)
    {
        korvel::sim::PrinterOptions o;
        o.model = model;
        m_peer = std::make_unique<SimPeer>(o);
        m_ports->add(kPort, m_peer.get());
        m_windows = CreateApplicationWindows(*m_dialogs);
        QVERIFY(korvel::test::ShowMainWindow(*m_windows));
        skipWritten(kPort);
    }
    // Moves the test clock on by 50 ms so that timed sending can happen, then returns the bytes
    // written since the last call. Each call consumes them, so an empty result means nothing new
    // was sent.
    std::string sent()
    {
        m_clock->sleepMs(50);
        return freshWritten(kPort);
    }
    void trigger(const char* item)
    {
        auto* action = form().findChild<QAction*>(QString::fromLatin1(item));
        // Ends the whole run, since a QVERIFY would leave just this helper and the test would go
        // on.
        if (action == nullptr)
            qFatal("no menu item %s", item);
        action->trigger();
    }
    void click(const char* name)
    {
        auto* button = baza().findChild<QPushButton*>(QString::fromLatin1(name));
        if (button == nullptr)
            qFatal("no button %s", name);
        QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    void init() { setUpSeams(); }
    void cleanup()
    {
        m_windows.reset();
        m_peer.reset();
        tearDownSeams();
    }

    void queryModelFromTheMenu()
    {
        start(Model::StradaEj);
        trigger("Kontrola1");
        QVERIFY(baza().isVisible());
        QVERIFY(m_ports->isOpen(kPort));
        // For this model, showing the window already sends a frame; the print model below stays
        // silent until a button is clicked.
        QCOMPARE(sent(), korvel::test::CheckedFrame("0#b"));
        trigger("Kontrola1"); // already shown: nothing happens
        QCOMPARE(sent(), std::string());
        click("BitBtn2");
        click("BitBtn1");
        // Both clicks are checked as one run of bytes, which also fixes the order of the frames.
        QCOMPARE(sent(), korvel::test::CheckedFrame("1#b\rA/") + korvel::test::CheckedFrame("2#b"));
        // Closing the goods window also gives up the port it held.
        QVERIFY(!m_ports->isOpen(kPort));
        QVERIFY(!baza().isVisible());
    }

    void printModelFromTheMenu()
    {
        start(Model::Qx7Lt);
        trigger("Kontrola1");
        QVERIFY(baza().isVisible());
        QCOMPARE(sent(), std::string());
        QVERIFY(baza().findChild<QPushButton*>(QStringLiteral("CalaBaza"))->isVisible());
        click("CalaBaza");
        QCOMPARE(sent(), korvel::test::CheckedFrame("1&c"));
        // Another operation of the main window closes the port the window holds.
        trigger("BEL1");
        // The main window's action sends the single byte 07 and leaves the port closed, although
        // the goods window is still visible.
        QCOMPARE(sent(), std::string("\x07"));
        QVERIFY(!m_ports->isOpen(kPort));
        click("Zablokowane"); // sent into the closed port: nothing goes out
        QCOMPARE(sent(), std::string());
        click("BitBtn1");
        QVERIFY(!baza().isVisible());
        // The virtual printer lives until cleanup(), so its paper can be read after the window is
        // closed; the heading shows that the frame was received and printed.
        QVERIFY(m_peer->printer().paperRollText().find("BAZA TOWAROWA") != std::string::npos);
    }
};

QTEST_MAIN(BazaMainWindowTest)
#include "test_baza_main.moc"
