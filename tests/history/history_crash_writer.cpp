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
    // Beside writers that never pause, a record may wait out the busy
    // timeout and be refused: the readout is tried until it is kept, since
    // every operation names the device it read.
    std::int64_t before = 0;
    while ((before = store.RecordReadout(r)) == 0) {
    }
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
