/*
 * Brings a local history store and a server store together by exchanging records in batches, with
 * a cursor for each kind and direction. Run first pushes the records of this installation, then
 * pulls those of the others. The cursors are kept in the local store under a prefix holding the
 * server's store id, so progress with one server does not mix with another's. Run sets m_options,
 * m_prefix and m_step, which push, pull and progress rely on, so these must be called from within
 * it. NewUuid makes the identities by which records are recognised across stores.
 */
#include "history/HistorySync.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <set>

namespace korvel::history {

std::string NewUuid()
{
    // Version 7: the first 48 bits are the Unix time in milliseconds, so
    // that records made one after another sit side by side in the stores'
    // identity indexes; the rest is random, from a generator seeded once a
    // thread from the system's entropy with its whole state, so that
    // installations never share a sequence.
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    const auto ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count());
    // The milliseconds fill the upper 48 bits, the digit 7 takes bits 12 to 15 and random bits the
    // lowest 12, so two identities made within one millisecond have no fixed order.
    std::uint64_t hi = (ms << 16) | (generator() & 0x0FFFull) | 0x7000ull;            // version 7
    std::uint64_t lo = (generator() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull; // RFC 9562 variant
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 32; ++i) {
        const std::uint64_t word = i < 16 ? hi : lo;
        // Digits are taken from the top down: the shift is 60 for i = 0, 0 for i = 15, and 60
        // again for i = 16, now in lo. Hyphens after digits 8, 12, 16 and 20 bring the text to 36
        // characters.
        const int shift = 60 - 4 * (i % 16);
        out += kHex[(word >> shift) & 0xF];
        if (i == 7 || i == 11 || i == 15 || i == 19)
            out += '-';
    }
    return out;
}

namespace {

// These names are part of the stored cursor keys: changing one would lose the saved cursor and
// start that kind again from the beginning.
const char* nameOf(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Visit:
        return "visits";
    case RecordKind::Readout:
        return "readouts";
    default:
        return "operations";
    }
}

// Visits and readouts come before operations because an operation refers to both by uuid when it
// is imported. Run also indexes this array by m_step.
constexpr RecordKind kKinds[] = {RecordKind::Visit, RecordKind::Readout, RecordKind::Operation};

} // namespace

// Called after a batch and its cursor have been stored, so stopping here loses no finished work.
// Without a callback the run simply goes on.
bool HistorySync::progress(SyncResult& result)
{
    if (!OnProgress)
        return true;
    if (OnProgress(SyncProgress{m_step, result.pushed, result.pulled}))
        return true;
    result.cancelled = true;
    result.error = "Synchronizacja została przerwana; następna dokończy ją od tego miejsca.";
    return false;
}

// Sends one kind up to localBound, which is fixed before the first push, so records added during
// the run wait for the next one. With a batch size of 100 and 250 records the batches are 100, 100
// and 50, and a fourth, empty export ends the loop.
bool HistorySync::push(RecordKind kind, const std::string& localBound, SyncResult& result)
{
    const std::string key = m_prefix + "push." + nameOf(kind);
    ExportQuery q;
    q.kind = kind;
    q.after = m_local.SyncState(key);
    q.bound = localBound;
    q.limit = m_options.batchSize;
    q.onlyInstallation = m_local.Installation();
    std::vector<SyncRecord> records;
    for (;;) {
        std::string next = q.after;
        if (!m_local.ExportRecords(q, records, next)) {
            result.error = m_local.LastError();
            return false;
        }
        if (records.empty())
            return true;
        // The server first: should the cursor's commit be lost, the batch is
        // sent again and the server keeps what it already has.
        if (!m_server.ImportRecords(records, {})) {
            result.error = m_server.LastError();
            return false;
        }
        if (!m_local.ImportRecords({}, {{key, next}})) {
            result.error = m_local.LastError();
            return false;
        }
        result.pushed += records.size();
        q.after = next;
        if (!progress(result))
            return false;
    }
}

