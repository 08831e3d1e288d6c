#pragma once
// The COM map: which device a port name such as "com3" or "\\.\com12" means
// on this machine. It is kept in ports.kvl in the program folder, in the
// key=value CR LF form of config.kvl:
//   comN=/dev/...        the device of port N
//   comN.desc=...        description shown by discovery (CP1250 bytes)
//   comN.hwid=...        hardware id shown by discovery (e.g. USB\VID_...)
//   comN.id=...          identity of an adapter; its device is looked up
//                        afresh at every open, so the number follows it.
//                        Beside an identity, .desc and .hwid are what
//                        discovery last saw of the adapter, shown while it is
//                        unplugged (a plugged-in adapter describes itself)
// Unknown lines are kept when the map is saved. Names without an entry fall
// back to the default rule: comN is /dev/ttyS<N-1>. A name that resolves to
// no device gives an empty text (the open then fails as "no such port").
// ports.kvl lives beside config.kvl: in the program folder, or in the
// per-user folder when the program folder is not writable.

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/ProgramFolder.h"

namespace korvel {

struct ComMapEntry {
    int number = 0;
    std::string device;
    std::string desc;
    std::string hwid;
    std::string identity;
};

class ComMap {
public:
    static constexpr const char* kFileName = "ports.kvl";
    // Numbers handed out by registerTransient start here.
    static constexpr int kFirstTransient = 200;
    // Adapters seen for the first time take the lowest free number from here.
    static constexpr int kFirstAssigned = 3;
    static constexpr int kMaxNumber = 9999;
    // Larger files are read in part and never saved over.
    static constexpr std::size_t kMaxFileSize = 1024 * 1024;

    // The map in force: the program folder's, or the per-user folder's when
    // the program folder is not writable (saving then goes there as well).
    ComMap();
    explicit ComMap(std::string folder);

    // Reads ports.kvl; a missing file is an empty map (true). Never fails on
    // an empty, truncated or binary file: lines that make no sense are kept
    // as unknown lines. False only when an existing file cannot be read.
    bool load();
    // Replaces ports.kvl atomically (false after a partial load).
    bool save() const;

    const std::vector<ComMapEntry>& entries() const { return m_entries; }
    const ComMapEntry* find(int number) const;
    // Adds or replaces the entry with this number (number 1..kMaxNumber).
    bool set(const ComMapEntry& entry);
    bool remove(int number);

    // Device path for a port name: "comN" / "\\.\comN" in any letter case,
    // an absolute path (itself) or a transient number. Empty: no device.
    std::string resolve(const std::string& name) const;
    // The number recorded for this identity, or 0.
    int numberForIdentity(const std::string& identity) const;
    // The number of this identity, giving it the lowest free number from 3 up
    // (skipping `taken`, e.g. numbers of the machine's own ttyS ports) when it
    // has none, and saving the map. 0 when no number is free.
    int assign(const std::string& identity, const std::string& device, const std::set<int>& taken = {});

    // The port number of "comN" / "\\.\comN" (any case), else 0.
    static int numberOfName(const std::string& name);
    // Discovery installs the lookup from an adapter identity to its current
    // device path (empty: not present). An empty function removes it; then an
    // identity entry resolves to the device recorded beside it.
    static void setIdentityResolver(std::function<std::string(const std::string&)> resolver);
    // A process-local number (200 and up) that resolves to `device` without
    // touching the file; the same device gets the same number again.
    static int registerTransient(const std::string& device);
    static void clearTransients();

    const std::string& folder() const { return m_folder; }
    std::string path() const;

private:
    ComMapEntry* findMutable(int number);

    std::string m_folder;
    bool m_userFallback = false;             // save may fall back to the per-user folder
    bool m_partial = false;                  // the file was larger than kMaxFileSize
    std::vector<ComMapEntry> m_entries;      // sorted by number
    std::vector<std::string> m_unknownLines; // kept as read, without line end
};

// Makes the serial line resolve port names through the map in force, read
// afresh at every open. The programs call it once at start.
void InstallComMapResolver();

} // namespace korvel
