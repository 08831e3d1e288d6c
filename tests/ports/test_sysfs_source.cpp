#include <gtest/gtest.h>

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
        m_base = fs::temp_directory_path() / ("korvel-sysfs-" + std::to_string(rd()));
        m_root = m_base / "sys";
        m_folder = m_base / "program";
        fs::create_directories(m_folder);

        const fs::path usb1 = m_root / "devices/pci0000:00/0000:00:14.0/usb1";
        addUsbDevice(usb1 / "1-2", "f15c", "0002", "0410", "Korvel STRADA USB", "A1B2C3", 1);
        addInterface(usb1 / "1-2/1-2:1.0", "00", "ff");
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
        addTty("ttyS1", placeholder, "0");

        fs::create_directories(m_root / "class/tty/tty0"); // a console: no device link
    }
    void TearDown() override
    {
        korvel::ComMap::setIdentityResolver({});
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
        fs::create_directories(to);
        fs::create_directories(from.parent_path());
        fs::create_directory_symlink(fs::relative(to, from.parent_path()), from);
    }
    void addUsbDevice(const fs::path& dir, const char* vid, const char* pid, const char* rev,
                      const char* product, const char* serial, int interfaces)
    {
        write(dir / "idVendor", std::string(vid) + "\n");
        write(dir / "idProduct", std::string(pid) + "\n");
        write(dir / "bcdDevice", std::string(rev) + "\n");
        write(dir / "product", std::string(product) + "\n");
        if (*serial)
            write(dir / "serial", std::string(serial) + "\n");
        write(dir / "bNumInterfaces", " " + std::to_string(interfaces) + "\n");
    }
    static void addInterface(const fs::path& dir, const char* number, const char* cls)
    {
        write(dir / "bInterfaceNumber", std::string(number) + "\n");
        write(dir / "bInterfaceClass", std::string(cls) + "\n");
        write(dir / "bInterfaceSubClass", "02\n");
        write(dir / "bInterfaceProtocol", "01\n");
    }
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

    fs::path m_base, m_root, m_folder;
};

TEST_F(SysfsTree, ScanFindsAdaptersAndPortsWithHardware)
{
    const auto devices = korvel::ScanSysfsSerial(m_root.string());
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
    EXPECT_EQ(korvel::SysfsIdentity(devices[2]), "usb:vid=f15c,pid=0002,serial=A1B2C3,if=00");
    EXPECT_EQ(korvel::SysfsIdentity(devices[0]), "usb:vid=f15c,pid=0004,path=1-3.1,if=00");
}

TEST_F(SysfsTree, PortListParsesTheFactsAndNumbersFollowTheMap)
{
    korvel::test::VirtualClock clock;
    korvel::test::FakePorts ports(clock);
    UsbClass list(std::make_unique<DeviceSourceSysfs>(m_root.string(), m_folder.string()));
    ASSERT_TRUE(list.Enumerate());
    ASSERT_EQ(list.Count(), 3);
    EXPECT_TRUE(ports.openAttempts().empty()) << "discovery never opens a port";

    const KorvelPortsType* builtin = list.At(0);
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
    EXPECT_EQ(acm->revision, 100);
    EXPECT_EQ(acm->hardwareId, "USB\\VID_F15C&PID_0004&REV_0100&MI_00");

    const KorvelPortsType* strada = list.FindByNumber(4);
    ASSERT_NE(strada, nullptr);
    EXPECT_EQ(strada->deviceCode, 2);
    EXPECT_EQ(strada->revision, 410);
    EXPECT_EQ(strada->instanceId, "USB\\VID_F15C&PID_0002\\A1B2C3");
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
    EXPECT_EQ(numbers, (std::vector<int>{1, 3, 7, 9}));
    EXPECT_EQ(present.FindByNumber(7)->deviceCode, 2);
    const KorvelPortsType* virtualPort = present.FindByNumber(9);
    EXPECT_EQ(virtualPort->description, "Korvel KAPTOR USB");
    EXPECT_EQ(virtualPort->deviceCode, 1);
    EXPECT_EQ(virtualPort->vendorId, 0xF15C);
    EXPECT_EQ(virtualPort->revision, 200);

    UsbClass all(std::make_unique<DeviceSourceSysfs>(m_root.string(), m_folder.string()));
    all.allClasses = true;
    ASSERT_TRUE(all.Enumerate());
    numbers.clear();
    for (int i = 0; i < all.Count(); ++i)
        numbers.push_back(all.At(i)->portNumber);
    EXPECT_EQ(numbers, (std::vector<int>{1, 3, 7, 9, 11, 12}));
    EXPECT_EQ(all.FindByNumber(11)->vendorId, 0xF15C);
    EXPECT_EQ(all.FindByNumber(11)->configPid, "PID_0003");
}

TEST_F(SysfsTree, DiscoveryReadsTheMapTheSerialLineOpensThrough)
{
    // A program folder that cannot be written (here: one that does not exist)
    // keeps its map in the per-user folder; discovery must list what opening
    // resolves, or the port numbers would disagree.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", m_base.c_str(), 1);
    korvel::setProgramFolder((m_base / "read-only-program").string());
    const fs::path device = m_base / "pts9";
    write(device, "");
    fs::create_directories(m_base / "korvel");
    write(m_base / "korvel" / "ports.kvl",
          "com9=" + device.string() +
              "\r\ncom9.desc=Korvel KAPTOR USB\r\ncom9.hwid=USB\\VID_F15C&PID_0001\r\n");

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
    EXPECT_TRUE(source.list(true, out));
    EXPECT_TRUE(out.empty());
}

TEST(Utf8ToCp1250, ConvertsPolishLettersAndReplacesTheRest)
{
    EXPECT_EQ(korvel::Utf8ToCp1250("Zażółć"), "Za\xBF\xF3\xB3\xE6");
    EXPECT_EQ(korvel::Utf8ToCp1250("\xE2\x82\xAC"), "\x80"); // euro sign
    EXPECT_EQ(korvel::Utf8ToCp1250("a\xFF"
                                   "b"),
              "a?b");
}

} // namespace
