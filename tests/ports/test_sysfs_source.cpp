/*
 * Checks how serial ports are discovered from sysfs, using a tree of small files and links built
 * in a temporary folder. The tests change that tree or ports.kvl and list the ports through
 * DeviceSourceSysfs, mostly under UsbClass. Listing also records numbers for new adapters in
 * ports.kvl, so later listings and a ComMap loaded from the same folder must agree with the first.
 * The map finds an adapter again by its identity through a resolver, which has to be installed
 * before opening is checked and is cleared after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "FakeLine.h"
#include "platform/ProgramFolder.h"
#include "ports/ComMap.h"
#include "ports/DeviceSourceSysfs.h"
#include "ports/Usbclass.h"

namespace fs = std::filesystem;
using korvel::DeviceFacts;
using korvel::DeviceSourceSysfs;

namespace {

// A recorded sysfs tree in a temporary folder: a family USB-serial adapter
// with a serial number, a CDC ACM device without one, a built-in ttyS0 with
// hardware behind it and a placeholder ttyS1.
class SysfsTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device rd;
        // The random number keeps test processes that run at the same time out of each other's
        // trees.
        m_base = fs::temp_directory_path() / ("korvel-sysfs-" + std::to_string(rd()));
        m_root = m_base / "sys";
        m_folder = m_base / "program";
        fs::create_directories(m_folder);

        const fs::path usb1 = m_root / "devices/pci0000:00/0000:00:14.0/usb1";
        addUsbDevice(usb1 / "1-2", "f15c", "0002", "0410", "Korvel STRADA USB", "A1B2C3", 1);
        addInterface(usb1 / "1-2/1-2:1.0", "00", "ff");
        // A USB-serial port has a folder of its own below the interface, while ttyACM0 further
        // down hangs on the interface itself. The scan has to climb a different number of levels
        // to reach the USB device in the two cases.
        addTty("ttyUSB0", usb1 / "1-2/1-2:1.0/ttyUSB0");

        addUsbDevice(usb1 / "1-3.1", "f15c", "0004", "0100", "Korvel QX-7 COM0", "", 2);
        addInterface(usb1 / "1-3.1/1-3.1:1.0", "00", "02");
        addTty("ttyACM0", usb1 / "1-3.1/1-3.1:1.0");

        const fs::path pnp = m_root / "devices/pnp0/00:04";
        write(pnp / "id", "PNP0501\n");
        link(pnp / "driver", m_root / "bus/pnp/drivers/serial");
        addTty("ttyS0", pnp, "4");

        const fs::path placeholder = m_root / "devices/platform/serial8250";
        link(placeholder / "driver", m_root / "bus/platform/drivers/serial8250");
        // Unlike ttyS0, this port has type 0 and sits on the platform bus; the scan is expected to
        // leave it out.
        addTty("ttyS1", placeholder, "0");

        fs::create_directories(m_root / "class/tty/tty0"); // a console: no device link
    }
    void TearDown() override
    {
        // The resolver is shared by the whole process and would otherwise go on looking in a tree
        // that is about to be deleted.
        korvel::ComMap::setIdentityResolver({});
        // With an error code a failed removal does not throw, so leftovers in the temporary folder
        // do not fail the test.
        std::error_code ec;
        fs::remove_all(m_base, ec);
    }

    static void write(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    static void link(const fs::path& from, const fs::path& to)
    {
        // The target is created first, as a folder, so the link does not dangle and callers may
        // link to places nothing has filled yet.
        fs::create_directories(to);
        fs::create_directories(from.parent_path());
        // The target is given relative to the folder that holds the link, because that is where a
        // relative link is resolved from.
        fs::create_directory_symlink(fs::relative(to, from.parent_path()), from);
    }
    void addUsbDevice(const fs::path& dir, const char* vid, const char* pid, const char* rev,
                      const char* product, const char* serial, int interfaces)
    {
        write(dir / "idVendor", std::string(vid) + "\n");
        write(dir / "idProduct", std::string(pid) + "\n");
        write(dir / "bcdDevice", std::string(rev) + "\n");
        write(dir / "product", std::string(product) + "\n");
        // An empty serial means that the attribute file is absent, not that it exists and is
        // empty.
        if (*serial)
            write(dir / "serial", std::string(serial) + "\n");
        // The number is written with a leading space, which the reader has to skip to get the 2
        // expected for ttyACM0.
        write(dir / "bNumInterfaces", " " + std::to_string(interfaces) + "\n");
    }
    static void addInterface(const fs::path& dir, const char* number, const char* cls)
    {
        write(dir / "bInterfaceNumber", std::string(number) + "\n");
        write(dir / "bInterfaceClass", std::string(cls) + "\n");
        write(dir / "bInterfaceSubClass", "02\n");
        write(dir / "bInterfaceProtocol", "01\n");
    }
    // Makes the port's own folder below its device, a link from there back to the device, and the
    // link in class/tty under which the port is found. The type file is written only when a type
    // is given.
    void addTty(const std::string& name, const fs::path& device, const char* type = nullptr)
    {
        const fs::path entry = device / "tty" / name;
        fs::create_directories(entry);
        if (type != nullptr)
            write(entry / "type", std::string(type) + "\n");
        link(entry / "device", device);
        fs::create_directories(m_root / "class/tty");
        fs::create_directory_symlink(fs::relative(entry, m_root / "class/tty"), m_root / "class/tty" / name);
    }
    void writeMap(const std::string& text) { write(m_folder / "ports.kvl", text); }
    std::string readMap() const
    {
        std::ifstream in(m_folder / "ports.kvl", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<DeviceFacts> list(bool all)
    {
        DeviceSourceSysfs source(m_root.string(), m_folder.string());
        std::vector<DeviceFacts> out;
        EXPECT_TRUE(source.list(all, out));
        return out;
    }

    // The root and the program folder both lie under m_base, so deleting that one folder removes
    // everything a test made.
    fs::path m_base, m_root, m_folder;
};

TEST_F(SysfsTree, ScanFindsAdaptersAndPortsWithHardware)
{
    const auto devices = korvel::ScanSysfsSerial(m_root.string());
    // The result is ordered by name: ttyACM0, ttyS0, ttyUSB0. The placeholder ttyS1 and the
    // console tty0, which has no device link, are missing.
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].name, "ttyACM0");
    EXPECT_TRUE(devices[0].usb);
    EXPECT_EQ(devices[0].usbPath, "1-3.1");
    EXPECT_EQ(devices[0].serial, "");
    EXPECT_EQ(devices[0].interfaceCount, 2);
    EXPECT_EQ(devices[1].name, "ttyS0");
    EXPECT_FALSE(devices[1].usb);
    EXPECT_EQ(devices[1].pnpId, "PNP0501");
    EXPECT_EQ(devices[2].name, "ttyUSB0");
    EXPECT_EQ(devices[2].vendor, "f15c");
    EXPECT_EQ(devices[2].revision, "0410");
    EXPECT_EQ(devices[2].productText, "Korvel STRADA USB");
    // The serial number identifies an adapter wherever it is plugged in. Without one the USB path
    // takes its place, so such an adapter is known by its socket. The interface number at the end
    // separates ports of one device.
    EXPECT_EQ(korvel::SysfsIdentity(devices[2]), "usb:vid=f15c,pid=0002,serial=A1B2C3,if=00");
    EXPECT_EQ(korvel::SysfsIdentity(devices[0]), "usb:vid=f15c,pid=0004,path=1-3.1,if=00");
}

TEST_F(SysfsTree, PortListParsesTheFactsAndNumbersFollowTheMap)
{
    korvel::test::VirtualClock clock;
    // This is set up before the listing, so that an attempt to open a port during discovery would
    // be seen.
    korvel::test::FakePorts ports(clock);
    UsbClass list(std::make_unique<DeviceSourceSysfs>(m_root.string(), m_folder.string()));
    ASSERT_TRUE(list.Enumerate());
    ASSERT_EQ(list.Count(), 3);
    EXPECT_TRUE(ports.openAttempts().empty()) << "discovery never opens a port";

    const KorvelPortsType* builtin = list.At(0);
    // The built-in port keeps the default rule, ttyS0 being com1, and has no USB facts, hence the
    // zeros.
    EXPECT_EQ(builtin->portName, "com1");
    EXPECT_EQ(builtin->deviceCode, 0);
    EXPECT_EQ(builtin->vendorId, 0);

    // New adapters take the lowest free numbers from 3 up, in name order.
    const KorvelPortsType* acm = list.FindByNumber(3);
    ASSERT_NE(acm, nullptr);
    EXPECT_EQ(acm->description, "Korvel QX-7 COM0");
    EXPECT_EQ(acm->deviceCode, 4);
    EXPECT_EQ(acm->vendorId, 0xF15C);
    EXPECT_EQ(acm->configPid, "PID_0004");
    // The digits are read as decimal: "0100" gives 100, and "0410" below gives 410.
    EXPECT_EQ(acm->revision, 100);
    // The MI part appears because this device reports two interfaces; an adapter with one goes
    // without it.
    EXPECT_EQ(acm->hardwareId, "USB\\VID_F15C&PID_0004&REV_0100&MI_00");

    const KorvelPortsType* strada = list.FindByNumber(4);
    ASSERT_NE(strada, nullptr);
    EXPECT_EQ(strada->deviceCode, 2);
    EXPECT_EQ(strada->revision, 410);
    EXPECT_EQ(strada->instanceId, "USB\\VID_F15C&PID_0002\\A1B2C3");
    // Built from the interface's class ff, subclass 02 and protocol 01, not from the attributes of
    // the whole device.
    EXPECT_EQ(strada->compatibleId, "USB\\Class_FF&SubClass_02&Prot_01");

    // The numbers were recorded, so the next discovery and the opening agree.
    korvel::ComMap map(m_folder.string());
    ASSERT_TRUE(map.load());
    EXPECT_EQ(map.numberForIdentity("usb:vid=f15c,pid=0002,serial=A1B2C3,if=00"), 4);
    korvel::InstallSysfsIdentityResolver(m_root.string());
    EXPECT_EQ(map.resolve("com4"), "/dev/ttyUSB0");
    EXPECT_EQ(map.resolve("COM3"), "/dev/ttyACM0");
}

TEST_F(SysfsTree, RecordedNumbersAndVirtualEntries)
{
    const fs::path pty = m_base / "pts7";
    // An empty ordinary file is enough here: a virtual entry counts as present when its device
    // path exists.
    write(pty, "");
    writeMap("com7.id=usb:vid=f15c,pid=0002,serial=A1B2C3,if=00\r\n"
             "com9=" +
             pty.string() +
             "\r\n"
             "com9.desc=Korvel KAPTOR USB\r\n"
             "com9.hwid=USB\\VID_F15C&PID_0001&REV_0200\r\n"
             "com11.id=usb:vid=f15c,pid=0003,serial=OLD,if=00\r\n"
             "com12=" +
             (m_base / "missing").string() + "\r\n");

    UsbClass present(std::make_unique<DeviceSourceSysfs>(m_root.string(), m_folder.string()));
    ASSERT_TRUE(present.Enumerate());
    std::vector<int> numbers;
    for (int i = 0; i < present.Count(); ++i)
        numbers.push_back(present.At(i)->portNumber);
    // The map gives the STRADA adapter number 7, so ttyACM0 is the only newcomer and takes 3. com1
    // is the built-in port and com9 has an existing device. The adapter of com11 is not in the
    // tree and the path of com12 does not exist, so both are left out.
    EXPECT_EQ(numbers, (std::vector<int>{1, 3, 7, 9}));
    EXPECT_EQ(present.FindByNumber(7)->deviceCode, 2);
    const KorvelPortsType* virtualPort = present.FindByNumber(9);
    EXPECT_EQ(virtualPort->description, "Korvel KAPTOR USB");
    EXPECT_EQ(virtualPort->deviceCode, 1);
    EXPECT_EQ(virtualPort->vendorId, 0xF15C);
    EXPECT_EQ(virtualPort->revision, 200);

    UsbClass all(std::make_unique<DeviceSourceSysfs>(m_root.string(), m_folder.string()));
    // This must be set before the listing; it adds the recorded ports that are absent now, here 11
    // and 12.
    all.allClasses = true;
    ASSERT_TRUE(all.Enumerate());
    numbers.clear();
    for (int i = 0; i < all.Count(); ++i)
        numbers.push_back(all.At(i)->portNumber);
    EXPECT_EQ(numbers, (std::vector<int>{1, 3, 7, 9, 11, 12}));
    // The entry for com11 has nothing but an identity line, so vendor and product are taken from
    // the vid and pid in that text.
    EXPECT_EQ(all.FindByNumber(11)->vendorId, 0xF15C);
    EXPECT_EQ(all.FindByNumber(11)->configPid, "PID_0003");
}

TEST_F(SysfsTree, DiscoveryReadsTheMapTheSerialLineOpensThrough)
{
    // A program folder that cannot be written (here: one that does not exist)
    // keeps its map in the per-user folder; discovery must list what opening
    // resolves, or the port numbers would disagree.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because the pointer from getenv may no longer hold it once setenv has
    // changed the variable.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", m_base.c_str(), 1);
    korvel::setProgramFolder((m_base / "read-only-program").string());
    const fs::path device = m_base / "pts9";
    write(device, "");
    fs::create_directories(m_base / "korvel");
    write(m_base / "korvel" / "ports.kvl",
          "com9=" + device.string() +
              "\r\ncom9.desc=Korvel KAPTOR USB\r\ncom9.hwid=USB\\VID_F15C&PID_0001\r\n");

    // No program folder is passed, so the source has to pick the map's place by itself, as the
    // ComMap without arguments does below.
    DeviceSourceSysfs source(m_root.string());
    std::vector<DeviceFacts> out;
    ASSERT_TRUE(source.list(false, out));
    bool listed = false;
    for (const DeviceFacts& f : out)
        listed = listed || f.friendlyName.find("(COM9)") != std::string::npos;
    EXPECT_TRUE(listed);
    korvel::ComMap opening;
    opening.load();
    EXPECT_EQ(opening.resolve("com9"), device.string());

    // The program folder and the environment belong to the whole process, so both are put back for
    // later tests. A variable that was not set before is removed, since an empty one is not the
    // same.
    korvel::setProgramFolder("");
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SysfsTree, MissingTreeAndMapGiveAnEmptyList)
{
    DeviceSourceSysfs source((m_base / "nothing").string(), (m_base / "nothing").string());
    std::vector<DeviceFacts> out;
    // A missing tree is not an error: the listing succeeds and is just empty, even when absent
    // ports are asked for.
    EXPECT_TRUE(source.list(true, out));
    EXPECT_TRUE(out.empty());
}

// Adapters added to the tree by the tests below hang under a second hub.
class SysfsAdapters : public SysfsTree {
protected:
    // A single-interface adapter at USB socket `socket` serving `tty`.
    void plug(const std::string& socket, const std::string& tty, const std::string& serial,
              const char* product = "Korvel STRADA USB", const char* pid = "0002")
    {
        const fs::path dir = hub() / socket;
        addUsbDevice(dir, "f15c", pid, "0410", product, "", 1);
        // The serial is written here and not passed on, because addUsbDevice takes a C string and
        // would cut it at a zero byte, which one of the tests below uses.
        if (!serial.empty())
            write(dir / "serial", serial + "\n");
        addInterface(dir / (socket + ":1.0"), "00", "ff");
        addTty(tty, dir / (socket + ":1.0") / tty);
    }
    // Removes just the link in class/tty. The device's folders stay, but the scan no longer comes
    // across the port.
    void unplug(const std::string& tty) { fs::remove(m_root / "class/tty" / tty); }
    fs::path hub() const { return m_root / "devices/pci0000:00/0000:00:14.0/usb2"; }

    std::unique_ptr<UsbClass> enumerate(bool all = false)
    {
        // Each call starts with a new source and list, so ports.kvl is the only thing that carries
        // numbers from one listing to the next.
        auto list = std::make_unique<UsbClass>(
            std::make_unique<DeviceSourceSysfs>(m_root.string(), m_folder.string()));
        list->allClasses = all;
        EXPECT_TRUE(list->Enumerate());
        return list;
    }
    // The number discovery gives the adapter on /dev/<tty> (0: not listed),
    // checked against what opening that number resolves to.
    int numberOf(const UsbClass& list, const std::string& tty)
    {
        // Installed anew on each call so that the map looks for identities in this test's tree.
        korvel::InstallSysfsIdentityResolver(m_root.string());
        korvel::ComMap map(m_folder.string());
        EXPECT_TRUE(map.load());
        int found = 0;
        // The loop goes on after a match, because a device listed under two numbers is a fault
        // that stopping early would hide.
        for (int i = 0; i < list.Count(); ++i) {
            if (map.resolve(list.At(i)->portName) == "/dev/" + tty) {
                EXPECT_EQ(found, 0) << tty << " listed twice";
                found = list.At(i)->portNumber;
            }
        }
        return found;
    }
};

TEST_F(SysfsAdapters, ClonesSharingASerialNumberAreToldApartBySocket)
{
    plug("2-1", "ttyUSB1", "0001");
    const int alone = numberOf(*enumerate(), "ttyUSB1");
    ASSERT_GE(alone, 3);

    // The twin arrives: both listed, the first keeps its number.
    plug("2-2", "ttyUSB2", "0001");
    const auto both = enumerate();
    // The serial number no longer tells the two apart, yet the adapter that was there first must
    // not lose the number users have set up.
    EXPECT_EQ(numberOf(*both, "ttyUSB1"), alone);
    const int twin = numberOf(*both, "ttyUSB2");
    ASSERT_GE(twin, 3);
    EXPECT_NE(twin, alone);
    EXPECT_NE(both->FindByNumber(alone)->instanceId, both->FindByNumber(twin)->instanceId);

    // The same sockets keep the same numbers, also when the kernel names the
    // devices the other way round.
    unplug("ttyUSB1");
    unplug("ttyUSB2");
    // The old links and folders have to go first: creating a link under a name that still exists
    // would throw, and old attribute files would mix with new ones.
    fs::remove_all(hub());
    plug("2-2", "ttyUSB1", "0001");
    plug("2-1", "ttyUSB2", "0001");
    const auto swapped = enumerate();
    // Socket 2-1 had the first number as ttyUSB1 and keeps it as ttyUSB2, so the number follows
    // the socket and not the kernel's name.
    EXPECT_EQ(numberOf(*swapped, "ttyUSB2"), alone);
    EXPECT_EQ(numberOf(*swapped, "ttyUSB1"), twin);
    // The three ports from the fixture and the two twins; entries from before the swap must not
    // add to them.
    EXPECT_EQ(swapped->Count(), 5);
}

TEST_F(SysfsAdapters, TheNumberInTheFriendlyNameIsTheMapsNumber)
{
    const fs::path pty = m_base / "pts4";
    write(pty, "");
    writeMap("com9=" + pty.string() + "\r\ncom9.desc=Wirtualny (COM2)\r\n");
    // Product texts may contain something that looks like a port number. Neither the text in these
    // two nor the "(COM2)" of the virtual port may be taken for the real one.
    plug("2-1", "ttyUSB1", "S1", "USB Serial (COM7)");
    plug("2-2", "ttyUSB2", "S2", "usb serial (com1) (COM8)");
    const auto list = enumerate();
    // Three ports from the fixture, the virtual com9 and the two new adapters.
    EXPECT_EQ(list->Count(), 6);
    for (const char* tty : {"ttyUSB1", "ttyUSB2"}) {
        const int n = numberOf(*list, tty);
        EXPECT_GE(n, 3) << tty;
    }
    const KorvelPortsType* virtualPort = list->FindByNumber(9);
    ASSERT_NE(virtualPort, nullptr);
    EXPECT_EQ(virtualPort->description, "Wirtualny (COM2)");
    // The four adapters take 3 to 6, so a port under 7, 8 or 2 could only come from reading the
    // number out of a description.
    EXPECT_EQ(list->FindByNumber(7), nullptr);
    EXPECT_EQ(list->FindByNumber(8), nullptr);
    EXPECT_EQ(list->FindByNumber(2), nullptr);
}

// One row of the table: the product text of the device, the texts of interfaces 00 and 02, where
// an empty one means no attribute file, and the device code expected for each of the two ports.
struct CompositeCase {
    const char* name;
    const char* product;
    const char* interface0;
    const char* interface2;
    int code0;
    int code2;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of CompositeCase.
// Failures then show the row's name instead of raw bytes.
void PrintTo(const CompositeCase& c, std::ostream* os)
{
    *os << c.name;
}

class CompositeDevices : public SysfsAdapters, public ::testing::WithParamInterface<CompositeCase> {};

TEST_P(CompositeDevices, EachInterfaceIsDescribedByItsOwnString)
{
    const CompositeCase& c = GetParam();
    const fs::path dir = hub() / "2-3";
    addUsbDevice(dir, "f15c", "0106", "0100", c.product, "L1", 2);
    addInterface(dir / "2-3:1.0", "00", "02");
    // The second port is interface 02, not 01, so the interface number cannot be treated as a
    // count of the ports.
    addInterface(dir / "2-3:1.2", "02", "02");
    if (*c.interface0)
        write(dir / "2-3:1.0/interface", std::string(c.interface0) + "\n");
    if (*c.interface2)
        write(dir / "2-3:1.2/interface", std::string(c.interface2) + "\n");
    addTty("ttyACM5", dir / "2-3:1.0");
    addTty("ttyACM6", dir / "2-3:1.2");

    const auto list = enumerate();
    const KorvelPortsType* printer = list->FindByNumber(numberOf(*list, "ttyACM5"));
    const KorvelPortsType* journal = list->FindByNumber(numberOf(*list, "ttyACM6"));
    ASSERT_NE(printer, nullptr);
    ASSERT_NE(journal, nullptr);
    // An interface without a text of its own falls back to the product text, as in the last row.
    EXPECT_EQ(printer->description, *c.interface0 ? c.interface0 : c.product);
    EXPECT_EQ(printer->deviceCode, c.code0);
    EXPECT_EQ(journal->deviceCode, c.code2);
}

// The rows show when the product text stands in. If no interface has a text, both ports use it and
// both get code 6. If only interface 00 is named, the unnamed one does not borrow the product's
// meaning and gets code 0.
INSTANTIATE_TEST_SUITE_P(
    Table, CompositeDevices,
    ::testing::Values(CompositeCase{"Lumina", "LUMINA", "LUMINA COM0", "LUMINA COM1", 6, 7},
                      CompositeCase{"Qx7", "KORVEL QX-7", "KORVEL QX-7 COM0", "KORVEL QX-7 COM1", 4, 5},
                      CompositeCase{"OneInterfaceNamed", "KORVEL QX-7", "KORVEL QX-7 COM0", "", 4, 0},
                      CompositeCase{"NoInterfaceStrings", "LUMINA COM0", "", "", 6, 6}),
    [](const ::testing::TestParamInfo<CompositeCase>& row) { return std::string(row.param.name); });

TEST_F(SysfsAdapters, AnUnpluggedAdapterIsStillReportedAsWhatItWas)
{
    // This first listing is needed: it records the adapter in ports.kvl while its attributes can
    // still be read.
    const auto present = enumerate();
    const int number = numberOf(*present, "ttyUSB0");
    ASSERT_GE(number, 3);
    unplug("ttyUSB0");

    EXPECT_EQ(enumerate()->FindByNumber(number), nullptr);
    const auto all = enumerate(true);
    const KorvelPortsType* remembered = all->FindByNumber(number);
    ASSERT_NE(remembered, nullptr);
    // The identity contains vid, pid, serial and interface but neither product text nor revision,
    // so it alone could not supply the description or the 410 below.
    EXPECT_EQ(remembered->description, "Korvel STRADA USB");
    EXPECT_EQ(remembered->deviceCode, 2);
    EXPECT_EQ(remembered->revision, 410);
    EXPECT_EQ(remembered->vendorId, 0xF15C);
    EXPECT_EQ(remembered->hardwareId, "USB\\VID_F15C&PID_0002&REV_0410");
}

class ControlBytesInSerial : public SysfsAdapters, public ::testing::WithParamInterface<std::string> {};

TEST_P(ControlBytesInSerial, AreEscapedAndTheAdapterIsListed)
{
    // In the map's file a raw CR or LF would end the identity line early, and the adapter would
    // not be recognised on the next run.
    plug("2-1", "ttyUSB1", GetParam());
    const auto list = enumerate();
    const int number = numberOf(*list, "ttyUSB1");
    ASSERT_GE(number, 3);
    EXPECT_EQ(numberOf(*enumerate(), "ttyUSB1"), number) << "the number holds across runs";

    korvel::ComMap map(m_folder.string());
    ASSERT_TRUE(map.load());
    const std::string identity = map.find(number)->identity;
    // The length 3 makes the zero byte part of the searched set; without it the search would cover
    // CR and LF only.
    EXPECT_EQ(identity.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << identity;
    // The first byte after "AB" is a control byte in each row, so an escape starting with % has to
    // follow directly.
    EXPECT_NE(identity.find("AB%"), std::string::npos) << identity;

    list->AppendReport();
    const std::string report = list->reportText().ToString();
    EXPECT_EQ(report.find('\0'), std::string::npos);
    // The report has twelve lines for each port, so the four ports here give 48 line ends. One CR
    // or LF leaking out of a serial number would raise the count.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 12 * list->Count());
    EXPECT_EQ(std::count(report.begin(), report.end(), '\r'), 12 * list->Count());
}

// The third value needs its length of 5 to keep the zero byte and the "CD" behind it; the last one
// ends in control bytes, next to the line end of the attribute file.
INSTANTIATE_TEST_SUITE_P(Table, ControlBytesInSerial,
                         ::testing::Values(std::string("AB\rCD"), std::string("AB\nCD"),
                                           std::string("AB\0CD", 5), std::string("AB\r\n\x01")));

TEST(Utf8ToCp1250, ConvertsPolishLettersAndReplacesTheRest)
{
    // Each Polish letter takes two bytes in UTF-8 and one in CP1250, so six letters come out as
    // six bytes.
    EXPECT_EQ(korvel::Utf8ToCp1250("Zażółć"), "Za\xBF\xF3\xB3\xE6");
    EXPECT_EQ(korvel::Utf8ToCp1250("\xE2\x82\xAC"), "\x80"); // euro sign
    // A byte that is not valid UTF-8 becomes one question mark and the text after it is kept. The
    // literal is split because the hex escape would otherwise swallow the b.
    EXPECT_EQ(korvel::Utf8ToCp1250("a\xFF"
                                   "b"),
              "a?b");
}

} // namespace
