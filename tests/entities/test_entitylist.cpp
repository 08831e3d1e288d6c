// The entities window's logic without the window: which files are listed,
// loading from the listing's own folder, deleting only what is gone, and
// names that are never used.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "EntityFields.h"
#include "Processes.h"
#include "ScriptedDialogs.h"
#include "entities/EntityList.h"
#include "platform/ProgramFolder.h"
#include "shell/Config.h"

namespace {

namespace fs = std::filesystem;
using korvel::DialogAnswer;
using korvel::EntityListModel;
using korvel::test::entityFields;
using korvel::test::ScriptedDialogs;
using korvel::test::TempDir;

// Exercises EntityListModel and the entity path functions on real files in a temporary folder,
// with ScriptedDialogs supplying the user's answers. The tests and the model share the global
// Config(): PodPath names the folder that Refresh lists, and a load writes PodPath and PodFile.
// LoadItem and DeleteItem take a row of the last listing, so Refresh comes first, and they work in
// that listing's folder even if PodPath has changed since. The EntityNames tests check the name
// and path rules without the fixture.
void writeText(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Takes a copy and sorts it, so that comparisons do not depend on the order in which the folder is
// read.
std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Gives -1 for a name that is not listed. A row holds only until the list changes, since deleting
// an entry moves the later ones up.
int rowOf(const EntityListModel& m, const std::string& name)
{
    const auto& items = m.Items();
    const auto it = std::find(items.begin(), items.end(), name);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

class EntityList : public testing::Test {
protected:
    // Config() is global, so it is reset before and after each test to keep one test's folder out
    // of the next. The trailing slash matters: the tests append names directly to folder and
    // compare it with PodPath as text.
    void SetUp() override
    {
        Config() = ConfigType{};
        folder = dir.path.string() + "/";
        Config().PodPath = folder;
    }
    void TearDown() override { Config() = ConfigType{}; }

    TempDir dir;
    std::string folder;
    ScriptedDialogs dialogs;
};

TEST_F(EntityList, ListsWritablePlainPodFilesInAnyLetterCase)
{
    writeText(dir.path / "a.pod", "NIP=1\r\n");
    writeText(dir.path / "B.POD", "");
    writeText(dir.path / "c.Pod", "");
    writeText(dir.path / "notatki.txt", "");
    writeText(dir.path / ".ukryty.pod", "");
    writeText(dir.path / "pod", "");
    fs::create_directory(dir.path / "katalog.pod");
    // The link points to a file that is itself listed, so its absence from the result shows that
    // links are refused whatever they lead to.
    fs::create_symlink(dir.path / "a.pod", dir.path / "link.pod");
    writeText(dir.path / "a..pod", ""); // never loaded, so not listed either
    writeText(dir.path / "tylko_odczyt.pod", "");
    fs::permissions(dir.path / "tylko_odczyt.pod", fs::perms::owner_read);

    std::vector<std::string> expected{"B.POD", "a.pod", "c.Pod"};
    if (::geteuid() == 0) // root may write a read-only file
        expected.push_back("tylko_odczyt.pod");
    EXPECT_EQ(sorted(korvel::ListEntityFiles(folder)), sorted(expected));
    // The folder with or without its trailing separator.
    EXPECT_EQ(sorted(korvel::ListEntityFiles(dir.path.string())), sorted(expected));
    // A missing folder and an empty path both give an empty list, not an exception.
    EXPECT_TRUE(korvel::ListEntityFiles((dir.path / "brak").string()).empty());
    EXPECT_TRUE(korvel::ListEntityFiles("").empty());
}

TEST_F(EntityList, WithoutAFolderRefreshAsksForOneAndCancelLeavesTheListEmpty)
{
    writeText(dir.path / "a.pod", "");
    Config().PodPath.clear();
    EntityListModel m;
    m.Refresh(dialogs); // no answer scripted: cancelled
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0].title, "Odczyt katalogu z użytkownikami.");
    EXPECT_EQ(dialogs.prompts()[0].folder, "");
    EXPECT_EQ(dialogs.prompts()[0].text, "Pliki konfiguracyjne(*.pod);;Wszystkie pliki(*.*)");
    EXPECT_TRUE(m.Items().empty());
    // Cancelling leaves PodPath empty, which is why the second Refresh below asks again.
    EXPECT_EQ(Config().PodPath, "");

    // The chosen file only serves to name its folder: PodPath becomes everything up to and
    // including the last slash, and the same Refresh call then lists that folder.
    dialogs.answerFile(folder + "a.pod");
    m.Refresh(dialogs);
    EXPECT_EQ(Config().PodPath, folder);
    EXPECT_EQ(m.Items(), std::vector<std::string>{"a.pod"});
}

TEST_F(EntityList, LoadFromTheListUsesTheListingsFolderAndSetsItBack)
{
    writeText(dir.path / "klient.pod", "NIP=111\r\nLinia1=Sklep\r\n");
    fs::create_directory(dir.path / "inny");
    writeText(dir.path / "inny" / "klient.pod", "NIP=999\r\n");
    EntityListModel m;
    m.Refresh(dialogs);
    ASSERT_EQ(m.Items(), std::vector<std::string>{"klient.pod"});

    // Another command moved PodPath since the listing was made.
    Config().PodPath = folder + "inny/";
    auto fields = entityFields();
    // Both folders hold a klient.pod, so the NIP tells which one was read: 111 from the listing's
    // folder, 999 from the one PodPath names now.
    ASSERT_TRUE(m.LoadItem(0, fields));
    EXPECT_EQ(fields.fieldText("ENIP"), "111");
    EXPECT_EQ(fields.fieldText("Line1"), "Sklep");
    EXPECT_EQ(Config().PodPath, folder);
    EXPECT_EQ(Config().PodFile, "klient.pod");
    // With one entry, row 0 is the only valid one; one past the end and a negative row are both
    // refused.
    EXPECT_FALSE(m.LoadItem(1, fields));
    EXPECT_FALSE(m.LoadItem(-1, fields));
}

TEST_F(EntityList, EntryRemovedOnDiskClearsTheFieldsOnLoad)
{
    writeText(dir.path / "klient.pod", "NIP=111\r\n");
    EntityListModel m;
    m.Refresh(dialogs);
    // Removed after Refresh, so the row still exists although its file does not.
    fs::remove(dir.path / "klient.pod");
    auto fields = entityFields();
    fields.setFieldText("ENIP", "stary");
    fields.setFieldText("BLine1", "1");
    // The load counts as done even without the file, and the old values must not survive it: texts
    // become empty and boxes return to "0".
    EXPECT_TRUE(m.LoadItem(0, fields));
    EXPECT_EQ(fields.fieldText("ENIP"), "");
    EXPECT_EQ(fields.fieldText("BLine1"), "0");
}

TEST_F(EntityList, LoadOtherTakesFolderAndNameFromTheChosenPath)
{
    fs::create_directory(dir.path / "inny");
    writeText(dir.path / "inny" / "x.pod", "PTUA=23\r\n");
    EntityListModel m;
    auto fields = entityFields();
    // No answer is scripted yet, so the dialog counts as cancelled and nothing is loaded.
    // LoadOther needs no Refresh before it.
    EXPECT_FALSE(m.LoadOther(dialogs, fields));
    dialogs.answerFile(folder + "inny/x.pod");
    EXPECT_TRUE(m.LoadOther(dialogs, fields));
    EXPECT_EQ(dialogs.prompts().back().title, "Odczyt katalogu z użytkownikami.");
    EXPECT_EQ(fields.fieldText("E_VatA"), "23");
    EXPECT_EQ(Config().PodPath, folder + "inny/");
    EXPECT_EQ(Config().PodFile, "x.pod");
}

TEST_F(EntityList, DeleteAsksAndRemovesOnlyWhatIsGone)
{
    writeText(dir.path / "a.pod", "");
    writeText(dir.path / "b.pod", "");
    EntityListModel m;
    m.Refresh(dialogs);
    Config().PodFile = "a.pod";
    // The order of the listing is not fixed, so the row is looked up by name.
    const int a = rowOf(m, "a.pod");
    ASSERT_GE(a, 0);

    // Cancel is tried first: the file stays, and row a is still valid for the second attempt.
    dialogs.answer(DialogAnswer::Cancel);
    EXPECT_FALSE(m.DeleteItem(a, dialogs, "Lista podmiotów"));
    EXPECT_EQ(dialogs.prompts().back().text, "Chcesz skasować plik o nazwie:\na.pod\nKontynuować?");
    EXPECT_EQ(dialogs.prompts().back().title, "Lista podmiotów");
    EXPECT_EQ(dialogs.prompts().back().buttons, korvel::DialogButtons::OkCancel);
    EXPECT_TRUE(fs::exists(dir.path / "a.pod"));

    // Another command moved PodPath: the listing's folder still counts.
    Config().PodPath = "/nonexistent/";
    dialogs.answer(DialogAnswer::Ok);
    EXPECT_TRUE(m.DeleteItem(a, dialogs, "Lista podmiotów"));
    EXPECT_FALSE(fs::exists(dir.path / "a.pod"));
    EXPECT_TRUE(fs::exists(dir.path / "b.pod"));
    EXPECT_EQ(m.Items(), std::vector<std::string>{"b.pod"});
    // Deleting leaves Config().PodFile alone, even when it names the file just deleted.
    EXPECT_EQ(Config().PodFile, "a.pod");
}

TEST_F(EntityList, FailedDeleteKeepsTheEntry)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root deletes from a read-only folder";
    const fs::path sub = dir.path / "ro";
    fs::create_directory(sub);
    writeText(sub / "a.pod", "");
    Config().PodPath = sub.string() + "/";
    EntityListModel m;
    m.Refresh(dialogs);
    ASSERT_EQ(m.Items().size(), 1u);
    // Deleting a file needs write permission on its folder, not on the file, so taking it from the
    // folder makes the removal fail. This comes after Refresh, which has already listed the entry.
    fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
    dialogs.answer(DialogAnswer::Ok);
    const bool removed = m.DeleteItem(0, dialogs, "Lista podmiotów");
    // The rights are restored before the checks, so that the folder can be emptied again whatever
    // they find.
    fs::permissions(sub, fs::perms::owner_all);
    EXPECT_FALSE(removed);
    EXPECT_EQ(m.Items().size(), 1u);
    EXPECT_TRUE(fs::exists(sub / "a.pod"));
}

