/*
 * Turns port names into device paths, using numbered entries from a small text file and a
 * process-wide table of temporary numbers. load() parses the file into entries sorted by number
 * plus the lines it cannot place, and save() writes both back. resolve() tries the temporary
 * table, then the entry, then the default ttyS rule. The temporary table and the identity lookup
 * are shared by all maps under one mutex; the entries belong to one object and have no lock.
 */
#include "ports/ComMap.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "link/SerialLine.h"
#include "platform/AtomicFile.h"
#include "platform/FileReader.h"
#include "platform/ProgramFolder.h"

namespace korvel {

namespace {

// The mutex guards both other fields. They outlive any single map, so one built for a single
// lookup still sees them.
struct Shared {
    std::mutex mutex;
    std::function<std::string(const std::string&)> identityResolver;
    std::map<int, std::string> transients;
};

Shared& shared()
{
    static Shared s;
    return s;
}

bool startsWithNoCase(const std::string& s, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= s.size())
            return false;
        // tolower is undefined for negative values, hence the casts for bytes above 127.
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// "N" with 1..kMaxNumber, digits only; else 0.
int parseNumber(const std::string& s, std::size_t from, std::size_t to)
{
    // Four digits at most keep n from overflowing; "0003" gives 3, but "00003" gives 0.
    if (from >= to || to - from > 4)
        return 0;
    int n = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return 0;
        n = n * 10 + (s[i] - '0');
    }
    return n >= 1 && n <= ComMap::kMaxNumber ? n : 0;
}

} // namespace

ComMap::ComMap() : m_userFallback(true)
{
    // A read-only program folder may still carry an installed map; a map the
    // user's runs have written wins over it.
    m_folder = FolderOf(settingsReadPath(kFileName));
}

// Leaves m_userFallback false, so save() writes to this folder or fails.
ComMap::ComMap(std::string folder) : m_folder(std::move(folder)) {}

std::string ComMap::path() const
{
    return joinPath(m_folder, kFileName);
}

bool ComMap::load()
{
    // Cleared before reading, so a failed read leaves an empty map instead of the previous
    // contents.
    m_entries.clear();
    m_unknownLines.clear();
    m_partial = false;
    // A port map is a few hundred bytes; anything far larger is not one. Take
    // a bounded part and refuse to save over the file, so nothing is lost.
    std::string text;
    const FileReadStatus read = ReadRegularFile(path(), text, kMaxFileSize);
    if (read == FileReadStatus::Missing)
        return true; // no file yet: an empty map
    if (read != FileReadStatus::Ok && read != FileReadStatus::TooLarge)
        return false;
    m_partial = read == FileReadStatus::TooLarge;

    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without a line end runs to the end of the text; pos then passes the size and
        // the loop stops.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;

        // Only the first '=' splits, so values may hold more: "com3.id=usb:vid=f15c" has its dot
        // at 4 and '=' at 7, giving number 3, key "id" and value "usb:vid=f15c".
        const std::size_t eq = line.find('=');
        bool known = false;
        if (eq != std::string::npos && startsWithNoCase(line, "com")) {
            const std::size_t dot = line.find('.');
            // A dot after the '=' belongs to the value, as in "com4=/dev/a.b", and starts no key.
            const std::size_t numEnd = (dot != std::string::npos && dot < eq) ? dot : eq;
            const int n = parseNumber(line, 3, numEnd);
            const bool hasKey = numEnd != eq;
            const std::string key = hasKey ? line.substr(numEnd + 1, eq - numEnd - 1) : std::string();
            const std::string value = line.substr(eq + 1);
            // Keys must be lower case, unlike "com" itself; "com3.DESC=x" is kept as an unknown
            // line.
            if (n > 0 && (!hasKey || key == "desc" || key == "hwid" || key == "id")) {
                ComMapEntry* e = findMutable(n);
                if (!e) {
                    ComMapEntry fresh;
                    fresh.number = n;
                    set(fresh);
                    // Looked up again because set() stores a copy. Further lines for the same
                    // number fill this entry, and a repeated key overwrites the earlier value.
                    e = findMutable(n);
                }
                if (!hasKey)
                    e->device = value;
                else if (key == "desc")
                    e->desc = value;
                else if (key == "hwid")
                    e->hwid = value;
                else
                    e->identity = value;
                known = true;
            }
        }
        if (!known)
            m_unknownLines.push_back(line);
    }
    return true;
}

bool ComMap::save() const
{
    if (m_partial)
        return false;
    std::string out;
    // Empty fields write no line, so an entry with nothing but a number is gone after the next
    // load. Unknown lines end up behind the entries, wherever they stood before.
    for (const ComMapEntry& e : m_entries) {
        const std::string key = "com" + std::to_string(e.number);
        if (!e.device.empty())
            out += key + "=" + e.device + "\r\n";
        if (!e.desc.empty())
            out += key + ".desc=" + e.desc + "\r\n";
        if (!e.hwid.empty())
            out += key + ".hwid=" + e.hwid + "\r\n";
        if (!e.identity.empty())
            out += key + ".id=" + e.identity + "\r\n";
    }
    for (const std::string& line : m_unknownLines)
        out += line + "\r\n";
    if (writeFileAtomically(path(), out.data(), out.size()))
        return true;
    if (!m_userFallback)
        return false;
    const std::string user = joinPath(settingsFolder(), kFileName);
    // m_folder stays as it was, so the next save() tries the first folder again. When both paths
    // are equal, the failed write is not repeated.
    return user != path() && writeFileAtomically(user, out.data(), out.size());
}

