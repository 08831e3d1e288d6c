/*
 * Checks how device strings become serial port records and how a port list sorts, finds and prints
 * them. Plain facts built in memory go either straight into ParsePortRecord or DeviceCodeOf, or
 * through a fixed source into a UsbClass, so no real hardware is needed. A list is filled by
 * Enumerate, which has to run before lookups or AppendReport have records to work on. The
 * parameterized tables pin the parsing rules row by row, and the later tests pin order, report
 * layout and failure results.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "RowNames.h"
#include "ports/Usbclass.h"

using korvel::DeviceFacts;
using korvel::FixedDeviceSource;

namespace {

// The friendly name comes first because most tests vary it. The defaults describe a built-in port,
// whose identifiers yield vendor 0, an empty PID and zero instance numbers, so a test passes just
// the strings it is about.
DeviceFacts facts(std::string friendly, std::string description = "Port komunikacyjny",
                  std::string hardware = "ACPI\\PNP0501", std::string instance = "ACPI\\PNP0501\\1")
{
    // Initialization is by position, and the order differs from the parameters above: instance,
    // hardware, compatible identifier, friendly name, description. All are strings, so a swapped
    // pair would still compile.
    return DeviceFacts{std::move(instance), std::move(hardware), "*PNP0501", std::move(friendly),
                       std::move(description)};
}

// Devices in the second vector stay out of the list until allClasses is set. The list takes
// ownership of the source.
std::unique_ptr<UsbClass> listOf(std::vector<DeviceFacts> present, std::vector<DeviceFacts> absent = {})
{
    return std::make_unique<UsbClass>(
        std::make_unique<FixedDeviceSource>(std::move(present), std::move(absent)));
}

struct FriendlyCase {
    const char* friendly;
    int portNumber;
    const char* portName;
};

class FriendlyNames : public ::testing::TestWithParam<FriendlyCase> {};

TEST_P(FriendlyNames, GivePortNumberAndName)
{
    const KorvelPortsType r = ParsePortRecord(facts(GetParam().friendly));
    EXPECT_EQ(r.portNumber, GetParam().portNumber);
    EXPECT_EQ(r.portName, GetParam().portName);
}

// The port name is rebuilt from the parsed number, not copied: "(COM003)" gives 3 and then "com3".
// Number 0 has two forms: without a COM marker the name is empty, while "(COM0)" and "(COMx)" both
// give "com0".
INSTANTIATE_TEST_SUITE_P(Table, FriendlyNames,
                         ::testing::Values(FriendlyCase{"Port komunikacyjny (COM1)", 1, "com1"},
                                           FriendlyCase{"USB Serial (COM12)", 12, "com12"},
                                           FriendlyCase{"lower case (com7)", 7, "com7"},
                                           FriendlyCase{"leading zeros (COM003)", 3, "com3"},
                                           FriendlyCase{"Modem bez portu", 0, ""},
                                           FriendlyCase{"zero (COM0)", 0, "com0"},
                                           FriendlyCase{"no digit (COMx)", 0, "com0"}),
                         korvel::test::RowNamedBy<&FriendlyCase::friendly>{});

TEST(PortRecord, HardwareIdentifierGivesPidRevisionAndVendor)
{
    // Lower-case input shows that the identifier is upper-cased before it is stored. The two
    // numbers use different bases: "0410" is read as decimal 410, "F15C" as hexadecimal.
    const KorvelPortsType r = ParsePortRecord(facts("x (COM3)", "d", "usb\\vid_f15c&pid_0002&rev_0410"));
    EXPECT_EQ(r.hardwareId, "USB\\VID_F15C&PID_0002&REV_0410");
    EXPECT_EQ(r.configPid, "PID_0002");
    EXPECT_EQ(r.revision, 410);
    EXPECT_EQ(r.vendorId, 0xF15C);

    const KorvelPortsType noRev = ParsePortRecord(facts("x (COM3)", "d", "USB\\VID_0403&PID_6001"));
    EXPECT_EQ(noRev.revision, 0);
    EXPECT_EQ(noRev.configPid, "PID_6001");
    EXPECT_EQ(noRev.vendorId, 0x0403);

    const KorvelPortsType builtin = ParsePortRecord(facts("x (COM1)"));
    EXPECT_EQ(builtin.vendorId, 0);
    EXPECT_EQ(builtin.configPid, "");
}

// The system number needs 64 bits: 0x1A2B3C4D06 already has ten hex digits.
struct InstanceCase {
    const char* instance;
    std::int64_t systemNumber;
    std::int32_t deviceNumber;
};

class InstanceIds : public ::testing::TestWithParam<InstanceCase> {};

TEST_P(InstanceIds, GiveSystemAndDeviceNumbers)
{
    // The hardware identifier is left empty, so both numbers can come from the instance string
    // alone.
    const KorvelPortsType r = ParsePortRecord(facts("x (COM3)", "d", "", GetParam().instance));
    EXPECT_EQ(r.systemNumber, GetParam().systemNumber) << GetParam().instance;
    EXPECT_EQ(r.deviceNumber, GetParam().deviceNumber) << GetParam().instance;
}

// In the first row, cut at '&', the last part "2" is the device number. Two parts before it,
// "1A2B3C4D" gives the upper digits of the system number, and the "6" after the backslash in the
// part before that gives the lowest two, 06. In the last row that upper part is absent, so "FF" is
// ignored and 9 remains.
INSTANTIATE_TEST_SUITE_P(
    Table, InstanceIds,
    ::testing::Values(InstanceCase{"USB\\VID_F15C&PID_0002\\6&1A2B3C4D&0&2", 0x1A2B3C4D06LL, 2},
                      InstanceCase{"usb\\vid_f15c&pid_0002\\6&1a2b3c4d&0&2", 0x1A2B3C4D06LL, 2},
                      InstanceCase{"ACPI\\PNP0501\\1", 0, 0},
                      // Two parts: no k - 2 part; the tail after '\' of part 0 is not hex.
                      InstanceCase{"FTDIBUS\\VID_0403+A1&5", 0, 5},
                      // Trailing empty parts are skipped when looking for the last one.
                      InstanceCase{"USB\\7&ABC&0&3&&", 0xABC07LL, 3},
                      // Without a part k - 2 only the tail of part 0 is used.
                      InstanceCase{"ROOT\\9&FF&1", 0x9LL, 1}),
    korvel::test::RowNamedBy<&InstanceCase::instance>{});

struct CodeCase {
    const char* description;
    int code;
};

class DeviceCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(DeviceCodes, FollowTheFirstMatchingRule)
{
    EXPECT_EQ(DeviceCodeOf(GetParam().description), GetParam().code) << GetParam().description;
}

// Rows matching several rules fix the order: KAPTOR wins over KOPIA, QX-7 over LUMINA, COM0 over
// COM1. Letter case does not matter. For EJ the sequence counts: "COM1, EJ" gives 5, but EJ placed
// first, or no comma, gives 0, the result when no rule matches.
INSTANTIATE_TEST_SUITE_P(Table, DeviceCodes,
                         ::testing::Values(CodeCase{"Korvel KAPTOR USB", 1}, CodeCase{"STRADA USB port", 2},
                                           CodeCase{"Kopia Elektroniczna", 3},
                                           CodeCase{"KAPTOR USB KOPIA ELEKTR", 1}, CodeCase{"QX-7 COM0", 4},
                                           CodeCase{"QX-7 com1", 5}, CodeCase{"QX-7 COM0 COM1", 4},
                                           CodeCase{"QX-7 port", 0}, CodeCase{"Lumina com0", 6},
                                           CodeCase{"LUMINA COM1", 7}, CodeCase{"LUMINA", 0},
                                           CodeCase{"QX-7 LUMINA COM0", 4}, CodeCase{"Port COM1, EJ", 5},
                                           CodeCase{"EJ COM1,", 0}, CodeCase{"COM1 EJ", 0},
                                           CodeCase{"Port komunikacyjny", 0}, CodeCase{"", 0}),
                         korvel::test::RowNamedBy<&CodeCase::description>{});

TEST(PortList, KeepsPortsSortedAndEqualNumbersInSystemOrder)
{
    // Six devices go in and four stay: the one without a port and COM0 both have number 0 and are
    // dropped. The rest sort as 2, 5, 5, 12.
    auto list = listOf({facts("a (COM5)", "first five"), facts("no port"), facts("b (COM2)"),
                        facts("c (COM5)", "second five"), facts("d (COM0)"), facts("e (COM12)")});
    ASSERT_TRUE(list->Enumerate());
    ASSERT_EQ(list->Count(), 4);
    EXPECT_EQ(list->At(0)->portNumber, 2);
    EXPECT_EQ(list->At(1)->description, "first five");
    EXPECT_EQ(list->At(2)->description, "second five");
    EXPECT_EQ(list->At(3)->portName, "com12");
    EXPECT_EQ(list->At(3)->key, 12);

    // An index outside the list gives a null pointer at either end.
    EXPECT_EQ(list->At(-1), nullptr);
    EXPECT_EQ(list->At(list->Count()), nullptr);
    EXPECT_EQ(list->FindByNumber(0), nullptr);
    // With a duplicate number, the lookup returns the record the system listed first.
    EXPECT_EQ(list->FindByNumber(5)->description, "first five");
    // Name lookup ignores case and returns the list's own record, hence the pointer comparison.
    EXPECT_EQ(list->FindByName("COM12"), list->At(3));
    EXPECT_EQ(list->FindByName("com2"), list->At(0));
    EXPECT_EQ(list->FindByName("LPT2"), nullptr);
    EXPECT_EQ(list->FindByName(""), nullptr);

    // A new enumeration replaces the records.
    ASSERT_TRUE(list->Enumerate());
    // Appending to the old records would give 8 here.
    EXPECT_EQ(list->Count(), 4);
}

TEST(PortList, AllClassesAddsDevicesNotPluggedIn)
{
    auto list = listOf({facts("a (COM1)")}, {facts("gone (COM4)")});
    ASSERT_TRUE(list->Enumerate());
    EXPECT_EQ(list->Count(), 1);
    // Setting the flag does not change the existing list; the next Enumerate applies it.
    list->allClasses = true;
    ASSERT_TRUE(list->Enumerate());
    EXPECT_EQ(list->Count(), 2);
}

TEST(PortList, ReportHasTheFixedLayout)
{
    // COM3 is supplied first, yet com1 leads the report because printing follows the sorted list.
    // Revision 410 prints as 4.10, and the system number is hex without a prefix, unlike the
    // vendor. Each record ends with an empty line.
    auto list = listOf(
        {DeviceFacts{"USB\\VID_F15C&PID_0002\\6&1A2B3C4D&0&2", "USB\\VID_F15C&PID_0002&REV_0410",
                     "USB\\Class_02&SubClass_02&Prot_01", "Korvel STRADA USB (COM3)", "Korvel STRADA USB"},
         facts("Port komunikacyjny (COM1)")});
    ASSERT_TRUE(list->Enumerate());
    list->AppendReport();
    const std::string expected = "com1\r\n"
                                 "HardwareId:         ACPI\\PNP0501\r\n"
                                 "Version:            0.00\r\n"
                                 "SystemID:           ACPI\\PNP0501\\1\r\n"
                                 "Numer systemowy:    0\r\n"
                                 "Numer urzadzenia:   0\r\n"
                                 "Identyfikator:      *PNP0501\r\n"
                                 "Nazwa urzadzenia:   Port komunikacyjny\r\n"
                                 "Kod urzadzenia:     0\r\n"
                                 "Vendor odczytany:   0x0\r\n"
                                 "PID konfiguracyjny: \r\n"
                                 "\r\n"
                                 "com3\r\n"
                                 "HardwareId:         USB\\VID_F15C&PID_0002&REV_0410\r\n"
                                 "Version:            4.10\r\n"
                                 "SystemID:           USB\\VID_F15C&PID_0002\\6&1A2B3C4D&0&2\r\n"
                                 "Numer systemowy:    1A2B3C4D06\r\n"
                                 "Numer urzadzenia:   2\r\n"
                                 "Identyfikator:      USB\\Class_02&SubClass_02&Prot_01\r\n"
                                 "Nazwa urzadzenia:   Korvel STRADA USB\r\n"
                                 "Kod urzadzenia:     2\r\n"
                                 "Vendor odczytany:   0xF15C\r\n"
                                 "PID konfiguracyjny: PID_0002\r\n"
                                 "\r\n";
    EXPECT_EQ(list->reportText().ToString(), expected);
}

TEST(PortList, NegativeNumbersPrintAsTwosComplement)
{
    // The last part is read as hex into 32 bits, so FFFFFFFF becomes -1. Printing widens it with
    // its sign to 64 bits, giving sixteen F digits.
    auto list = listOf({facts("x (COM1)", "d", "", "A\\B&FFFFFFFF")});
    ASSERT_TRUE(list->Enumerate());
    ASSERT_EQ(list->At(0)->deviceNumber, -1);
    list->AppendReport();
    EXPECT_NE(list->reportText().ToString().find("Numer urzadzenia:   FFFFFFFFFFFFFFFF\r\n"),
              std::string::npos);
}

class ThrowingSource : public korvel::DeviceSource {
public:
    bool list(bool, std::vector<DeviceFacts>&) override { throw std::runtime_error("setup layer fault"); }
};

class RefusingSource : public korvel::DeviceSource {
public:
    bool list(bool, std::vector<DeviceFacts>&) override { return false; }
};

// A source that returns false makes Enumerate fail quietly, with no flag or text. One that throws
// also yields false, since the exception is caught, but it sets the flag and a fixed message that
// omits the exception's own text.
TEST(PortList, FailuresAreResults)
{
    UsbClass refused(std::make_unique<RefusingSource>());
    EXPECT_FALSE(refused.Enumerate());
    EXPECT_FALSE(refused.errorFlag());
    EXPECT_EQ(refused.errorText().Length(), 0);

    UsbClass faulty(std::make_unique<ThrowingSource>());
    EXPECT_FALSE(faulty.Enumerate());
    // The expected text below is split after some \x escapes because a hex escape takes in all hex
    // digits that follow: "\xB9d" in one literal would be read as a single, too large character.
    EXPECT_TRUE(faulty.errorFlag());
    // CP1250: ł is 0xB3.
    EXPECT_EQ(faulty.errorText().ToString(), "Krytyczny b\xB3\xB9"
                                             "d w poszukiwaniu portu.\r\n"
                                             "B\xB3\xB9"
                                             "d systemowy w wywo\xB3"
                                             "aniu funkcji SetupDiGetClassDevsEx.\r\n"
                                             "{4D36E978-E325-11CE-BFC1-08002BE10318}\r\n");
    EXPECT_EQ(faulty.Count(), 0);
}

} // namespace