TEST(EntityNames, PathsAndTraversalAreNeverPlainNames)
{
    // Two dots in a row are refused anywhere in a name, as in "x..pod", and so is a backslash,
    // although Linux allows both.
    for (const char* bad : {"", ".", "..", "../a.pod", "a/b.pod", "a\\b.pod", "x..pod", "/etc/passwd"})
        EXPECT_FALSE(korvel::IsPlainFileName(bad)) << bad;
    // Letters outside ASCII and spaces are allowed. ".pod" passes as a plain name, though the
    // listing leaves hidden files out.
    for (const char* good : {"a.pod", "Klient 1.pod", "\xC5\x81\xC3\xB3\x64\xC5\xBA.pod", ".pod"})
        EXPECT_TRUE(korvel::IsPlainFileName(good)) << good;

    std::string folder, name;
    // The split falls after the last slash and the folder keeps it, so folder + name gives the
    // path back.
    korvel::SplitEntityPath("/a/b/c.pod", folder, name);
    EXPECT_EQ(folder, "/a/b/");
    EXPECT_EQ(name, "c.pod");
}

// The main window's entity path rules, without a window: what names a file
// (more than three characters, counted as the window counts them) and the
// path a save writes to.
TEST(EntityNames, WhatTheEntityPathNamesAndWhereASaveWrites)
{
    // ".pod" is appended to "a.p", giving "a.p.pod", while "Klient.POD" and "klient.pod.bak" stay
    // as they are: letter case does not matter, and the extension need not come last.
    const struct {
        const char* path;
        bool namesAFile;
        const char* savePath;
    } cases[] = {
        {"", false, ".pod"},
        {"a.p", false, "a.p.pod"},
        {"\xC5\x81\xC3\xB3\x64", false, "\xC5\x81\xC3\xB3\x64.pod"},          // three letters, five bytes
        {"\xF0\x9F\x98\x80\xC5\x81x", true, "\xF0\x9F\x98\x80\xC5\x81x.pod"}, // four UTF-16 units
        {"abcd", true, "abcd.pod"},
        {"/tmp/klient", true, "/tmp/klient.pod"},
        {"/tmp/Klient.POD", true, "/tmp/Klient.POD"},
        {"/tmp/klient.pod.bak", true, "/tmp/klient.pod.bak"},
    };
    for (const auto& c : cases) {
        // The two rules are independent: "a.p" is too short to name a file, yet it still has a
        // save path.
        EXPECT_EQ(korvel::NamesAnEntityFile(c.path), c.namesAFile) << c.path;
        EXPECT_EQ(korvel::EntitySavePath(c.path), c.savePath) << c.path;
    }
}

} // namespace
