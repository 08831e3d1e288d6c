#include <gtest/gtest.h>

#include "platform/ProgramFolder.h"

namespace {

TEST(ProgramFolder, InstalledFoldersAreNeverWrittenTo)
{
    const struct {
        const char* folder;
        bool system;
    } cases[] = {
        {"/usr/bin/", true},
        {"/usr/bin", true},
        {"/usr/local/bin/", true},
        {"/bin/", true},
        {"/opt/korvel/bin/", true},
        {"/home/serwis/korvel/", false},
        {"/usr/bin/korvel/", false},
        {"/tmp/demo/", false},
        {"./", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(korvel::isSystemProgramFolder(c.folder), c.system) << c.folder;
}

TEST(ProgramFolder, AnExplicitFolderIsWrittenEvenWhereAnInstalledProgramWouldNotBe)
{
    // Tests and the demo set the folder; the installed-folder rule applies
    // only to the folder of the executable.
    const std::string tmp = ::testing::TempDir();
    korvel::setProgramFolder(tmp);
    EXPECT_EQ(korvel::settingsFolder(), korvel::programFolder());
    korvel::setProgramFolder("");
}

} // namespace
