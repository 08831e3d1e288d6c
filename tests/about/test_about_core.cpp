// Version text, computer number and the About window's links, without a window.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/vfs.h>

#include "TempDir.h"
#include "about/AboutLinks.h"
#include "about/Systeminfo.h"
#include "about/Versioninformation.h"

namespace {

// The project version as the top CMakeLists.txt states it.
VersionNumbers projectVersion()
{
    std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/CMakeLists.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    std::smatch m;
    VersionNumbers n{0, 0, 0, 0};
    if (!std::regex_search(
            s, m, std::regex(R"(project\(\s*korvel\s+VERSION\s+(\d+)(?:\.(\d+))?(?:\.(\d+))?(?:\.(\d+))?)")))
        ADD_FAILURE() << "no project version in CMakeLists.txt";
    // Group 0 is the whole match, so number i sits in group i + 1. Only the first number is
    // required: VERSION 2.1 gives 2, 1, 0, 0. After a failed search m is empty and the size test
    // keeps the loop from reading it.
    for (int i = 0; i < 4; ++i)
        if (m.size() > static_cast<std::size_t>(i + 1) && m[i + 1].matched)
            n[static_cast<std::size_t>(i)] = std::stoi(m[i + 1].str());
    return n;
}

using korvel::test::TempDir;

} // namespace

TEST(VersionInformation, TextFromTheNumbers)
{
    // Beta depends on the second and third numbers alone, whatever the first and fourth are. The
    // row without numbers stands apart: it prints -1 four times and still says Beta, although -1
    // is not 0.
    struct Row {
        const char* name;
        std::optional<VersionNumbers> numbers;
        const char* text;
    } rows[] = {
        {"second and third 0: Beta", VersionNumbers{2, 0, 0, 7}, "2.0.0.7 Beta z dnia 2009-05-01."},
        {"second not 0: no Beta", VersionNumbers{3, 1, 0, 5}, "3.1.0.5 z dnia 2009-05-01."},
        {"third not 0: no Beta", VersionNumbers{3, 0, 2, 5}, "3.0.2.5 z dnia 2009-05-01."},
        {"3.0.0.5 Beta", VersionNumbers{3, 0, 0, 5}, "3.0.0.5 Beta z dnia 2009-05-01."},
        {"no version known", std::nullopt, "-1.-1.-1.-1 Beta z dnia 2009-05-01."},
    };
    for (const Row& r : rows) {
        // Names the row in a failure message, since the rows share one expectation line.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(VersionInformationClass(r.numbers, "2009-05-01").VersionText(), r.text);
    }
}

TEST(VersionInformation, TheProgramCarriesTheProjectVersionAndItsFileDate)
{
    const VersionNumbers project = projectVersion();
    // Must stop the test when there are no numbers, because the next line dereferences the
    // optional.
    ASSERT_TRUE(VersionInformationClass::BuildNumbers().has_value());
    EXPECT_EQ(*VersionInformationClass::BuildNumbers(), project);

    const VersionInformationClass running;
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%d.%d.%d.%d", project[0], project[1], project[2], project[3]);
    // The Beta rule is worked out again here from the project's numbers, so the test keeps holding
    // when the version is raised.
    const std::string beta = project[1] == 0 && project[2] == 0 ? " Beta" : "";
    EXPECT_TRUE(std::regex_match(running.VersionText(),
                                 std::regex(std::string(numbers) + beta + R"( z dnia \d{4}-\d{2}-\d{2}\.)")))
        << running.VersionText();
    // The pattern above accepts any date of the right form; this ties the text to the date of the
    // program file.
    EXPECT_NE(running.VersionText().find(VersionInformationClass::ProgramFileDate()), std::string::npos);
}

TEST(SystemInfo, ComputerNumberIsAStableHashOfTheRootFileSystem)
{
    SystemInfo first;
    SystemInfo second;
    // Asked for before Read is called, so the number must be available without a separate reading
    // step.
    const std::uint64_t number = first.ComputerIdentifier();
    EXPECT_TRUE(first.Read());
    EXPECT_EQ(number, second.ComputerIdentifier());
    EXPECT_EQ(number, first.ComputerIdentifier());
    // The result type has 64 bits but the hash only 32, so the upper half must stay zero.
    EXPECT_EQ(number >> 32, 0u);

    // The identity is fetched here directly from the system, independently of SystemInfo, to have
    // the raw halves for comparison.
    struct statfs fs {};
    ASSERT_EQ(::statfs("/", &fs), 0);
    const auto low = static_cast<std::uint32_t>(fs.f_fsid.__val[0]);
    const auto high = static_cast<std::uint32_t>(fs.f_fsid.__val[1]);
    // Some file systems report an identity of zero. The number is then allowed to be 0, so the
    // checks below apply only when at least one half is set.
    if (low != 0 || high != 0) {
        EXPECT_NE(number, 0u);
        // Not the raw identity, nor either half of it.
        EXPECT_NE(number, low);
        EXPECT_NE(number, high);
        EXPECT_NE(number, static_cast<std::uint32_t>(low ^ high));
    }
    // A path that cannot be examined gives 0, the same value as an unknown identity.
    EXPECT_EQ(SystemInfo("/no/such/folder/korvel").ComputerIdentifier(), 0u);
}

