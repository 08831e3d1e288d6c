// The COM map: resolution rules, the ports.kvl file, numbers for adapters.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "TempDir.h"
#include "ports/ComMap.h"

using korvel::ComMap;
using korvel::ComMapEntry;

namespace {

// Each test gets its own temporary folder, where the map keeps ports.kvl. Tests write the file as
// raw bytes and read it back the same way, so line ends and CP1250 bytes are checked exactly.
struct ComMapTest : ::testing::Test {
    korvel::test::TempDir dir;
    // Members are initialised in the order they are declared, so this one must stay below dir,
    // whose path it takes.
    std::string folder = dir.str();

    void SetUp() override { ASSERT_FALSE(folder.empty()); }
    void TearDown() override
    {
        // The resolver and the transient numbers belong to the class, not to one map, so leftovers
        // would change what later tests resolve.
        ComMap::setIdentityResolver({});
        ComMap::clearTransients();
    }
    void writeFile(const std::string& bytes)
    {
        std::ofstream(folder + "/ports.kvl", std::ios::binary) << bytes;
    }
    std::string readFile()
    {
        std::ifstream in(folder + "/ports.kvl", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Every call reads the file into a new map, so a test that calls it after a change checks what
    // reached the disk and not what the old object remembers. Loading succeeds without a file too.
    ComMap loaded()
    {
        ComMap m(folder);
        EXPECT_TRUE(m.load());
        return m;
    }
};

} // namespace

TEST_F(ComMapTest, ResolvesNamesByEntryThenByTheDefaultRule)
{
    writeFile("com3=/dev/ttyUSB0\r\nCOM12=/dev/pts/4\r\ncom0=/dev/null\r\n");
    const ComMap m = loaded();
    const struct {
        const char* name;
        const char* device;
    } rows[] = {
        {"com3", "/dev/ttyUSB0"},
        {"COM3", "/dev/ttyUSB0"},
        {"\\\\.\\Com3", "/dev/ttyUSB0"},
        {"\\\\.\\com12", "/dev/pts/4"},
        {"com1", "/dev/ttyS0"},
        {"COM2", "/dev/ttyS1"},
        {"com11", "/dev/ttyS10"},
        {"/dev/pts/9", "/dev/pts/9"},
        {"com0", ""},
        {"com", ""},
        {"LPT1", ""},
        {"com3x", ""},
        {"ttyUSB0", ""},
        {"", ""},
        {"com99999", ""},
        {"\\\\.\\", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(m.resolve(r.name), r.device) << r.name;
}

TEST_F(ComMapTest, IdentityEntriesFollowTheAdapter)
{
    writeFile("com4=/dev/ttyUSB1\r\ncom4.id=usb:f15c:0001:SN42:0\r\ncom5.id=usb:f15c:0001:SN43:0\r\n");
    const ComMap m = loaded();
    EXPECT_EQ(m.resolve("com4"), "/dev/ttyUSB1") << "without discovery: the device recorded beside it";
    EXPECT_EQ(m.resolve("com5"), "") << "nothing recorded: no device, never ttyS4";

    // The map was loaded before the resolver was set, so the resolver has to be asked at each
    // resolve and not at load time.
    ComMap::setIdentityResolver([](const std::string& id) {
        return id == "usb:f15c:0001:SN42:0" ? std::string("/dev/ttyACM7") : std::string();
    });
    // The place where the adapter is found now wins over /dev/ttyUSB1, which the file recorded for
    // com4.
    EXPECT_EQ(m.resolve("com4"), "/dev/ttyACM7");
    EXPECT_EQ(m.resolve("com5"), "") << "adapter not plugged in";
    // The reverse lookup needs no plugged-in adapter: com5 has no device here but still owns its
    // identity. Zero means that no entry has it.
    EXPECT_EQ(m.numberForIdentity("usb:f15c:0001:SN43:0"), 5);
    EXPECT_EQ(m.numberForIdentity("other"), 0);
}

TEST_F(ComMapTest, TransientNumbersResolveWithoutTheFile)
{
    const int a = ComMap::registerTransient("/dev/pts/7");
    const int b = ComMap::registerTransient("/dev/pts/8");
    EXPECT_GE(a, ComMap::kFirstTransient);
    EXPECT_NE(a, b);
    // Registering the same device again returns the number it already has instead of using up a
    // new one.
    EXPECT_EQ(ComMap::registerTransient("/dev/pts/7"), a);
    const ComMap m = loaded();
    EXPECT_EQ(m.resolve("\\\\.\\com" + std::to_string(a)), "/dev/pts/7");
    EXPECT_EQ(m.resolve("COM" + std::to_string(b)), "/dev/pts/8");
    EXPECT_FALSE(std::filesystem::exists(folder + "/ports.kvl"));
}

TEST_F(ComMapTest, SaveKeepsUnknownLinesAndRoundTrips)
{
    writeFile("# kept\r\ncom3=/dev/pts/3\r\ncom3.desc=Drukarka wirtualna \xb9\xea\r\n"
              "com3.hwid=USB\\VID_F15C&PID_0001&REV_0100\r\nfoo=bar\ncom3.color=red\r\ncom9=/dev/ttyUSB0");
    ComMap m = loaded();
    // Only com3 and com9 count as entries; the comment, "foo=bar" and the unknown key "com3.color"
    // are kept apart from them.
    ASSERT_EQ(m.entries().size(), 2u);
    const ComMapEntry* e = m.find(3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->desc, "Drukarka wirtualna \xb9\xea") << "CP1250 bytes kept as they are";
    EXPECT_EQ(e->hwid, "USB\\VID_F15C&PID_0001&REV_0100");
    EXPECT_EQ(m.find(9)->device, "/dev/ttyUSB0") << "a last line without its line end";

    ASSERT_TRUE(m.save());
    const std::string text = readFile();
    // Saving writes the entries first and the lines it did not understand after them, in their old
    // order. Every line then ends in CR LF, also "foo=bar", which had a bare LF, and com9, which
    // had no line end.
    EXPECT_EQ(text, "com3=/dev/pts/3\r\ncom3.desc=Drukarka wirtualna \xb9\xea\r\n"
                    "com3.hwid=USB\\VID_F15C&PID_0001&REV_0100\r\ncom9=/dev/ttyUSB0\r\n"
                    "# kept\r\nfoo=bar\r\ncom3.color=red\r\n");
    const ComMap again = loaded();
    EXPECT_EQ(again.entries().size(), 2u);
    EXPECT_EQ(again.find(3)->desc, e->desc);

    ComMapEntry bad;
    bad.number = 4;
    // Written out unchanged, this value would become two lines, and the second would point com1 at
    // another device on the next load.
    bad.device = "/dev/x\r\ncom1=/dev/sda";
    EXPECT_FALSE(m.set(bad)) << "a value must not smuggle in another line";
    bad.device = "/dev/x";
    bad.number = 0;
    EXPECT_FALSE(m.set(bad));
}

TEST_F(ComMapTest, AssignGivesTheLowestFreeNumberFromThreeAndPersists)
{
    writeFile("com3=/dev/pts/3\r\ncom5.id=known\r\n");
    ComMap m = loaded();
    // Number 3 is taken by a device and 5 by an identity alone, so the first newcomer gets 4.
    EXPECT_EQ(m.assign("new-a", "/dev/ttyUSB0"), 4);
    EXPECT_EQ(m.assign("new-a", "/dev/ttyUSB9"), 4) << "the number follows the identity";
    EXPECT_EQ(m.assign("known", "/dev/ttyUSB1"), 5);
    // Now 3, 4 and 5 are in use and the caller rules out 6 and 7, which leaves 8.
    EXPECT_EQ(m.assign("new-b", "/dev/ttyUSB2", {6, 7}), 8)
        << "numbers taken by the machine's own ports are skipped";
    // Without an identity the number could not be found again later, so none is given and the
    // result is 0.
    EXPECT_EQ(m.assign("", "/dev/ttyUSB3"), 0);
    // There was no call to save: assigning writes the file itself. The entry for 4 still holds the
    // device from the first call, not the ttyUSB9 of the second.
    const ComMap again = loaded();
    EXPECT_EQ(again.numberForIdentity("new-a"), 4);
    EXPECT_EQ(again.numberForIdentity("new-b"), 8);
    EXPECT_EQ(again.find(4)->device, "/dev/ttyUSB0");
}

TEST_F(ComMapTest, ReadingNeverBreaksOnBadFiles)
{
    EXPECT_TRUE(loaded().entries().empty()) << "no file";
    writeFile("");
    EXPECT_TRUE(loaded().entries().empty());
    writeFile("com3=/dev/pts/3\r\ncom4=/dev/p");
    EXPECT_EQ(loaded().find(4)->device, "/dev/p") << "truncated";
    // These lines have a key without a number, an empty field name, no key, a negative number or
    // one far too long; the file ends in a lone CR. None may become an entry.
    writeFile(
        "com=1\r\ncom.desc=x\r\ncom3.=y\r\n=\r\n==\r\ncom-1=z\r\ncom12345678901234567890=w\r\n\r\n\n\r");
    EXPECT_TRUE(loaded().entries().empty());

    std::string huge = "com3=/dev/pts/3\r\n";
    // The filler comes after a 17-byte entry line, so the file is 17 bytes over the limit while
    // the entry lies inside the part that is read.
    huge += std::string(ComMap::kMaxFileSize, '#');
    writeFile(huge);
    ComMap big(folder);
    EXPECT_TRUE(big.load());
    EXPECT_EQ(big.resolve("com3"), "/dev/pts/3");
    EXPECT_FALSE(big.save()) << "a file read in part is never replaced";
    EXPECT_EQ(readFile().size(), huge.size());

    // A fixed seed gives the same fifty files on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        std::string bytes(static_cast<std::size_t>(rng() % 600), '\0');
        // About one byte in six is drawn from the six characters of "com=\r\n", so that keys and
        // line ends turn up more often than in plain noise.
        for (char& c : bytes)
            c = static_cast<char>(rng() % 6 == 0 ? "com=\r\n"[rng() % 6] : static_cast<char>(rng()));
        writeFile(bytes);
        ComMap m(folder);
        EXPECT_TRUE(m.load());
        for (const ComMapEntry& e : m.entries())
            m.resolve("com" + std::to_string(e.number));
        EXPECT_TRUE(m.save());
        EXPECT_EQ(loaded().entries().size(), m.entries().size()) << "what was read survives a save";
    }
}
