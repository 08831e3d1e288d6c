#include <windows.h>

#include <string>

#include "about/Systeminfo.h"

// The computer number from the serial number of the volume that holds the
// root ("/" is the current drive's root, "C:\" the system drive).
std::uint64_t SystemInfo::ComputerIdentifier()
{
    if (!m_read) {
        m_read = true;
        std::wstring root;
        for (const char c : m_root)
            root += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
        wchar_t volume[MAX_PATH + 1] = {};
        DWORD serial = 0;
        if (!root.empty() && ::GetVolumePathNameW(root.c_str(), volume, MAX_PATH) &&
            ::GetVolumeInformationW(volume, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
            m_serial = ComputerNumber(serial, 0);
    }
    return m_serial;
}
