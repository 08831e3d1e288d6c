// Synchronises a history database with a server in small batches, printing
// the records transferred after each batch: the kill test stops it with
// SIGKILL in the middle. Usage: history_sync_runner DATABASE CONNINFO BATCH
#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/HistoryStore.h"
#include "history/HistorySync.h"
#include "history/PgHistoryStore.h"

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    korvel::history::HistoryStore local;
    if (!local.Open(argv[1]))
        return 1;
    korvel::history::PgHistoryStore server;
    if (!server.Open(argv[2], local.Installation())) {
        std::fprintf(stderr, "%s\n", server.LastError().c_str());
        return 1;
    }
    korvel::history::HistorySync sync(local, server);
    sync.OnProgress = [](const korvel::history::SyncProgress& p) {
        std::printf("%zu\n", p.pushed + p.pulled);
        std::fflush(stdout);
        return true;
    };
    korvel::history::SyncOptions options;
    options.batchSize = static_cast<std::size_t>(std::atoi(argv[3]));
    const korvel::history::SyncResult r = sync.Run(options);
    if (!r.ok)
        std::fprintf(stderr, "%s\n", r.error.c_str());
    return r.ok ? 0 : 1;
}
