// The main window driven offscreen: start-up against the in-process virtual
// printer on the fake line (virtual time), port selection, the header byte
// counter, the layout after font changes, and the settings between runs.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FakeLine.h"
#include "ScriptedDialogs.h"
#include "Seams.h"
#include "SimPeer.h"
#include "VirtualClock.h"
#include "about/Licencja.h"
#include "app/Config.h"
#include "app/Error.h"
#include "app/Info.h"
#include "app/Korvelmain.h"
#include "app/Screenbiblio.h"
#include "entities/Podmioty.h"
#include "goods/Baza.h"
#include "logs/Listing.h"
#include "platform/ProgramFolder.h"
#include "platform/QtDialogs.h"
#include "platform/QtTranslations.h"
#include "ports/DeviceSource.h"
#include "ports/Serialportform.h"
#include "ports/Usbclass.h"
#include "sequences/Edytor.h"
#include "sequences/Edytorseq.h"
#include "sequences/Sender.h"

using korvel::test::ConfigScope;
using korvel::test::DeviceSourceScope;
using korvel::test::FakePorts;
using korvel::test::ProgramFolderScope;
using korvel::test::ScriptedDialogs;
using korvel::test::SimPeer;
using korvel::test::VirtualClock;

namespace {

const char* const kReentry = "Wywołanie ponowne procedury przeszukującej porty szeregowe.";

// A Dialogs double that runs an action while its first message box is open,
// as a click does while a notice waits for OK.
class ReentrantDialogs : public ScriptedDialogs {
public:
    std::function<void()> duringFirstBox;
    korvel::DialogAnswer message(const std::string& title, const std::string& text,
                                 korvel::DialogButtons buttons, korvel::DialogIcon icon) override
    {
        if (duringFirstBox) {
            auto action = std::move(duringFirstBox);
            duringFirstBox = nullptr;
            action();
        }
        return ScriptedDialogs::message(title, text, buttons, icon);
    }
};

korvel::DeviceFacts plainPort(int n)
{
    const std::string com = "COM" + std::to_string(n);
    return {"ACPI\\PNP0501\\" + std::to_string(n), "ACPI\\PNP0501", "*PNP0501",
            "Port komunikacyjny (" + com + ")", "Port komunikacyjny"};
}

korvel::DeviceFacts stradaUsb(int n)
{
    const std::string com = "COM" + std::to_string(n);
    return {"USB\\VID_F15C&PID_0002\\6&1A2B3C4D&0&2", "USB\\VID_F15C&PID_0002&REV_0410", "USB\\Class_02",
            "KORVEL STRADA USB (" + com + ")", "KORVEL STRADA USB"};
}

std::string fileText(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int bottom(const QWidget* w)
{
    return w->y() + w->height();
}

int right(const QWidget* w)
{
    return w->x() + w->width();
}

int centred(const QWidget* on, const QWidget* self)
{
    return on->y() + on->height() / 2 - self->height() / 2;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ProgramFolderScope> m_folder;
    std::unique_ptr<ConfigScope> m_config;
    std::unique_ptr<DeviceSourceScope> m_source;
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<FakePorts> m_ports;
    std::unique_ptr<ReentrantDialogs> m_dialogs;
    std::unique_ptr<ApplicationWindows> m_windows;
    std::vector<korvel::DeviceFacts> m_devices;
    // Stand-ins for controls a test looked for in vain (the test has failed).
    std::vector<std::unique_ptr<QWidget>> m_missing;

    TKorvelForm& form() { return *m_windows->KorvelForm; }
    // The named control; a missing one fails the test and gives a stand-in,
    // so that the test ends with its failure instead of a crash.
    template <class T = QWidget> T* find(const char* name)
    {
        if (T* w = form().findChild<T*>(QString::fromUtf8(name)))
            return w;
        QTest::qFail(qPrintable(QStringLiteral("no control %1").arg(QString::fromUtf8(name))), __FILE__,
                     __LINE__);
        auto standIn = std::make_unique<T>();
        T* w = standIn.get();
        m_missing.push_back(std::move(standIn));
        return w;
    }
    QString text(const char* name) { return QString::fromStdString(form().fieldText(name)); }
    QString configPath() const { return m_dir->filePath(QStringLiteral("config.kvl")); }

    void create() { m_windows = CreateApplicationWindows(*m_dialogs); }
    // Shows the main window and waits until its start-up work is done.
    void start()
    {
        if (!m_windows)
            create();
        form().show();
        QTRY_VERIFY_WITH_TIMEOUT(form().StartupDone(), 20000);
    }
    void restart()
    {
        m_windows.reset();
        Config() = ConfigType{};
        start();
    }
    void checkArrangement();

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folder = std::make_unique<ProgramFolderScope>(m_dir->path().toStdString());
        m_config = std::make_unique<ConfigScope>();
        m_clock = std::make_unique<VirtualClock>();
        m_ports = std::make_unique<FakePorts>(*m_clock);
        m_dialogs = std::make_unique<ReentrantDialogs>();
        m_devices = {plainPort(1)};
        m_source = std::make_unique<DeviceSourceScope>(
            [this] { return std::make_unique<korvel::FixedDeviceSource>(m_devices); });
    }

    // The windows first (they save the settings into the folder), then the
    // seams in the reverse order of their installation.
    void cleanup()
    {
        m_windows.reset();
        m_missing.clear();
        m_source.reset();
        m_dialogs.reset();
        m_ports.reset();
        m_clock.reset();
        m_config.reset();
        m_folder.reset();
        m_dir.reset();
    }

    void createsEveryWindowInOrderAndShowsOnlyTheMain()
    {
        create();
        const std::vector<std::string> order = {
            "TKorvelForm",      "TListingForm",     "TEditDateTimeForm", "TPodmiotyForm", "TEdytorSeqForm",
            "TSenderForm",      "TBazaForm",        "TInfoForm",         "TErrorForm",    "TEdytorForm",
            "TCompileListForm", "TSerialPortsForm", "TLicencjaForm"};
        QCOMPARE(m_windows->creationOrder, order);
        QCOMPARE(form().windowTitle(), QStringLiteral("Program serwisowy drukarek."));
        QCOMPARE(m_windows->ListingForm->windowTitle(), QStringLiteral("Monitor"));
        QCOMPARE(m_windows->SerialPortsForm->size(), QSize(635, 321));
        QVERIFY(m_windows->ListingForm->findChild<QPlainTextEdit*>(QStringLiteral("EEkran")));
        start();
        for (QWidget* w : std::vector<QWidget*>{m_windows->ListingForm.get(), m_windows->PodmiotyForm.get(),
                                                m_windows->EdytorForm.get(), m_windows->EdytorSeqForm.get(),
                                                m_windows->SenderForm.get(), m_windows->BazaForm.get(),
                                                m_windows->LicencjaForm.get()})
            QVERIFY2(!w->isVisible(), qPrintable(w->windowTitle()));
    }

    void firstStartWithoutSettingsFile()
    {
        QVERIFY(!QFile::exists(configPath()));
        start();
        QCOMPARE(form().pos(), QPoint(0, 0));
        QCOMPARE(form().size(), QSize(800, 484));
        const korvel::ScreenFont& info = korvel::InfoFont();
        QCOMPARE(info.font.family(), QStringLiteral("Arial"));
        QCOMPARE(info.font.pointSize(), 10);
        QVERIFY(info.font.bold() && info.font.italic());
        QCOMPARE(info.windowsColor, 6908495);
        QCOMPARE(info.color, QColor(79, 106, 105));
        const korvel::ScreenFont& edit = korvel::EditFont();
        QCOMPARE(edit.font.pointSize(), 10);
        QVERIFY(edit.font.bold() && edit.font.italic());
        QCOMPARE(edit.color, QColor(Qt::black));
        QVERIFY(!korvel::WindowFont().font.bold());
        QCOMPARE(text("Label15"), QString());
        QVERIFY(!m_windows->ListingForm->isVisible());
        QCOMPARE(Config().FontInfoSet, std::string("Arial"));
        QCOMPARE(Config().FontEditCol, -1);
        QCOMPARE(find<QComboBox>("Baud")->count(), 3);
        QCOMPARE(text("Baud"), QStringLiteral("Prędkość"));
    }

    void firstShowConnectsAndFillsTheFields()
    {
        SimPeer printer;
        m_ports->add("com1", &printer);
        start();
        QVERIFY(text("ETypDrukarki").contains(QStringLiteral("STRADA")));
        QVERIFY(!text("EWersjaSoftu").isEmpty());
        QVERIFY(text("EWersjaSoftu") != QStringLiteral("Nieokreślony"));
        QCOMPARE(text("EFiskalny"), QStringLiteral("Tryb szkoleniowy."));
        QCOMPARE(text("EVatA"), QStringLiteral("23.00"));
        QCOMPARE(text("EVatB"), QStringLiteral("8.00"));
        QCOMPARE(text("EVatE"), QStringLiteral("nakt"));
        QCOMPARE(text("ENumerPF"), QStringLiteral("KRV00012345"));
        QCOMPARE(text("ECzasDrukarki").size(), 16);
        QCOMPARE(text("AktualnyCom"), QStringLiteral("9600 bodów "));
        QCOMPARE(form().PortName(), std::string("com1"));
        QCOMPARE(form().Speed(), 9600);
        QCOMPARE(form().PrinterGeneration(), '1');
        QVERIFY(!form().FiscalFlag());
        QVERIFY(find("Fiskalizacja")->isVisibleTo(&form()));
        QVERIFY(!form().Printer().InExchange());
        QVERIFY(m_dialogs->messages().empty());

        // While the monitor lets the exchange lines flow, they reach it and the
        // Answer field.
        QVERIFY(text("Answer").isEmpty());
        m_windows->ListingForm->show();
        form().Printer().SetQuestionAnswer(true);
        QTest::mouseClick(find<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(text("Answer").startsWith(QStringLiteral("<com1>")));
        const QString monitor =
            m_windows->ListingForm->findChild<QPlainTextEdit*>(QStringLiteral("EEkran"))->toPlainText();
        QVERIFY(monitor.contains(text("Answer")));
    }

    void fiscalPrinterHidesTheFiscalizationControls()
    {
        korvel::sim::PrinterOptions fiscal;
        fiscal.fiscal = true;
        SimPeer printer(fiscal);
        m_ports->add("com1", &printer);
        start();
        QCOMPARE(text("EFiskalny"), QStringLiteral("Tryb fiskalny."));
        QVERIFY(form().FiscalFlag());
        for (const char* name :
             {"Fiskalizacja", "FHeaderCheck", "FVatCheck", "FDateCheck", "Label11", "Label13", "Label14"})
            QVERIFY2(!find(name)->isVisibleTo(&form()), name);
    }

    void readAndSearchButtonsReconnect()
    {
        SimPeer first;
        m_ports->add("com1", &first);
        m_devices = {plainPort(1), stradaUsb(3)};
        start();
        QCOMPARE(find<QComboBox>("ComboCom")->count(), 2);

        // "Szukaj": the automatic search finds the family's USB interface.
        korvel::sim::PrinterOptions qx7;
        qx7.model = korvel::sim::Model::Qx7;
        qx7.fiscal = true;
        SimPeer usb(qx7);
        m_ports->add("com3", &usb);
        QTest::mouseClick(find<QPushButton>("Button2"), Qt::LeftButton);
        QCOMPARE(form().PortName(), std::string("com3"));
        QCOMPARE(form().Speed(), 9600);
        QVERIFY(text("ComboCom").startsWith(QStringLiteral("com3 ")));
        QCOMPARE(text("AktualnyCom"), QStringLiteral("Korvel USB  "));
        QVERIFY(text("ETypDrukarki").contains(QStringLiteral("QX-7")));
        QCOMPARE(form().PrinterGeneration(), '2');
        QCOMPARE(std::string(form().Printer().PortName()), std::string("com3"));

        // "Czytaj" reads the printer at the current port again.
        find<QLineEdit>("ETypDrukarki")->clear();
        const std::size_t before = m_ports->written("com3").size();
        QTest::mouseClick(find<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(m_ports->written("com3").size() > before);
        QVERIFY(text("ETypDrukarki").contains(QStringLiteral("QX-7")));
        QCOMPARE(form().PortName(), std::string("com3"));
    }

    void statusMenuReachesThePrinter()
    {
        SimPeer printer;
        m_ports->add("com1", &printer);
        start();
        form().findChild<QAction*>(QStringLiteral("ENQ1"))->trigger();
        QVERIFY(m_windows->InfoForm->isVisible());
        QCOMPARE(m_windows->InfoForm->windowTitle(), QStringLiteral("Interpretacja ENQ"));
        QVERIFY(!m_windows->InfoForm->Line(1).isEmpty());
        form().findChild<QAction*>(QStringLiteral("BEL1"))->trigger();
        QVERIFY(m_ports->written("com1").back() == '\x07');
        QVERIFY(!form().Printer().InExchange());
    }

    void failedConnectionRestoresThePreviousPort()
    {
        SimPeer printer;
        m_ports->add("com1", &printer);
        start();
        m_ports->add("com1", nullptr);

        // "Czytaj" at a port where nothing answers keeps port and speed.
        QTest::mouseClick(find<QPushButton>("Button1"), Qt::LeftButton);
        QCOMPARE(form().PortName(), std::string("com1"));
        QCOMPARE(form().Speed(), 9600);

        // "Szukaj" without any port of the family: the emptied name is rebuilt
        // with its number 0, the speed stays -1; nothing is said.
        QTest::mouseClick(find<QPushButton>("Button2"), Qt::LeftButton);
        QCOMPARE(form().PortName(), std::string("com0"));
        QCOMPARE(form().Speed(), -1);
        QVERIFY(m_dialogs->messages().empty());
    }

    void portSearchUnderWineAndWithoutPorts()
    {
        m_devices.clear();
        start();
        // No port at all: the no-port notice and nine simulated ports.
        QCOMPARE(m_dialogs->prompts().size(), std::size_t(1));
        QCOMPARE(m_dialogs->prompts()[0].title, std::string("Brak portów szeregowych."));
        QCOMPARE(m_dialogs->prompts()[0].text,
                 std::string("Program nie wykrył żadnego portu szeregowego w systemie\rWindows. "
                             "Możesz również nie mieć uprawnień do przeglądania\rrejestru "
                             "systemowego. Program symuluje wybór com1...com9.\r"));
        auto* combo = find<QComboBox>("ComboCom");
        QCOMPARE(combo->count(), 9);
        QCOMPARE(combo->itemText(0), QStringLiteral("com1 Port symulowany."));
        QCOMPARE(combo->itemText(8), QStringLiteral("com9 Port symulowany."));
        QCOMPARE(combo->currentText(), QStringLiteral("Porty"));

        // Under Wine every search shows the Wine notice, even with ports present.
        m_devices = {plainPort(1)};
        m_dialogs->clear();
        form().SetRunsUnderWine(true);
        for (int round = 0; round < 2; ++round)
            QTest::mouseClick(find<QPushButton>("SeekCom"), Qt::LeftButton);
        QCOMPARE(m_dialogs->prompts().size(), std::size_t(2));
        const auto& wine = m_dialogs->prompts()[1];
        QCOMPARE(wine.title, std::string("Informacja."));
        const std::string expected = "Program wykrył, że pracuje pod emulatorem WINE.\r"
                                     "Przypomina się o prawidłowej konfiguracji Linux i WINE.\r"
                                     "Instalacja portu USB. (Zwykły port nie wymaga instalacji.)\r"
                                     "modprobe usbserial vendor=0xF15C product=0x000X\r"
                                     "product=0x0002 - dla drukarek Strada\r"
                                     "product=0x0004 - dla drukarek QX7.\r"
                                     "Emulatorowi Wine należy podać informację o przekierowanych\r"
                                     "portach szeregowych. W tym celu należy wykonać poniższe \r"
                                     "przykładowe dyrektywy ustawiające dowiązania symboliczne do\r"
                                     "nazw portów com1 com2 com3.\r"
                                     "ln -s /dev/ttyS0 ~/.wine/dosdevices/com1\t - Wbudowany port\r"
                                     "ln -s /dev/ttyUSB0 ~/.wine/dosdevices/com2 -Strada i QX7\r"
                                     "ln -s /dev/ttyACM0 ~/.wine/dosdevices/com3 -Niektóre dystrybucje\r"
                                     "\r"
                                     "Program symuluje wybór com1...com9.\r";
        QCOMPARE(wine.text, expected);
        QCOMPARE(combo->count(), 9);
        QCOMPARE(combo->itemText(0), QStringLiteral("com1 Port symulowany."));
        // The search leaves port, speed and printer object alone.
        QCOMPARE(form().PortName(), std::string("com1"));
    }

    void secondSearchDuringANoticeIsRefused()
    {
        start();
        m_dialogs->clear();
        form().SetRunsUnderWine(true);
        m_dialogs->duringFirstBox = [this] {
            QTest::mouseClick(find<QPushButton>("SeekCom"), Qt::LeftButton);
        };
        QTest::mouseClick(find<QPushButton>("SeekCom"), Qt::LeftButton);
        const auto& prompts = m_dialogs->prompts();
        QCOMPARE(prompts.size(), std::size_t(2));
        QCOMPARE(prompts[0].title, std::string("Program serwisowy drukarek."));
        QCOMPARE(prompts[0].text, std::string(kReentry));
        QCOMPARE(prompts[1].title, std::string("Informacja."));
        QVERIFY(!form().PortSearchActive());
        QCOMPARE(find<QComboBox>("ComboCom")->count(), 9);
    }

    void choosingAPort_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("port");
        QTest::newRow("discovered com12") << "com12 Port komunikacyjny"
                                          << "com12";
        QTest::newRow("simulated com3") << "com3 Port symulowany."
                                        << "com3";
        QTest::newRow("text without com") << "Porty"
                                          << "com0";
        QTest::newRow("upper-case COM does not count") << "COM7"
                                                       << "com0";
    }

    void choosingAPort()
    {
        QFETCH(QString, choice);
        QFETCH(QString, port);
        start();
        auto* combo = find<QComboBox>("ComboCom");
        combo->setEditText(choice);
        form().ComboComChange();
        QCOMPARE(QString::fromStdString(form().PortName()), port);
        QCOMPARE(QString::fromUtf8(form().Printer().PortName()), port);
    }

    void typedPortNameGoesThroughTheChange()
    {
        start();
        auto* combo = find<QComboBox>("ComboCom");
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("com12"));
        QCOMPARE(form().PortName(), std::string("com12"));
    }

    void choosingASpeed()
    {
        start();
        const std::size_t opens = m_ports->openAttempts().size();
        auto* baud = find<QComboBox>("Baud");
        baud->setCurrentIndex(2);
        emit baud->textActivated(baud->currentText());
        QCOMPARE(form().Speed(), 38400);
        QCOMPARE(form().Printer().Speed(), 38400);
        QCOMPARE(m_ports->openAttempts().size(), opens);

        // A text that is not a number is refused and the speed stays.
        baud->setEditText(QStringLiteral("szybko"));
        form().BaudChange();
        QCOMPARE(form().Speed(), 38400);
        QCOMPARE(m_dialogs->messages().size(), std::size_t(1));
        QVERIFY(QString::fromStdString(m_dialogs->messages()[0]).contains(QStringLiteral("szybko")));
        baud->setEditText(QStringLiteral("19200x"));
        form().BaudChange();
        QCOMPARE(form().Speed(), 38400);
        baud->setEditText(QStringLiteral(" 19200 "));
        form().BaudChange();
        QCOMPARE(form().Speed(), 19200);
    }

    void headerByteCount_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("largeLine"); // 1..8, 0: none
        QTest::addColumn<int>("count");
        QTest::newRow("eight empty lines") << QStringList{} << 0 << 0;
        QTest::newRow("40 characters") << QStringList{QString(40, QLatin1Char('x'))} << 0 << 41;
        QTest::newRow("10 characters large") << QStringList{QString(10, QLatin1Char('x'))} << 1 << 17;
        QTest::newRow("Polish letters count once") << QStringList{QStringLiteral("Żółć")} << 0 << 4 + 18 + 1;
        QTest::newRow("a character beyond U+FFFF counts twice")
            << QStringList{QStringLiteral("\U0001F600")} << 0 << 2 + 19 + 1;
        QTest::newRow("large line longer than 22")
            << QStringList{QString(30, QLatin1Char('x'))} << 1 << 30 - 4 + 1;
        QTest::newRow("from w+4 characters the term is negative")
            << QStringList{QString(26, QLatin1Char('x'))} << 1 << 26 - 2 + 1;
        QTest::newRow("two lines") << QStringList{QStringLiteral("abc"), QString(), QStringLiteral("de")} << 0
                                   << (3 + 18 + 1) + (2 + 19 + 1);
    }

