/*
 * Gathers what Linux can tell about a port that failed to open and passes it on as message text.
 * The port name is turned into a device path, directly or through the COM map, and the device node
 * then gives its owner, group and permissions. These are compared with the user's groups, both in
 * the user database and in the running process. For a busy port the lock table is searched for the
 * process holding it. Facts are filled in step by step, and an early return leaves the later ones
 * at their defaults.
 */
#include "ports/PortOpenMessage.h"

#include <climits>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "link/Fastcom.h"
#include "platform/Dialogs.h"
#include "platform/FileReader.h"
#include "ports/ComMap.h"

namespace korvel {

namespace {

// The first `limit` bytes of a system file (/proc), empty when it cannot be read.
std::string readText(const std::string& path, std::size_t limit)
{
    // A file longer than the limit still counts as read, and its beginning is used.
    std::string text;
    const FileReadStatus read = ReadRegularFile(path, text, limit);
    if (read != FileReadStatus::Ok && read != FileReadStatus::TooLarge)
        text.clear();
    return text;
}

// The passwd fields point into buf, so the name is copied into the returned string before buf goes
// away. An unknown uid gives an empty name.
std::string userName(uid_t uid)
{
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr)
        return found->pw_name;
    return {};
}

// Returns false for a gid without a group entry, leaving name and members untouched.
bool groupInfo(gid_t gid, std::string& name, std::vector<std::string>& members)
{
    std::vector<char> buf(65536);
    group gr{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) != 0 || found == nullptr)
        return false;
    name = found->gr_name;
    for (char** m = found->gr_mem; m != nullptr && *m != nullptr; ++m)
        members.emplace_back(*m);
    return true;
}

// Whether the user is in the group in the user database (primary or member).
bool userInGroupOnFile(const std::string& user, gid_t gid, const std::vector<std::string>& members)
{
    for (const std::string& m : members)
        if (m == user)
            return true;
    // Member lists usually leave out users who have the group as their primary one, so the user's
    // own record is checked as well.
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    return ::getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
           found->pw_gid == gid;
}

// Asks about the running process, not the database: a user added to a group after logging in is in
// it on file but not yet here.
bool sessionHasGroup(gid_t gid)
{
    // getgroups need not include the effective group, so that is compared separately.
    if (::getegid() == gid)
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid)
            return true;
    return false;
}

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

// Takes the first holder line whose device and inode match. In the sample line below, field 5 is
// "00:1a:5": major 0 and minor 26, both read as hexadecimal, and inode 5, read as decimal.
int LockHolderPid(const std::string& procLocks, unsigned long long deviceMajor,
                  unsigned long long deviceMinor, unsigned long long inode)
{
    std::istringstream in(procLocks);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        // "1: FLOCK ADVISORY WRITE 1234 00:1a:5 0 EOF"; waiters carry "->".
        if (f.size() < 6 || f[1] == "->")
            continue;
        const std::string& where = f[5];
        const std::size_t c1 = where.find(':');
        const std::size_t c2 = c1 == std::string::npos ? c1 : where.find(':', c1 + 1);
        if (c2 == std::string::npos)
            continue;
        char* end = nullptr;
        const unsigned long long ma = std::strtoull(where.substr(0, c1).c_str(), &end, 16);
        const unsigned long long mi = std::strtoull(where.substr(c1 + 1, c2 - c1 - 1).c_str(), &end, 16);
        const unsigned long long ino = std::strtoull(where.substr(c2 + 1).c_str(), &end, 10);
        if (ma != deviceMajor || mi != deviceMinor || ino != inode)
            continue;
        // A pid that is not positive or does not fit an int is passed over, and the search goes on
        // with later lines.
        const long pid = std::strtol(f[4].c_str(), &end, 10);
        if (pid > 0 && pid <= INT_MAX)
            return static_cast<int>(pid);
    }
    return 0;
}

PortOpenFacts DiagnosePortOpen(const std::string& portName, LineFailure failure, const std::string& detail)
{
    PortOpenFacts f;
    f.portName = portName;
    f.failure = failure;
    f.detail = detail;
    f.user = userName(::geteuid());
    f.number = ComMap::numberOfName(portName);

    ComMap map;
    map.load();
    f.mapFile = map.path();
    // A name starting with a slash is already a device path and bypasses the map.
    if (!portName.empty() && portName[0] == '/') {
        f.device = portName;
    } else if (f.number > 0) {
        if (const ComMapEntry* e = map.find(f.number)) {
            f.mapEntry = true;
            f.identity = e->identity;
        }
        f.device = map.resolve(portName);
        // A number korvel-cli made up for a device path: name the path itself.
        const std::string fallback = "/dev/ttyS" + std::to_string(f.number - 1);
        // The path replaces the name only for an unmapped number in the transient range that
        // resolves to something other than its default ttyS device; for number 3 that default is
        // /dev/ttyS2.
        if (!f.mapEntry && f.number >= ComMap::kFirstTransient && !f.device.empty() && f.device != fallback) {
            f.portName = f.device;
            f.number = 0;
        }
    }
    if (f.device.empty())
        return f;

    char resolved[PATH_MAX];
    // Follows symbolic links to the real node; if that fails, the path is tried as given.
    const std::string real = ::realpath(f.device.c_str(), resolved) ? std::string(resolved) : f.device;
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0)
        return f;
    f.deviceExists = true;
    f.charDevice = S_ISCHR(st.st_mode);
    f.owner = userName(st.st_uid);
    // Reading and writing are both required: mode 0660 passes, 0640 does not.
    f.groupMayUse = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    std::vector<std::string> members;
    if (groupInfo(st.st_gid, f.group, members)) {
        f.inGroupOnFile = !f.user.empty() && userInGroupOnFile(f.user, st.st_gid, members);
        f.inGroupNow = sessionHasGroup(st.st_gid);
    }
    if (failure == LineFailure::Busy) {
        // /proc/locks identifies a file by the filesystem it lies on, hence st_dev and not the
        // serial device's own number in st_rdev.
        f.holderPid = LockHolderPid(readText("/proc/locks", 4 * 1024 * 1024), major(st.st_dev),
                                    minor(st.st_dev), static_cast<unsigned long long>(st.st_ino));
        if (f.holderPid > 0)
            f.holderName = trimmed(readText("/proc/" + std::to_string(f.holderPid) + "/comm", 256));
    }
    return f;
}

std::string PortOpenMessage(const FastCom& port, const std::string& portName)
{
    return FormatPortOpenMessage(DiagnosePortOpen(portName, port.LastFailure(), port.LastFailureDetail()));
}

void InstallPortOpenMessages(Dialogs* dialogs, const std::string& caption)
{
    if (dialogs == nullptr) {
        setPortOpenReporter(nullptr);
        return;
    }
    // The reporter keeps the bare dialogs pointer but its own copy of the caption, so dialogs must
    // outlive it or be removed first with a null call.
    setPortOpenReporter([dialogs, caption](const FastCom& port, const std::string& portName) {
        dialogs->message(caption, PortOpenMessage(port, portName), DialogButtons::Ok, DialogIcon::Warning);
    });
}

} // namespace korvel
