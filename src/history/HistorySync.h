#pragma once
// Synchronisation of a local history with the team's server, over the
// HistoryStorage interface.
//
// Push: the local installation's own records the server has not taken yet,
// visits first, then readouts, then operations, each kind in the local
// store's order up to a bound taken at the start (so an operation never
// arrives before its visit). Pull: the other installations' records of the
// devices in scope (the devices this store knows, or every device), in the
// server's order up to the server's bound, in the same order of kinds.
//
// Every batch is one transaction on each side. A pushed batch is committed on
// the server, then its cursor locally; a pulled batch and its cursor are
// committed together locally. Inserts skip records a store already has (by
// identity), so a batch repeated after a kill changes nothing: a sync killed
// at any moment leaves both stores consistent, and the next one completes it.
// A second sync transfers nothing.

#include <cstddef>
#include <functional>
#include <string>

#include "history/HistoryStorage.h"

namespace korvel::history {

struct SyncOptions {
    bool allDevices = false; // pull every device of the server
    std::size_t batchSize = 5000;
};

struct SyncProgress {
    int step = 0; // 0..kSyncSteps-1: push visits, readouts, operations; pull the same
    std::size_t pushed = 0;
    std::size_t pulled = 0;
};

constexpr int kSyncSteps = 6;

struct SyncResult {
    bool ok = false;
    bool cancelled = false;
    std::size_t pushed = 0;
    std::size_t pulled = 0;
    std::string error; // Polish
};

class HistorySync {
public:
    HistorySync(HistoryStorage& local, HistoryStorage& server) : m_local(local), m_server(server) {}

    // Called after every batch; returning false stops the sync there (what
    // was committed stays, the next sync goes on from it).
    std::function<bool(const SyncProgress&)> OnProgress;

    SyncResult Run(const SyncOptions& options = {});

private:
    bool push(RecordKind kind, const std::string& localBound, SyncResult& result);
    bool pull(RecordKind kind, const ExportQuery& base, const std::string& cursorKey, SyncResult& result);
    bool progress(SyncResult& result);

    HistoryStorage& m_local;
    HistoryStorage& m_server;
    SyncOptions m_options;
    std::string m_prefix; // state keys of this server
    int m_step = 0;
};

} // namespace korvel::history
