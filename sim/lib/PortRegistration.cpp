/*
 * Adds and removes one port entry in a folder's port map. Both operations follow the same path:
 * lock the folder, load the map afresh, change it in memory, save it. The lock must be held from
 * before the load until after the save, or two processes could each write back a map that lacks
 * the other's entry.
 */
#include "PortRegistration.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "ports/ComMap.h"

namespace korvel::sim {

namespace {

// Several simulators may register in one folder at once: each holds a lock
// on the folder itself while it reads, changes and replaces the map.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : m_fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~FolderLock()
    {
        // Closing the descriptor also releases the lock.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

} // namespace

std::string usbHardwareId(int vendorId, int productId)
{
    char b[64];
    // The masks keep each id at four digits; a negative int would otherwise print eight.
    std::snprintf(b, sizeof b, "USB\\VID_%04X&PID_%04X&REV_0100", vendorId & 0xFFFF, productId & 0xFFFF);
    return b;
}

int registerPort(const PortEntry& entry, std::string& error)
{
    // The per-user settings folder of an installed tool may not exist yet.
    std::error_code ec;
    // Must come before the lock, which opens the folder itself.
    if (!entry.folder.empty())
        std::filesystem::create_directories(entry.folder, ec);
    FolderLock lock(entry.folder);
    korvel::ComMap map(entry.folder);
    if (!map.load()) {
        error = "Nie można odczytać pliku " + map.path();
        return 0;
    }
    int number = entry.number;
    if (number == 0) {
        number = korvel::ComMap::kFirstAssigned;
        while (map.find(number) != nullptr)
            ++number;
    }
    // Tested after the search, so a map with no free number left is refused here, as is a bad
    // number from the caller.
    if (number < 1 || number > korvel::ComMap::kMaxNumber) {
        error = "Nieprawidłowy numer portu: " + std::to_string(number);
        return 0;
    }
    korvel::ComMapEntry e;
    e.number = number;
    e.device = entry.device;
    e.desc = entry.desc;
    e.hwid = entry.hwid;
    if (!map.set(e) || !map.save()) {
        error = "Nie można zapisać pliku " + map.path();
        return 0;
    }
    return number;
}

bool unregisterPort(const std::string& folder, int number, const std::string& device)
{
    FolderLock lock(folder);
    korvel::ComMap map(folder);
    if (!map.load())
        return false;
    const korvel::ComMapEntry* e = map.find(number);
    // The number may have passed to another device since it was registered; that entry stays.
    if (e == nullptr || e->device != device)
        return false;
    return map.remove(number) && map.save();
}

} // namespace korvel::sim
