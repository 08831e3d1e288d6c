// The serial ports report window driven offscreen over a fake sysfs tree and
// port map in a temporary folder: both reports, the same lines as
// `korvel-cli ports`, the list's font, place and margins.
#include <QAction>
#include <QListWidget>
#include <QMenuBar>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Processes.h"
#include "platform/ProgramFolder.h"
#include "ports/ComMap.h"
#include "ports/DeviceSourceSysfs.h"
#include "ports/Serialportform.h"
#include "ports/Usbclass.h"
#include "shell/Screenbiblio.h"

namespace fs = std::filesystem;

namespace {

// Creates the missing parent folders and replaces an existing file. Binary mode keeps the bytes as
// given, which the "\r\n" ends and the CP1250 letters of ports.kvl need.
void write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Makes a relative directory link, as sysfs has them, and creates the target first so that it
// never dangles. For the first built-in port, "driver" in devices/pnp0/00:00 becomes
// ../../../bus/pnp/drivers/serial. A link that already exists makes the call throw.
void link(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to);
    fs::create_directories(from.parent_path());
    fs::create_directory_symlink(fs::relative(to, from.parent_path()), from);
}

// A machine's serial ports as sysfs shows them under `root`.
class FakeMachine {
public:
    explicit FakeMachine(fs::path root) : m_root(std::move(root))
    {
        // The class folder must exist before the first port is added, since tty() creates its link
        // inside it without making the folder.
        fs::create_directories(m_root / "class/tty");
    }

    // An index from 0 to 9 gives a two-digit device name: builtin(1) makes devices/pnp0/00:01 with
    // the port ttyS1.
    void builtin(int index)
    {
        const fs::path pnp = m_root / ("devices/pnp0/00:0" + std::to_string(index));
        write(pnp / "id", "PNP0501\n");
        link(pnp / "driver", m_root / "bus/pnp/drivers/serial");
        tty("ttyS" + std::to_string(index), pnp, "4");
    }
    // The identity files lie in the device folder, above the interface that carries the port. With
    // socket "1-2" and name "ttyUSB0" the product text is in 1-2, the interface is 1-2/1-2:1.0,
    // and the port's own folder is 1-2/1-2:1.0/ttyUSB0. A reader that starts from the port has to
    // climb two levels to reach the identity.
    void adapter(const std::string& socket, const std::string& name, const char* pid, const char* product,
                 const char* serial)
    {
        const fs::path dir = m_root / "devices/pci0000:00/0000:00:14.0/usb1" / socket;
        write(dir / "idVendor", "f15c\n");
        write(dir / "idProduct", std::string(pid) + "\n");
        write(dir / "bcdDevice", "0204\n");
        write(dir / "product", std::string(product) + "\n");
        write(dir / "serial", std::string(serial) + "\n");
        write(dir / "bNumInterfaces", " 1\n");
        const fs::path interface = dir / (socket + ":1.0");
        write(interface / "bInterfaceNumber", "00\n");
        write(interface / "bInterfaceClass", "ff\n");
        write(interface / "bInterfaceSubClass", "00\n");
        write(interface / "bInterfaceProtocol", "00\n");
        tty(name, interface / name);
    }
    // Removes just the link under class/tty, because fs::remove does not follow links. The device
    // folder with its identity files stays on disk.
    void unplug(const std::string& name) { fs::remove(m_root / "class/tty" / name); }

private:
    // Adds the port's entry below its device and links the two both ways: "device" leads from the
    // entry back to the device, and class/tty/<name> leads to the entry. A null type leaves the
    // "type" file out, as the USB adapters do.
    void tty(const std::string& name, const fs::path& device, const char* type = nullptr)
    {
        const fs::path entry = device / "tty" / name;
        fs::create_directories(entry);
        if (type != nullptr)
            write(entry / "type", std::string(type) + "\n");
        link(entry / "device", device);
        fs::create_directory_symlink(fs::relative(entry, m_root / "class/tty"), m_root / "class/tty" / name);
    }

    fs::path m_root;
};

// Copies the texts in display order, so that a whole report can be compared as one list and kept
// after the next report replaces the rows.
QStringList entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QAction* action(QWidget* window, const char* name)
{
    return window->findChild<QAction*>(QString::fromLatin1(name));
}

} // namespace

