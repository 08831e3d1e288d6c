// The main window after its printer's line was lost: in the start-up readout,
// in the fiscalization and in a file send from the sender the virtual printer
// hangs up in the middle of the exchange (virtual time). Afterwards the
// printer object is out of its exchange with its port closed, nothing
// half-done shows as done, and the next click reads the printer again once
// the line is back.
#include "MainWindowFixture.h"

#include <QListWidget>

namespace {

// The virtual printer on a line that hangs up once the tool's bytes contain
// `marker` for the `times`-th time, until restore() mends the line.
class CuttingPeer : public SimPeer {
public:
    CuttingPeer(std::string marker, int times, korvel::sim::PrinterOptions options = {})
        : SimPeer(std::move(options)), m_marker(std::move(marker)), m_times(times)
    {
    }
    void received(const std::uint8_t* data, std::size_t n, std::int64_t now) override
    {
        if (m_cut)
            return;
        SimPeer::received(data, n, now);
        m_bytes.append(reinterpret_cast<const char*>(data), n);
        int seen = 0;
        for (std::size_t at = 0; (at = m_bytes.find(m_marker, at)) != std::string::npos;
             at += m_marker.size())
            ++seen;
        if (seen >= m_times) {
            m_cut = true;
            printer().lineReset(); // the answer never comes
        }
    }
    std::size_t available(std::int64_t now) override { return m_cut ? 0 : SimPeer::available(now); }
    std::int64_t nextArrival(std::int64_t now) override { return m_cut ? -1 : SimPeer::nextArrival(now); }
    bool hungUp(std::int64_t now) override { return m_cut || SimPeer::hungUp(now); }
    bool cut() const { return m_cut; }
    // Counts the marker afresh from now on.
    void arm(std::string marker, int times)
    {
        m_marker = std::move(marker);
        m_times = times;
        m_bytes.clear();
    }
    void restore()
    {
        m_cut = false;
        m_times = 1 << 30;
    }

private:
    std::string m_marker;
    int m_times;
    std::string m_bytes;
    bool m_cut = false;
};

} // namespace

class WindowAfterLineLossTest : public MainWindowFixture {
    Q_OBJECT

    // Usable: out of the exchange, port closed; the fiscalization still offered.
    void checkUsableAndNotFiscal()
    {
        QVERIFY(!form().Printer().InExchange());
        QVERIFY(!m_ports->isOpen("com1"));
        QVERIFY(text("EFiskalny") != QStringLiteral("Tryb fiskalny."));
        QVERIFY(!form().FiscalFlag());
        QVERIFY(find("Fiskalizacja")->isVisibleTo(&form()));
    }
    // The next click on "Czytaj" reads the mended line.
    void checkNextReadoutWorks(CuttingPeer& printer)
    {
        printer.restore();
        const std::size_t before = m_ports->written("com1").size();
        QTest::mouseClick(find<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(m_ports->written("com1").size() > before);
        QVERIFY(text("ETypDrukarki").contains(QStringLiteral("STRADA")));
        QCOMPARE(text("ENumerPF"), QStringLiteral("KRV00012345"));
        QVERIFY(!form().Printer().InExchange());
        QVERIFY(!m_ports->isOpen("com1"));
    }

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void lostDuringTheStartUpReadout()
    {
        // The line goes as the identification is asked for.
        CuttingPeer printer("#v", 1);
        m_ports->add("com1", &printer);
        start();
        QVERIFY(printer.cut());
        checkUsableAndNotFiscal();
        // No field is filled from the cut answer.
        QVERIFY(!text("ETypDrukarki").contains(QStringLiteral("STRADA")));
        QVERIFY(text("ENumerPF") != QStringLiteral("KRV00012345"));
        checkNextReadoutWorks(printer);
    }

    void lostDuringTheFiscalization_data()
    {
        QTest::addColumn<int>("cutAt");
        QTest::newRow("after the header") << 1;
        QTest::newRow("after the fiscalization request") << 2;
    }
    void lostDuringTheFiscalization()
    {
        QFETCH(int, cutAt);
        CuttingPeer printer("$f", cutAt);
        m_ports->add("com1", &printer);
        start();
        QVERIFY(!printer.cut());
        QCOMPARE(text("EFiskalny"), QStringLiteral("Tryb szkoleniowy."));
        form().setFieldText("ENIP", "123-45-67-890");
        form().setFieldText("Line1", "FIRMA");
        QTest::mouseClick(find<QPushButton>("Fiskalizacja"), Qt::LeftButton);
        QVERIFY(printer.cut());
        checkUsableAndNotFiscal();
        checkNextReadoutWorks(printer);
    }

    void lostDuringAFileSendFromTheSender()
    {
        CuttingPeer printer("\x1b\\", 1 << 30);
        m_ports->add("com1", &printer);
        start();
        QVERIFY(!printer.cut());
        std::string bytes;
        for (int i = 0; i < 3; ++i)
            bytes += "\x1bP#v\x1b\\";
        std::ofstream(folder() + "paragon.bin", std::ios::binary) << bytes;
        Config().SenderPath = folder();
        TSenderForm& sender = *m_windows->SenderForm;
        sender.show();
        QCOMPARE(sender.List()->count(), 1);
        m_dialogs->clear();
        // The line goes after the second frame.
        printer.arm("\x1b\\", 2);
        sender.List()->setCurrentRow(0);
        sender.List()->doItemsLayout();
        const QPoint at = sender.List()->visualItemRect(sender.List()->item(0)).center();
        QTest::mouseClick(sender.List()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(sender.List()->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(printer.cut());
        // The send is reported as failed, never as done.
        QCOMPARE(m_dialogs->messages(), std::vector<std::string>{"Nie udało sie wysłać sekwencji."});
        QVERIFY(!form().Printer().InExchange());
        QVERIFY(!m_ports->isOpen("com1"));
        checkNextReadoutWorks(printer);
    }
};

QTEST_MAIN(WindowAfterLineLossTest)
#include "test_window_after_line_loss.moc"