TEST(SystemInfo, ComputerNumberOfGivenIdentities)
{
    EXPECT_EQ(SystemInfo::ComputerNumber(0, 0), 0u); // no identity: unknown
    // FNV-1a (32 bits) over "KORVEL computer" and the identity's eight bytes,
    // the low half first, each half from its low byte: computed apart from
    // the code, from the published definition of the hash.
    EXPECT_EQ(SystemInfo::ComputerNumber(0x4fc01e6e, 0xee0be849), 0x9e217972u);
    // One half may be zero: only both together count as no identity.
    EXPECT_EQ(SystemInfo::ComputerNumber(1, 0), 0x0b93dfe2u);
    const std::uint32_t a = SystemInfo::ComputerNumber(0x4fc01e6e, 0xee0be849);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(a, SystemInfo::ComputerNumber(0x4fc01e6e, 0xee0be849));
    EXPECT_NE(a, SystemInfo::ComputerNumber(0xee0be849, 0x4fc01e6e)); // halves are not interchangeable
    // The two identities differ in the lowest bit of the low half alone, 6e against 6f.
    EXPECT_NE(a, SystemInfo::ComputerNumber(0x4fc01e6f, 0xee0be849));
    EXPECT_NE(a, 0x4fc01e6eu);
}

TEST(AboutLinks, ServiceMailIsOneRecipientOneCopyAndAnEncodedSubject)
{
    const std::string subject = korvel::MailSubject("Program serwisowy do drukarek KORVEL.",
                                                    "Wersja: 1.0.0.0 Beta z dnia 2026-12-18.", 305419896);
    // The version text brings its own closing full stop, and the computer number follows it
    // without a space.
    EXPECT_EQ(subject, "Program serwisowy do drukarek KORVEL. Wersja: 1.0.0.0 Beta z dnia "
                       "2026-12-18.komputer(305419896)");
    // A space must become %20 and not a plus sign, which mail programs would show as it is. The
    // colon and the brackets are encoded too, while letters, digits, full stops and hyphens pass
    // unchanged.
    EXPECT_EQ(korvel::ServiceMailUrl(subject), std::string("mailto:") + korvel::kServiceMail +
                                                   "?cc=" + korvel::kServiceCopyMail +
                                                   "&subject=Program%20serwisowy%20do%20drukarek%20KORVEL.%"
                                                   "20Wersja%3A%201.0.0.0%20Beta%20z%20dnia%20"
                                                   "2026-12-18.komputer%28305419896%29");
    // Separators of the URL inside the subject cannot split it.
    EXPECT_EQ(korvel::ServiceMailUrl("a;&cc=x?b=c#d%"), std::string("mailto:") + korvel::kServiceMail +
                                                            "?cc=" + korvel::kServiceCopyMail +
                                                            "&subject=a%3B%26cc%3Dx%3Fb%3Dc%23d%25");
    // Encoding works on UTF-8 bytes, not characters: Z and a stay, and each of the four Polish
    // letters takes two bytes, as ż gives C5 BC, so six characters become two letters and eight
    // escapes.
    EXPECT_EQ(korvel::PercentEncode("Zażółć"), "Za%C5%BC%C3%B3%C5%82%C4%87");
}

TEST(AboutLinks, DescriptionDocumentBesideTheProgram)
{
    TempDir dir;
    // The space and the Polish letter in the name are there for the file URL at the end, where
    // both must be encoded.
    const std::string folder = dir.path.string() + "/folder z spacją";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(korvel::DescriptionDocumentPresent(folder));
    std::filesystem::create_directory(folder + "/Opis programu.pdf"); // a folder of that name is no document
    EXPECT_FALSE(korvel::DescriptionDocumentPresent(folder));
    // The folder has to go first, since a file cannot be created under a name that a folder holds.
    std::filesystem::remove(folder + "/Opis programu.pdf");
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // next check.
    std::ofstream(folder + "/Opis programu.pdf") << "%PDF-1.4\n";
    EXPECT_TRUE(korvel::DescriptionDocumentPresent(folder));
    EXPECT_TRUE(korvel::DescriptionDocumentPresent(folder + "/"));

    // Slashes stay as separators. The temporary path is put into the expected text unencoded, so
    // it must contain no character that needs an escape.
    EXPECT_EQ(korvel::FileUrl(folder + "/Opis programu.pdf"),
              "file://" + dir.path.string() + "/folder%20z%20spacj%C4%85/Opis%20programu.pdf");
}