// With an empty cursorKey the pass starts where base says and saves no progress; otherwise it
// resumes from the stored cursor.
bool HistorySync::pull(RecordKind kind, const ExportQuery& base, const std::string& cursorKey,
                       SyncResult& result)
{
    ExportQuery q = base;
    q.kind = kind;
    q.limit = m_options.batchSize;
    if (!cursorKey.empty())
        q.after = m_local.SyncState(cursorKey);
    std::vector<SyncRecord> records;
    for (;;) {
        std::string next = q.after;
        if (!m_server.ExportRecords(q, records, next)) {
            result.error = m_server.LastError();
            return false;
        }
        if (records.empty())
            return true;
        // Unlike push, the records and the cursor both go to the local store, so one import saves
        // them together.
        std::vector<std::pair<std::string, std::string>> state;
        if (!cursorKey.empty())
            state.emplace_back(cursorKey, next);
        if (!m_local.ImportRecords(records, state)) {
            result.error = m_local.LastError();
            return false;
        }
        result.pulled += records.size();
        q.after = next;
        if (!progress(result))
            return false;
    }
}

SyncResult HistorySync::Run(const SyncOptions& options)
{
    m_options = options;
    // A batch size of 0 would make an export come back empty, which push and pull take for the
    // end.
    m_options.batchSize = std::max<std::size_t>(1, options.batchSize);
    SyncResult result;
    if (!m_local.IsOpen() || !m_server.IsOpen()) {
        result.error = !m_local.IsOpen() ? m_local.LastError() : m_server.LastError();
        if (result.error.empty())
            result.error = "Historia serwisowa nie jest otwarta.";
        return result;
    }
    const std::string serverId = m_server.StoreId();
    const std::string mine = m_local.Installation();
    m_prefix = "sync." + serverId + ".";
    // The server the synchronisation marks of the local records refer to.
    if (!m_local.ImportRecords({}, {{"sync.server", serverId}})) {
        result.error = m_local.LastError();
        return result;
    }

    // Push.
    const std::string localBound = m_local.ExportBound();
    for (m_step = 0; m_step < 3; ++m_step)
        if (!push(kKinds[m_step], localBound, result))
            return result;

    // Pull. The devices in scope that have not been pulled before get the
    // server's older records first (below the cursors already reached).
    const std::string serverBound = m_server.ExportBound();
    // An empty bound is taken as a failed read, so the main pass does not start without an upper
    // limit.
    if (serverBound.empty()) {
        result.error = m_server.LastError();
        return result;
    }
    const std::string devicePrefix = m_prefix + "device.";
    std::set<std::string> pulled;
    // Cutting off the prefix leaves the device number, to be compared with the scope below.
    for (const std::string& key : m_local.SyncStateKeys(devicePrefix))
        pulled.insert(key.substr(devicePrefix.size()));
    const std::vector<std::string> scope =
        options.allDevices ? m_server.DeviceNumbers() : m_local.DeviceNumbers();
    std::vector<std::string> fresh;
    for (const std::string& number : scope)
        if (!pulled.count(number))
            fresh.push_back(number);
    // The catch-up passes report themselves as the first pull step.
    m_step = 3;
    if (!fresh.empty()) {
        for (RecordKind kind : kKinds) {
            const std::string reached = m_local.SyncState(m_prefix + "pull." + nameOf(kind));
            if (reached.empty())
                continue; // nothing pulled yet: the main pass below takes it all
            ExportQuery catchUp;
            catchUp.bound = reached;
            catchUp.exceptInstallation = mine;
            catchUp.allDevices = false;
            catchUp.devices = fresh;
            if (!pull(kind, catchUp, {}, result))
                return result;
        }
        // The marks are written only after the catch-up passes have succeeded. An interrupted
        // catch-up saved no cursor, so the next run repeats it from the start, and records already
        // held are skipped by uuid.
        std::vector<std::pair<std::string, std::string>> marks;
        marks.reserve(fresh.size());
        for (const std::string& number : fresh)
            marks.emplace_back(devicePrefix + number, "1");
        if (!m_local.ImportRecords({}, marks)) {
            result.error = m_local.LastError();
            return result;
        }
    }
    for (m_step = 3; m_step < kSyncSteps; ++m_step) {
        // Steps 3, 4 and 5 map to the three kinds, so kSyncSteps must not exceed 6.
        const RecordKind kind = kKinds[m_step - 3];
        ExportQuery q;
        q.bound = serverBound;
        q.exceptInstallation = mine;
        q.allDevices = options.allDevices;
        if (!options.allDevices)
            q.devices = scope;
        if (!pull(kind, q, m_prefix + "pull." + nameOf(kind), result))
            return result;
    }
    // Set only here, after the last pass; the early returns leave ok as SyncResult initialises it.
    result.ok = true;
    return result;
}

} // namespace korvel::history