    void headerByteCount()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, largeLine);
        QFETCH(int, count);
        start();
        for (int i = 0; i < lines.size(); ++i)
            find<QLineEdit>(qPrintable(QStringLiteral("Line%1").arg(i + 1)))->setText(lines[i]);
        if (largeLine > 0)
            find<QCheckBox>(qPrintable(QStringLiteral("BLine%1").arg(largeLine)))->setChecked(true);
        form().Timer1Timer();
        QCOMPARE(form().HeaderByteCount(), count);
        QCOMPARE(text("HCount"), count == 0 ? QString() : QString::number(count));
    }

    void headerByteCountTurnsRedAbove217()
    {
        start();
        auto* hCount = find<QLineEdit>("HCount");
        auto* caption = find<QLabel>("Label12");
        // 218 = 6 lines of 27 characters (27 + 6 + 1 each) + a large one of 4 (4 + 9 + 1).
        for (int n = 1; n <= 6; ++n)
            find<QLineEdit>(qPrintable(QStringLiteral("Line%1").arg(n)))
                ->setText(QString(27, QLatin1Char('a')));
        find<QLineEdit>("Line7")->setText(QStringLiteral("abcd"));
        find<QCheckBox>("BLine7")->setChecked(true);
        form().Timer1Timer();
        QCOMPARE(hCount->text(), QStringLiteral("218"));
        QCOMPARE(hCount->palette().color(QPalette::Text), QColor(255, 0, 0));
        QCOMPARE(caption->palette().color(QPalette::WindowText), QColor(255, 0, 0));

        find<QLineEdit>("Line7")->setText(QStringLiteral("abc"));
        form().Timer1Timer();
        QCOMPARE(hCount->text(), QStringLiteral("217"));
        QCOMPARE(hCount->palette().color(QPalette::Text), korvel::InfoFont().color);
        QCOMPARE(caption->palette().color(QPalette::WindowText), korvel::InfoFont().color);

        // An unchanged count leaves the field as it is, colour included.
        korvel::ApplyTextColor(hCount, QColor(Qt::blue));
        form().Timer1Timer();
        QCOMPARE(hCount->palette().color(QPalette::Text), QColor(Qt::blue));
    }

    void fontChangesMoveTheControls()
    {
        start();
        checkArrangement();
        const int lineHeight = find("Line1")->height();
        const int typHeight = find("ETypDrukarki")->height();
        find<QCheckBox>("BLine3")->setChecked(true);
        find<QCheckBox>("CLine5")->setChecked(false);
        find<QLineEdit>("Line2")->setText(QStringLiteral("zostaje"));

        form().ChooseFont = [](QFont& font) {
            font.setPointSize(18);
            return true;
        };
        form().Ustawienia3Click(); // edit font
        QCOMPARE(Config().FontEditSize, 18);
        QCOMPARE(Config().FontEditStyle, 3);
        QVERIFY(find("Line1")->height() > lineHeight);
        QCOMPARE(find("ETypDrukarki")->height(), typHeight);
        QCOMPARE(text("Line2"), QStringLiteral("zostaje"));
        QVERIFY(!find<QCheckBox>("BLine3")->isChecked());
        QVERIFY(find<QCheckBox>("CLine5")->isChecked());
        checkArrangement();

        form().ChooseFont = [](QFont& font) {
            font.setPointSize(14);
            font.setUnderline(true);
            return true;
        };
        form().Ustawienia1Click(); // information font
        QCOMPARE(Config().FontInfoSize, 14);
        QCOMPARE(Config().FontInfoStyle, 1 | 2 | 4);
        QVERIFY(find("ETypDrukarki")->height() > typHeight);
        checkArrangement();

        // A cancelled dialog changes nothing.
        find<QCheckBox>("BLine1")->setChecked(true);
        form().ChooseFont = [](QFont&) { return false; };
        form().Ustawienia2Click();
        QVERIFY(find<QCheckBox>("BLine1")->isChecked());

        form().ChooseColor = [](QColor& c) {
            c = QColor(1, 2, 3);
            return true;
        };
        form().Color1Click();
        QCOMPARE(Config().FontInfoCol, 0x030201);
        QCOMPARE(find("ETypDrukarki")->palette().color(QPalette::Text), QColor(1, 2, 3));
        QVERIFY(!find<QCheckBox>("BLine1")->isChecked());
    }

    void fontsFromTheSettingsFileLayTheWindowOut()
    {
        {
            std::ofstream out(configPath().toStdString(), std::ios::binary);
            out << "FontEditSet=Arial\r\nFontEditSize=20\r\nFontEditStyle=0\r\n";
        }
        start();
        QCOMPARE(korvel::EditFont().font.pointSize(), 20);
        QVERIFY(!korvel::EditFont().font.bold());
        // The colour of a font whose name was given stays as the file says (0: black).
        QCOMPARE(Config().FontEditCol, 0);
        // The other fonts got their defaults.
        QCOMPARE(Config().FontInfoCol, 6908495);
        checkArrangement();
    }

    void settingsSurviveARestart()
    {
        start();
        form().move(33, 44);
        form().resize(900, 600);
        m_windows->ListingForm->show();
        Config().ListShowing = true;
        Config().PodPath = "/dane/podmioty/";
        Config().PodFile = "sklep.pod";
        form().close();

        const std::string saved = fileText(configPath());
        std::vector<std::string> keys;
        std::size_t from = 0;
        while (from < saved.size()) {
            const std::size_t end = saved.find("\r\n", from);
            QVERIFY(end != std::string::npos);
            const std::string line = saved.substr(from, end - from);
            keys.push_back(line.substr(0, line.find('=')));
            from = end + 2;
        }
        QCOMPARE(keys.size(), std::size_t(50));
        const ConfigRow* row = ConfigTable();
        for (const std::string& key : keys)
            QCOMPARE(key, std::string((row++)->key));
        QVERIFY(saved.find("MainWidth=900\r\n") != std::string::npos);
        QVERIFY(saved.find("FontInfoSet=Arial\r\n") != std::string::npos);

        restart();
        QCOMPARE(form().size(), QSize(900, 600));
        QCOMPARE(Config().MainTop, 44);
        QCOMPARE(Config().MainLeft, 33);
        QCOMPARE(text("Label15"), QStringLiteral("/dane/podmioty/sklep.pod"));
        QVERIFY(m_windows->ListingForm->isVisible());
        QVERIFY(!m_windows->PodmiotyForm->isVisible());
    }

    void brokenSettingsFilesStillStart_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << QByteArray("ListPath=/x/\r\nListTop=1\r\nMainWid");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe=\x01\r\n\x80\x81\x82\x83\r\n\n\n", 16);
        QTest::newRow("zero width") << QByteArray("MainTop=50\r\nMainLeft=60\r\nMainWidth=0\r\n"
                                                  "MainHeight=700\r\n");
    }

    void brokenSettingsFilesStillStart()
    {
        QFETCH(QByteArray, content);
        {
            std::ofstream out(configPath().toStdString(), std::ios::binary);
            out.write(content.constData(), content.size());
        }
        start();
        QCOMPARE(form().pos(), QPoint(0, 0));
        QCOMPARE(form().size(), QSize(800, 484));
        QCOMPARE(korvel::InfoFont().font.pointSize(), 10);
    }

    void windowCommands()
    {
        start();
        TListingForm* monitor = m_windows->ListingForm.get();
        form().Monitor2Click();
        QVERIFY(monitor->isVisible());
        monitor->move(10, 20);
        form().Monitor2Click();
        QVERIFY(monitor->isVisible());
        QCOMPARE(monitor->pos(), QPoint(10, 20));
        for (auto [action, window] :
             std::vector<std::pair<const char*, QWidget*>>{{"Kontrola1", m_windows->BazaForm.get()},
                                                           {"SerialPorts1", m_windows->SerialPortsForm.get()},
                                                           {"Podmioty1", m_windows->PodmiotyForm.get()},
                                                           {"Edytor1", m_windows->EdytorForm.get()},
                                                           {"Edytorseg", m_windows->EdytorSeqForm.get()},
                                                           {"Wysyanieplikw1", m_windows->SenderForm.get()}}) {
            QAction* a = form().findChild<QAction*>(QString::fromUtf8(action));
            QVERIFY2(a, action);
            a->trigger();
            QVERIFY2(window->isVisible(), action);
        }
        form().findChild<QAction*>(QStringLiteral("Slownik1"))->trigger();
        QVERIFY(m_windows->ErrorForm->isVisible());
        QCOMPARE(m_windows->ErrorForm->windowTitle(), QStringLiteral("Opis błędów"));
        form().findChild<QAction*>(QStringLiteral("Oprogramie1"))->trigger();
        QVERIFY(m_windows->LicencjaForm->isVisible());
        QCOMPARE(m_windows->LicencjaForm->findChild<QLabel*>(QStringLiteral("Nazwa"))->text(),
                 QStringLiteral("Program serwisowy do drukarek KORVEL."));
    }

    void menusCarryTheirCaptions()
    {
        create();
        QStringList titles;
        for (QAction* a : form().menuBar()->actions())
            titles << a->text();
        QCOMPARE(titles, (QStringList{"&Plik", "&Serwis", "Raporty", "&Baza", "&Okna", "&Fonty",
                                      QStringLiteral("&Kody błędów"), "&O programie"}));
        QCOMPARE(form().findChild<QAction*>(QStringLiteral("Edytorseg"))->text(),
                 QStringLiteral("Edytor &TXTSender"));
        QCOMPARE(form().findChild<QAction*>(QStringLiteral("PenyStatus1"))->text(),
                 QStringLiteral("&Pełny Status"));
    }

    void entityFileCommandsKeepTheirPaths()
    {
        start();
        std::vector<std::string> saves;
        form().SaveEntityFields = [&](korvel::Form&, const std::string& path) {
            saves.push_back(path);
            return true;
        };
        const std::string folder = m_dir->path().toStdString() + "/";
        m_dialogs->answerFile(folder + "abc");
        form().Zapiszpodmiot1Click();
        QCOMPARE(text("Label15"), QString::fromStdString(folder + "abc.pod"));
        QCOMPARE(Config().PodPath, folder);
        QCOMPARE(Config().PodFile, std::string("abc.pod"));
        QCOMPARE(saves, std::vector<std::string>{folder + "abc.pod"});

        // Clearing keeps Label15; a click on it with OK saves to that file.
        find<QLineEdit>("Line1")->setText(QStringLiteral("x"));
        find<QCheckBox>("CLine1")->setChecked(true);
        form().ClearPodClick();
        QCOMPARE(text("Line1"), QString());
        QVERIFY(!find<QCheckBox>("CLine1")->isChecked());
        QCOMPARE(Config().PodFile, std::string());
        QCOMPARE(text("Label15"), QString::fromStdString(folder + "abc.pod"));
        m_dialogs->clear();
        m_dialogs->answer(korvel::DialogAnswer::Ok);
        form().Label15Click();
        QCOMPARE(m_dialogs->prompts().back().text, "Zapisać do pliku\n" + folder + "abc.pod");
        QCOMPARE(m_dialogs->prompts().back().buttons, korvel::DialogButtons::OkCancel);
        QCOMPARE(saves.size(), std::size_t(2));
        QCOMPARE(Config().PodFile, std::string("abc.pod"));

        // Cancel saves nothing; without a file name there is nothing to save.
        m_dialogs->answer(korvel::DialogAnswer::Cancel);
        form().Label15Click();
        form().setFieldText("Label15", "");
        m_dialogs->answer(korvel::DialogAnswer::Ok);
        form().Label15Click();
        QCOMPARE(saves.size(), std::size_t(2));
    }

    void settingsFileThatIsAFolderStillStarts()
    {
        QVERIFY(QDir().mkdir(configPath()));
        start();
        QCOMPARE(form().pos(), QPoint(0, 0));
        QCOMPARE(form().size(), QSize(800, 484));
        QCOMPARE(Config().FontInfoSet, std::string("Arial"));
    }

    void fontDialogStartsWithTheCurrentFont()
    {
        start();
        // The real dialog: it is read and confirmed unchanged as soon as it shows.
        QFont shown;
        bool seen = false;
        QTimer confirm;
        confirm.setInterval(10);
        connect(&confirm, &QTimer::timeout, this, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFontDialog*>(w); dialog && dialog->isVisible()) {
                    shown = dialog->currentFont();
                    seen = true;
                    dialog->accept();
                }
        });
        confirm.start();
        form().Ustawienia1Click();
        confirm.stop();
        QVERIFY(seen);
        // The configured Arial as the system shows it, with its style and size.
        QCOMPARE(shown.family(), QFontInfo(QFont(QStringLiteral("Arial"))).family());
        QVERIFY(shown.bold());
        QVERIFY(shown.italic());
        QCOMPARE(shown.pointSize(), 10);
        // OK without a change keeps the settings as they were.
        QCOMPARE(Config().FontInfoSet, std::string("Arial"));
        QCOMPARE(Config().FontInfoStyle, 3);
        QCOMPARE(Config().FontInfoSize, 10);

        // A family the user chose is stored by its name.
        form().ChooseFont = [](QFont& font) {
            font.setFamily(QStringLiteral("Liberation Mono"));
            return true;
        };
        form().Ustawienia3Click();
        QCOMPARE(Config().FontEditSet, std::string("Liberation Mono"));
        QCOMPARE(Config().FontEditStyle, 3);
    }

    void qtStandardTextsArePolish()
    {
        QTranslator* translator = korvel::InstallQtTranslations(*qApp);
        QVERIFY(translator != nullptr);
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        const QString cancel = box.button(QMessageBox::Cancel)->text();
        QCoreApplication::removeTranslator(translator);
        delete translator;
        QCOMPARE(cancel, QStringLiteral("Anuluj"));
    }

    void busyCursorAndStatusLineWhileThePrinterIsSought()
    {
        SimPeer printer;
        m_ports->add("com1", &printer);
        create();
        // What the technician sees at each wait of the serial line.
        QStringList busyLines;
        bool idleCursorWhileWaiting = false;
        korvel::test::EventPumpScope pump([&] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            if (cursor && cursor->shape() == Qt::WaitCursor)
                busyLines << form().StatusLine();
            else
                idleCursorWhileWaiting = true;
        });
        start();
        QVERIFY(!idleCursorWhileWaiting);
        QVERIFY(busyLines.contains(QStringLiteral("Szukam drukarki: com1, 9600 bodów…")));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        QCOMPARE(form().StatusLine(), QString());

        busyLines.clear();
        form().findChild<QAction*>(QStringLiteral("ENQ1"))->trigger();
        QVERIFY(!idleCursorWhileWaiting);
        QVERIFY(busyLines.contains(QStringLiteral("Wymiana z drukarką: com1, 9600 bodów…")));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        QCOMPARE(form().StatusLine(), QString());
        // The status line does not take room from the controls.
        QVERIFY(bottom(find("Answer")) <= form().centralWidget()->height());
    }

    void messageBoxBlocksOnlyItsCaller()
    {
        create();
        form().show();
        korvel::QtDialogs dialogs;
        bool checked = false;
        auto answerWith = [&](QMessageBox::StandardButton which) {
            QTimer::singleShot(0, [&, which] {
                QMessageBox* box = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                        box = b;
                QVERIFY(box);
                // Nothing modal: the main window stays usable behind the box.
                QVERIFY(QApplication::activeModalWidget() == nullptr);
                QVERIFY(!box->parentWidget());
                QCOMPARE(box->windowTitle(), QStringLiteral("Tytuł"));
                QCOMPARE(box->text(), QStringLiteral("pierwsza\ndruga\n"));
                checked = true;
                box->button(which)->click();
            });
        };
        answerWith(QMessageBox::Ok);
        QCOMPARE(dialogs.message("Tytuł", "pierwsza\rdruga\r"), korvel::DialogAnswer::Ok);
        QVERIFY(checked);
        checked = false;
        answerWith(QMessageBox::Cancel);
        QCOMPARE(dialogs.message("Tytuł", "pierwsza\r\ndruga\n", korvel::DialogButtons::OkCancel),
                 korvel::DialogAnswer::Cancel);
        QVERIFY(checked);
    }

    void clickOnTheEntityPathOffersToSave()
    {
        start();
        std::vector<std::string> saves;
        form().SaveEntityFields = [&](korvel::Form&, const std::string& path) {
            saves.push_back(path);
            return true;
        };
        form().setFieldText("Label15", "/tmp/podmiot");
        m_dialogs->answer(korvel::DialogAnswer::Ok);
        QTest::mouseClick(find("Label15"), Qt::LeftButton);
        QCOMPARE(saves, std::vector<std::string>{"/tmp/podmiot.pod"});
        QCOMPARE(Config().PodPath, std::string("/tmp/"));
        QCOMPARE(Config().PodFile, std::string("podmiot.pod"));
    }

    void formSeamFindsControlsByName()
    {
        create();
        QVERIFY(form().hasField("ETypDrukarki"));
        QVERIFY(!form().hasField("NoSuchControl"));
        QVERIFY(form().setFieldText("ENIP", "525-000-00-00"));
        QCOMPARE(form().fieldText("ENIP"), std::string("525-000-00-00"));
        QVERIFY(form().setFieldText("BLine2", "1"));
        QCOMPARE(form().fieldText("BLine2"), std::string("1"));
        QVERIFY(form().setFieldText("ComboCom", "com3 KORVEL STRADA USB"));
        QCOMPARE(form().fieldText("ComboCom"), std::string("com3 KORVEL STRADA USB"));
        QVERIFY(!form().setFieldText("NoSuchControl", "x"));
        QCOMPARE(form().fieldText("NoSuchControl"), std::string());
    }
};

