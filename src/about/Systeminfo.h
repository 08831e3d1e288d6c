#pragma once
// SystemInfo: the computer number of the service e-mail. It stands where a
// volume serial number of the system drive would: a 32-bit number derived from
// the identity of the root file system (its file system id, which for disk
// file systems comes from the volume's UUID, so it stays the same across runs
// and restarts). The raw id is never handed out, only a hash of it; 0 when the
// file system tells no identity.

#include <cstdint>
#include <string>

class SystemInfo {
public:
    // `root`: the file system to identify (tests may name another folder).
    explicit SystemInfo(std::string root = "/") : m_root(std::move(root)) {}

    // Read at the first call, then kept. The high half is always 0.
    std::uint64_t ComputerIdentifier();
    bool Read() const { return m_read; }

    // The number for a file system id given as its two 32-bit halves.
    static std::uint32_t ComputerNumber(std::uint32_t fsidLow, std::uint32_t fsidHigh);

private:
    std::string m_root;
    std::uint64_t m_serial = 0;
    bool m_read = false;
};
