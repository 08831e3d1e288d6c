#include "ports/PortOpenMessage.h"

#include <climits>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "link/Fastcom.h"
#include "platform/Dialogs.h"

namespace korvel {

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
        const long pid = std::strtol(f[4].c_str(), &end, 10);
        if (pid > 0 && pid <= INT_MAX)
            return static_cast<int>(pid);
    }
    return 0;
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
    setPortOpenReporter([dialogs, caption](const FastCom& port, const std::string& portName) {
        dialogs->message(caption, PortOpenMessage(port, portName), DialogButtons::Ok, DialogIcon::Warning);
    });
}

} // namespace korvel