// Every rule of the arrangement, checked on the current geometry.
void MainWindowTest::checkArrangement()
{
    const QWidget* typ = find("ETypDrukarki");
    const QWidget* above = typ;
    for (const char* name : {"EFiskalny", "ECzasDrukarki", "EWersjaSoftu", "ENumerPF"}) {
        const QWidget* e = find(name);
        QCOMPARE(e->geometry(), QRect(typ->x(), bottom(above), typ->width(), typ->height()));
        above = e;
    }
    for (auto [caption, field] :
         std::initializer_list<std::pair<const char*, const char*>>{{"Label9", "ETypDrukarki"},
                                                                    {"Label10", "EFiskalny"},
                                                                    {"Label3", "ECzasDrukarki"},
                                                                    {"Label4", "EWersjaSoftu"},
                                                                    {"Label6", "ENumerPF"}}) {
        QCOMPARE(find(caption)->x(), right(find(field)) + 2);
        QCOMPARE(find(caption)->y(), centred(find(field), find(caption)));
    }
    const QWidget* numer = find("ENumerPF");
    const QWidget* line1 = find("Line1");
    QCOMPARE(line1->x(), typ->x());
    QCOMPARE(line1->y(), numer->y() + (3 * numer->height()) / 2);
    QCOMPARE(line1->height(), line1->sizeHint().height());
    for (int n = 1; n <= 8; ++n) {
        const QWidget* line = find(qPrintable(QStringLiteral("Line%1").arg(n)));
        QCOMPARE(line->geometry(),
                 QRect(line1->x(), line1->y() + (n - 1) * line1->height(), line1->width(), line1->height()));
        auto* big = find<QCheckBox>(qPrintable(QStringLiteral("BLine%1").arg(n)));
        auto* centre = find<QCheckBox>(qPrintable(QStringLiteral("CLine%1").arg(n)));
        QCOMPARE(big->pos(), QPoint(right(line) + 10, centred(line, big)));
        QCOMPARE(centre->pos(), QPoint(big->x() + 50, big->y()));
    }
    const QWidget* vatA = find("EVatA");
    QCOMPARE(vatA->y(), line1->y());
    const char* letters = "ABCDEFG";
    for (int i = 0; i < 7; ++i) {
        const QString l = QString(QLatin1Char(letters[i]));
        auto* printer = find<QLineEdit>(qPrintable("EVat" + l));
        auto* entity = find<QLineEdit>(qPrintable("E_Vat" + l));
        QCOMPARE(printer->geometry(),
                 QRect(vatA->x(), vatA->y() + i * line1->height(), vatA->width(), line1->height()));
        QVERIFY(printer->isReadOnly());
        QCOMPARE(entity->geometry(),
                 QRect(vatA->x() - vatA->width() - 10, printer->y(), vatA->width(), line1->height()));
        QVERIFY(!entity->isReadOnly());
        const QWidget* caption = find(qPrintable("Vat" + l));
        QCOMPARE(caption->pos(), QPoint(right(printer) + 2, centred(printer, caption)));
    }
    const QWidget* wHeader = find("WHeader");
    const QWidget* hCount = find("HCount");
    QCOMPARE(wHeader->y(), bottom(find("Line8")) + 5);
    QCOMPARE(hCount->pos(), QPoint(right(wHeader) + 2, centred(wHeader, hCount)));
    QCOMPARE(find("Label12")->pos(), QPoint(right(hCount) + 2, centred(hCount, find("Label12"))));
    const QWidget* wVat = find("WVAT");
    const QWidget* rd = find("RD");
    QCOMPARE(wVat->pos(), QPoint(find("E_VatG")->x(), find("E_VatG")->y() + find("EVatG")->height() + 3));
    QCOMPARE(rd->geometry(), QRect(wVat->x(), bottom(wVat) + 3, wVat->width(), wVat->height()));
    QCOMPARE(find("Answer")->y(), std::max(bottom(wHeader), bottom(rd)) + 3);
    QCOMPARE(find("Label1")->y(), find("BLine1")->y() - find("Label1")->height() - 3);
    QCOMPARE(find("Label2")->y(), find("CLine1")->y() - find("Label2")->height() - 3);
    QCOMPARE(find("Label8")->y(), find("E_VatA")->y() - find("Label8")->height() - 3);
    QCOMPARE(find("Label5")->y(), vatA->y() - find("Label5")->height() - 3);
    QCOMPARE(find("WDate")->y(), find("Label8")->y() - find("WDate")->height() - 5);
    for (auto [caption, box] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Label11", "FHeaderCheck"}, {"Label14", "FDateCheck"}, {"Label13", "FVatCheck"}})
        QCOMPARE(find(caption)->pos(), QPoint(right(find(box)) + 2, centred(find(box), find(caption))));
    // Fonts and fills.
    QCOMPARE(find("Label7")->font(), korvel::InfoFont().font);
    QCOMPARE(find("ComboCom")->font(), korvel::InfoFont().font);
    QCOMPARE(find("Line4")->font(), korvel::EditFont().font);
    QCOMPARE(find("E_VatC")->font(), korvel::EditFont().font);
    QCOMPARE(find("EVatC")->palette().color(QPalette::Base), QColor(229, 229, 229));
    QCOMPARE(find("ENumerPF")->palette().color(QPalette::Base), QColor(229, 229, 229));
}

QTEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
