#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "link/Ibuffer.h"
#include "platform/AtomicFile.h"
#include "sequences/CommandFiles.h"
#include "shell/Config.h"

namespace {

// The user the saves run as when the test itself runs as root: root may open
// a 0444 file for writing, an ordinary user may not, and the fault only shows
// for the latter.
constexpr uid_t kPlainUser = 65534;
constexpr gid_t kPlainGroup = 65534;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `body` in a child process as an ordinary user and returns its exit
// code (0: every check held; the child prints what did not).
int runAsPlainUser(const std::function<int()>& body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kPlainGroup) != 0 || ::setuid(kPlainUser) != 0))
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return 101;
    return WEXITSTATUS(status);
}

class AtomicFileAsUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/korvel-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        // The folder is the user's own, so a rename inside it would succeed.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(m_dir.c_str(), kPlainUser, kPlainGroup), 0);
        }
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // A file with `text`, `mode`, owned by the plain user or by root.
    std::string makeFile(const std::string& name, const std::string& text, mode_t mode, bool usersOwn)
    {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        if (::geteuid() == 0 && usersOwn) {
            EXPECT_EQ(::chown(path.c_str(), kPlainUser, kPlainGroup), 0);
        }
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    std::string m_dir;
};

TEST_F(AtomicFileAsUser, ATargetThePlainWriteCouldNotOpenIsKept)
{
    using Save = std::function<bool(const std::string&)>;
    const std::string fresh = "nowa treść";
    const struct {
        const char* name;
        Save save;
    } savers[] = {
        {"atomic write",
         [&](const std::string& p) { return korvel::writeFileAtomically(p, fresh.data(), fresh.size()); }},
        {"buffer save (entity, binary, monitor)",
         [&](const std::string& p) { return iBuffer(std::string_view(fresh)).SaveToFile(p.c_str()); }},
        {"settings", [](const std::string& p) { return SaveConfig(p, ConfigType{}); }},
        {"command editor's binary and text files",
         [](const std::string& p) {
             return korvel::SaveBinaryFile(p, {"1#r"}) && korvel::SaveTextFile(p, {"1#r"});
         }},
    };
    const struct {
        const char* name;
        mode_t mode;
        bool usersOwn;
        bool saved;
    } targets[] = {
        {"own file 0644", 0644, true, true},      {"own file 0444", 0444, true, false},
        {"own file 0400", 0400, true, false},     {"own file 0200 (write only)", 0200, true, true},
        {"root's file 0644", 0644, false, false}, {"root's file 0666", 0666, false, true},
    };
    int n = 0;
    for (const auto& s : savers) {
        for (const auto& t : targets) {
            // Another owner's file needs root to make; an ordinary user runs the rest.
            if (!t.usersOwn && ::geteuid() != 0)
                continue;
            const std::string path = makeFile("f" + std::to_string(n++), "stara treść", t.mode, t.usersOwn);
            const int rc = runAsPlainUser([&] { return s.save(path) ? 1 : 0; });
            ASSERT_LE(rc, 1) << "the child could not run as an ordinary user";
            SCOPED_TRACE(std::string(s.name) + ", " + t.name);
            EXPECT_EQ(rc == 1, t.saved);
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, t.mode);
            if (!t.saved) {
                EXPECT_EQ(readAll(path), "stara treść");
            } else if (std::string(s.name).rfind("buffer", 0) == 0 ||
                       std::string(s.name).rfind("atomic", 0) == 0) {
                EXPECT_EQ(readAll(path), fresh);
            }
        }
    }
}

} // namespace
