#include <sys/vfs.h>

#include "about/Systeminfo.h"

// The computer number from the identity of the root file system.
std::uint64_t SystemInfo::ComputerIdentifier()
{
    if (!m_read) {
        m_read = true;
        struct statfs fs {};
        if (::statfs(m_root.c_str(), &fs) == 0)
            m_serial = ComputerNumber(static_cast<std::uint32_t>(fs.f_fsid.__val[0]),
                                      static_cast<std::uint32_t>(fs.f_fsid.__val[1]));
    }
    return m_serial;
}