// The pointer holds only until the entries change: an insert or erase may move them.
const ComMapEntry* ComMap::find(int number) const
{
    for (const ComMapEntry& e : m_entries)
        if (e.number == number)
            return &e;
    return nullptr;
}

ComMapEntry* ComMap::findMutable(int number)
{
    for (ComMapEntry& e : m_entries)
        if (e.number == number)
            return &e;
    return nullptr;
}

bool ComMap::set(const ComMapEntry& entry)
{
    if (entry.number < 1 || entry.number > kMaxNumber)
        return false;
    // Values go into one line each: a line break would split the entry.
    for (const std::string* v : {&entry.device, &entry.desc, &entry.hwid, &entry.identity})
        if (v->find_first_of("\r\n") != std::string::npos)
            return false;
    // Replaces the whole entry, empty fields included; to change one field, start from a copy of
    // the present entry.
    if (ComMapEntry* e = findMutable(entry.number)) {
        *e = entry;
        return true;
    }
    // Inserting before the first larger number keeps the order: with 3 and 7 present, 5 goes
    // before 7.
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), entry.number,
                               [](const ComMapEntry& a, int n) { return a.number < n; });
    m_entries.insert(it, entry);
    return true;
}

// Changes memory only; the file follows at the next save().
bool ComMap::remove(int number)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [number](const ComMapEntry& e) { return e.number == number; });
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    return true;
}

int ComMap::numberOfName(const std::string& name)
{
    std::size_t from = 0;
    if (startsWithNoCase(name, "\\\\.\\"))
        from = 4;
    if (!startsWithNoCase(name.substr(from), "com"))
        return 0;
    // Everything after "com" must be digits, so "com3:" gives 0.
    return parseNumber(name, from + 3, name.size());
}

std::string ComMap::resolve(const std::string& name) const
{
    if (name.empty())
        return {};
    if (name[0] == '/')
        return name;
    const int n = numberOfName(name);
    if (n <= 0)
        return {};
    {
        // Temporary numbers come first and hide a file entry with the same number.
        std::lock_guard<std::mutex> lock(shared().mutex);
        auto it = shared().transients.find(n);
        if (it != shared().transients.end())
            return it->second;
    }
    if (const ComMapEntry* e = find(n)) {
        if (!e->identity.empty()) {
            std::function<std::string(const std::string&)> resolver;
            {
                std::lock_guard<std::mutex> lock(shared().mutex);
                // Copied so that it runs without the lock: the mutex is not recursive, and a
                // lookup that came back to the shared state would deadlock.
                resolver = shared().identityResolver;
            }
            // With discovery in place the identity decides; an adapter that is
            // not plugged in has no device, and its number never falls back.
            if (resolver)
                return resolver(e->identity);
        }
        if (!e->device.empty())
            return e->device;
        // An identity without a recorded device must not reach the ttyS rule below, which would
        // open an unrelated port.
        if (!e->identity.empty())
            return {};
    }
    // Also reached by an entry with only a description or hardware id; com3 gives /dev/ttyS2.
    return "/dev/ttyS" + std::to_string(n - 1);
}

int ComMap::numberForIdentity(const std::string& identity) const
{
    if (identity.empty())
        return 0;
    for (const ComMapEntry& e : m_entries)
        if (e.identity == identity)
            return e.number;
    return 0;
}

int ComMap::assign(const std::string& identity, const std::string& device, const std::set<int>& taken)
{
    if (identity.empty() || identity.find_first_of("\r\n") != std::string::npos)
        return 0;
    // A known identity keeps its number even if `taken` lists it, and its recorded device is not
    // updated.
    if (const int known = numberForIdentity(identity))
        return known;
    // Stops at 199, below the temporary numbers. With entries 3 and 4 and 5 in `taken`, the result
    // is 6.
    for (int n = kFirstAssigned; n < kFirstTransient; ++n) {
        if (find(n) || taken.count(n))
            continue;
        ComMapEntry e;
        e.number = n;
        e.device = device;
        e.identity = identity;
        if (!set(e))
            return 0;
        // The number holds for this run even when the file cannot be written.
        save();
        return n;
    }
    return 0;
}

void ComMap::setIdentityResolver(std::function<std::string(const std::string&)> resolver)
{
    // A resolve() already under way may still call the previous function through its own copy.
    std::lock_guard<std::mutex> lock(shared().mutex);
    shared().identityResolver = std::move(resolver);
}

int ComMap::registerTransient(const std::string& device)
{
    std::lock_guard<std::mutex> lock(shared().mutex);
    int next = kFirstTransient;
    for (const auto& [n, dev] : shared().transients) {
        if (dev == device)
            return n;
        // Ends one past the highest number in use: 200 and 201 give 202.
        next = std::max(next, n + 1);
    }
    if (next > kMaxNumber)
        return 0;
    shared().transients[next] = device;
    return next;
}

void ComMap::clearTransients()
{
    std::lock_guard<std::mutex> lock(shared().mutex);
    // Numbering starts at 200 again, so a number kept from before may then mean another device.
    shared().transients.clear();
}

void InstallComMapResolver()
{
    setPortNameResolver([](const std::string& name) {
        ComMap map;
        // The result is not needed: an unreadable file leaves an empty map, and temporary numbers
        // and the ttyS rule still work.
        map.load();
        return map.resolve(name);
    });
}

} // namespace korvel