// Each test gets its own temporary folder. The window finds the fake tree through process-wide
// settings, which init() installs and cleanup() takes back.
class TestSerialPorts : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<korvel::test::TempDir> m_dir;
    fs::path m_root, m_folder;

    // What `korvel-cli ports` prints for the same tree and map, line by line.
    QStringList cliLines(bool all)
    {
        // These are the same two paths that useTree() installs for the window, so both sides read
        // one tree and one port map.
        std::vector<std::string> args{"ports", "--folder", m_folder.string(), "--sysfs", m_root.string()};
        if (all)
            args.push_back("--all");
        const korvel::test::ProcessResult r = korvel::test::runCli(args);
        // A failed run comes back as a single line with the error text, so the caller's comparison
        // fails and shows the reason.
        if (r.status != 0)
            return {QStringLiteral("korvel-cli failed: ") + QString::fromStdString(r.err)};
        QStringList lines;
        std::istringstream in(r.out);
        // An empty line stays as an empty entry. The comparison depends on that, because every
        // record of the report ends with one.
        for (std::string line; std::getline(in, line);)
            lines << QString::fromStdString(line);
        return lines;
    }
    // Needs m_root and m_folder set beforehand. The factory captures its own copies of both paths
    // and makes a new device source on each call, so it does not depend on this object's members.
    void useTree()
    {
        const std::string root = m_root.string();
        const std::string folder = m_folder.string();
        korvel::setProgramFolder(folder);
        korvel::InstallSysfsIdentityResolver(root);
        korvel::setDeviceSourceFactory(
            [root, folder] { return std::make_unique<korvel::DeviceSourceSysfs>(root, folder); });
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<korvel::test::TempDir>();
        m_root = m_dir->path / "sys";
        m_folder = m_dir->path / "program";
        fs::create_directories(m_folder);
        fs::create_directories(m_root / "class/tty");
        useTree();
    }
    // The settings that name the temporary folder are withdrawn before the folder's owner is
    // released, so none of them outlives it.
    void cleanup()
    {
        korvel::setDeviceSourceFactory({});
        korvel::ComMap::setIdentityResolver({});
        korvel::setProgramFolder("");
        m_dir.reset();
    }

    void windowShape()
    {
        TSerialPortsForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Informacje o portach szeregowych"));
        QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(form.menuBar()->objectName(), QStringLiteral("MainMenu1"));
        QCOMPARE(action(&form, "Zakoncz")->text(), QStringLiteral("&Zakończ"));
        QCOMPARE(action(&form, "Portyzainstalowane1")->text(), QStringLiteral("&Porty zainstalowane"));
        QCOMPARE(action(&form, "Wszystkieporty1")->text(), QStringLiteral("&Wszystkie porty"));
        QListWidget* list = form.findChild<QListWidget*>(QStringLiteral("ListBox"));
        QVERIFY(list != nullptr);
        QCOMPARE(list->toolTip(), QStringLiteral("Główne okno programu z danymi."));
        QCOMPARE(list->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(list->font().pixelSize(), 13);

        // The font is changed between construction and show() to prove that showing applies it.
        // Size, weight and colour are taken over, but the family stays Courier New rather than
        // Arial. The colour has red in its low byte, so 0x0000FF is expected as QColor(255, 0, 0).
        korvel::EditFont() = korvel::MakeScreenFont("Arial", 0x0000FF, 12, 1);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(list->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(list->font().pointSize(), 12);
        QVERIFY(list->font().bold());
        QCOMPARE(list->palette().color(QPalette::Text), QColor(255, 0, 0));
        // A margin of 5 pixels on each side leaves the list 10 less than the client area in both
        // directions.
        QCOMPARE(list->pos(), QPoint(5, 5));
        QCOMPARE(list->width(), form.client()->width() - 10);
        QCOMPARE(list->height(), form.client()->height() - 10);
        form.resize(700, 400);
        // The resize may take effect only after events are processed, so the width is retried
        // until it matches. The height is then compared directly.
        QTRY_COMPARE(list->width(), form.client()->width() - 10);
        QCOMPARE(list->height(), form.client()->height() - 10);

        // A machine without a COM port gives an empty list.
        action(&form, "Wszystkieporty1")->trigger();
        QCOMPARE(list->count(), 0);

        action(&form, "Zakoncz")->trigger();
        QVERIFY(!form.isVisible());
        // EditFont() refers to a value shared by the whole process, so it is set back for the
        // tests that follow.
        korvel::EditFont() = korvel::ScreenFont{};
    }

    void reportsGiveTheLinesOfTheCommandLine()
    {
        // Two built-in ports, three adapters and the virtual com9 from ports.kvl make six ports.
        // At 12 lines each, a full report has 72 lines.
        FakeMachine machine(m_root);
        machine.builtin(0);
        machine.builtin(1);
        machine.adapter("1-2", "ttyUSB0", "0102", "KORVEL STRADA USB", "ST0001");
        machine.adapter("1-3", "ttyUSB1", "0101", "KORVEL KAPTOR USB", "KA0002");
        machine.adapter("1-4", "ttyUSB2", "0103", "KORVEL KOPIA ELEKTRONICZNA", "KE0003");
        const fs::path pty = m_dir->path / "pts7";
        // An empty ordinary file takes the place of the terminal device that com9 is mapped to.
        write(pty, "");
        // The virtual port's description in CP1250, with Polish letters.
        write(m_folder / "ports.kvl", "com9=" + pty.string() +
                                          "\r\ncom9.desc=Drukarka wirtualna \xB3\xF3\x64\x9F\r\n"
                                          "com9.hwid=USB\\VID_F15C&PID_0102&REV_0100\r\n");
        const int portListBefore = PortList().Count();

        TSerialPortsForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QListWidget* list = form.ListBox();
        QCOMPARE(list->count(), 0);

        // The first report numbers the adapters; then one unplugs.
        action(&form, "Portyzainstalowane1")->trigger();
        QCOMPARE(list->count(), 6 * 12);
        // The order matters: the adapter goes away after a report has seen it. The report of
        // installed ports then drops to 5 * 12 = 60 lines, while the report of all ports still
        // lists it.
        machine.unplug("ttyUSB2");

        action(&form, "Portyzainstalowane1")->trigger();
        const QStringList present = entries(list);
        QCOMPARE(present.size(), 5 * 12);
        QCOMPARE(present, cliLines(false));
        QCOMPARE(present.mid(0, 2),
                 (QStringList{QStringLiteral("com1"), QStringLiteral("HardwareId:         ACPI\\PNP0501")}));
        // The bytes B3 F3 64 9F in ports.kvl must come out as "łódź". The plain letter d is
        // written there as \x64 because a "d" right after \xF3 would be read as one more hex
        // digit.
        QVERIFY(present.contains(QStringLiteral("Nazwa urzadzenia:   Drukarka wirtualna łódź")));
        QVERIFY(present.contains(QStringLiteral("Nazwa urzadzenia:   KORVEL STRADA USB")));
        QVERIFY(present.contains(QStringLiteral("Nazwa urzadzenia:   KORVEL KAPTOR USB")));
        for (int record = 0; record < 5; ++record) {
            QVERIFY(present[record * 12].startsWith(QStringLiteral("com")));
            QCOMPARE(present[record * 12 + 11], QString());
        }

        action(&form, "Wszystkieporty1")->trigger();
        const QStringList all = entries(list);
        QCOMPARE(all.size(), 6 * 12);
        QCOMPARE(all, cliLines(true));
        QVERIFY(all.contains(QStringLiteral("Nazwa urzadzenia:   KORVEL KOPIA ELEKTRONICZNA")));
        QVERIFY(all.contains(QStringLiteral("Kod urzadzenia:     3")));

        // The report never touches the main window's port list.
        QCOMPARE(PortList().Count(), portListBefore);

        // Showing the window again empties the list until a report is chosen.
        form.hide();
        form.show();
        QCOMPARE(list->count(), 0);
    }
};

// Creates the application object and runs every private slot except init() and cleanup() as a
// test. The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestSerialPorts)
#include "test_serialports.moc"
