// Records service operations into a history database for ever, printing the
// number of operations committed after each one: the crash test kills it
// with SIGKILL at random moments. Usage: history_crash_writer DATABASE
#include <cstdio>
#include <string>

#include "history/HistoryStore.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    korvel::history::HistoryStore store;
    if (!store.Open(argv[1]))
        return 1;
    korvel::history::Readout r;
    r.time = "2026-12-18 10:00:00";
    r.port = "com3";
    r.speed = 9600;
    r.type = "KORVEL STRADA";
    r.mode = "Tryb szkoleniowy.";
    r.uniqueNumber = "KRV00012345";
    // The readout names the device of every operation: a writer that lost
    // the lock to the others for longer than the busy time-out tries again.
    std::int64_t before = 0;
    while (before == 0)
        before = store.RecordReadout(r);
    std::string exchange;
    for (int committed = 0;;) {
        // Lines that are new each time, so every operation writes to both tables.
        exchange = "<com3><,> Zapytanie: [x1B]P0$f" +
                   std::string(static_cast<std::size_t>(committed % 200), 'x') + std::to_string(committed) +
                   "[x1B]\\\n<com3><,> Odpowiedź: [x1B]P1#E0[x1B]\\\n";
        if (store.RecordOperation({"header", r.time, "com3", 9600, "ok", "", before, 0, exchange, ""}) > 0) {
            std::printf("%d\n", ++committed);
            std::fflush(stdout);
        }
    }
}
