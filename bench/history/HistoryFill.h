#pragma once
// The history benchmarks' fill: 10,000 devices with 100 operations each,
// written through the store itself (see fill()).

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "history/HistoryStore.h"

namespace korvel::bench {

constexpr int kDevices = 10000;
constexpr int kOperationsPerDevice = 100;

inline std::string number(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "KRV%08d", i);
    return buf;
}

// What the fill models: every device is serviced in 10 visits (10 runs of
// the tool) of 10 operations. Each visit opens with the readout of the
// start-up connection (a readout record, its 7 questions and answers, the
// answers naming the device and its clock), followed by 9 service operations
// whose before-state is that readout; in the first visit the fiscalization
// takes the place of one of them, with the readout that ends it as its
// after-state. So a device has 11 readouts and 100 operations, each with the
// exchange the tool records for it, written through the store itself.
constexpr int kVisitsPerDevice = 10;

inline std::string readoutExchange(const std::string& n, int visit, bool fiscal)
{
    const std::string status = std::string("<com3><,> Odpowiedź: [x1B]P1#X0;") + (fiscal ? "1" : "0") +
                               ";0;0;1;0;9;5;17;23.00/8.00/5.00/0.00/0.00/1;0.00/0.00/0.00/0.00/0.00/0.00/"
                               "0.00/" +
                               n + "[x1B]\\\n";
    char clock[128];
    std::snprintf(clock, sizeof clock, "<com3><,> Odpowiedź: [x1B]P1#C%d;%d;%d;9;%02d;00[x1B]\\\n",
                  16 + visit, 1 + visit, 2 + visit, visit);
    std::string x = "<com3><,> Zapytanie: [x1B]P#v[x1B]\\\n<com3><,> Odpowiedź: [x1B]P1#RKORVEL STRADA/3.10"
                    "[x1B]\\\n<com3><,> Zapytanie: [x1B]P#v[x1B]\\\n<com3><,> Odpowiedź: [x1B]P1#RKORVEL "
                    "STRADA/3.10[x1B]\\\n";
    for (const char* q : {"0#s", "23#s", "23#s", "0#s"})
        x += std::string("<com3><,> Zapytanie: [x1B]P") + q + "[x1B]\\\n" + status;
    return x + "<com3><,> Zapytanie: [x1B]P0#c[x1B]\\\n" + clock;
}

// The 9 service operations of a visit: kind and the exchange recorded for it.
inline std::vector<std::pair<std::string, std::string>> serviceOperations(int visit)
{
    char day[128], clock[128], period[128];
    std::snprintf(day, sizeof day, "<com3><,> Zapytanie: [x1B]P1;%02d;%02d;%02d#rAA[x1B]\\\n", 16 + visit,
                  1 + visit, 2 + visit);
    std::snprintf(clock, sizeof clock, "<com3><,> Zapytanie: [x1B]P%d;%d;%d;9;%d;0$c8A[x1B]\\\n", 16 + visit,
                  1 + visit, 2 + visit, visit);
    std::snprintf(period, sizeof period,
                  "<com3><,> Zapytanie: [x1B]P%02d;%02d;01;%02d;%02d;28;0#o5E[x1B]\\\n", 16 + visit,
                  1 + visit, 16 + visit, 1 + visit);
    return {
        {"daily-report", day},
        {"header", "<com3><,> Zapytanie: [x1B]P0$f             FIRMA TESTOWA[x0D]ul. D[x92]uga 5[x0D][xFF]CB"
                   "[x1B]\\\n"},
        {"clock", clock},
        {"vat",
         "<com3><,> Zapytanie: [x1B]P7;0;0;0;0;2;1;1$p23.00/8.00/5.00/0.00/0.00/0.00/0.00/98[x1B]\\\n"},
        {"test-receipt",
         "<com3><,> Zapytanie: [x1B]P0$h4F[x1B]\\\n<com3><,> Zapytanie: [x1B]P1$lTowar "
         "testowy 1gr[x0D]1[x0D]A/0.01/0.01/5C[x1B]\\\n<com3><,> Zapytanie: [x1B]P1;0;3;0$e666"
         "[x0D]Stopka 1[x0D]Stopka 2[x0D]Stopka 3[x0D]0.01/0.01/3B[x1B]\\\n"},
        {"periodic-report", period},
        {"file",
         "<com3><,> Zapytanie: [x1B]P0$h4F[x1B]\\\n<com3><,> Zapytanie: [x1B]P1$lBu[x92]ka [xA7]ytnia"
         "[x0D]1[x0D]A/2.50/2.50/17[x1B]\\\n<com3><,> Zapytanie: [x1B]P1;0;0;0$e[x0D]2.50/2.50/44[x1B]\\\n"
         "<com3><,> Odpowiedź: [x1B]P1#E0[x1B]\\\n"},
        {"clock", clock},
        {"daily-report", day},
    };
}

inline korvel::history::Readout readoutOf(const std::string& n, int visit, bool fiscal)
{
    korvel::history::Readout r;
    char time[64];
    std::snprintf(time, sizeof time, "20%02d-%02d-%02d 09:%02d:00", 16 + visit, 1 + visit, 2 + visit, visit);
    r.time = time;
    r.port = "com3";
    r.speed = 9600;
    r.type = "KORVEL STRADA";
    r.firmware = "3.10";
    r.mode = fiscal ? "Tryb fiskalny." : "Tryb szkoleniowy.";
    r.uniqueNumber = n;
    r.clock = r.time.substr(0, 16);
    r.vat = {"23.00", "8.00", "5.00", "0.00", "zw", "nakt", "nakt"};
    return r;
}

// Each visit is a run of the tool over every device, its records in one batch.
inline void fill(const std::string& path)
{
    std::vector<std::int64_t> previous(kDevices + 1, 0);
    for (int v = 0; v < kVisitsPerDevice; ++v) {
        korvel::history::HistoryStore store;
        store.Open(path);
        store.BeginBatch();
        const auto services = serviceOperations(v);
        for (int d = 1; d <= kDevices; ++d) {
            const std::string n = number(d);
            const auto r = readoutOf(n, v, v > 0);
            const std::int64_t read = store.RecordReadout(r);
            store.RecordOperation({"readout", r.time, "com3", 9600, "ok", n,
                                   previous[static_cast<std::size_t>(d)], read, readoutExchange(n, v, v > 0),
                                   ""});
            std::int64_t before = read;
            for (std::size_t o = 0; o < services.size(); ++o) {
                if (v == 0 && o == 0) {
                    std::string steps;
                    for (const auto& [kind, exchange] : services)
                        steps += "-- " + kind + "\n" + exchange + "-- " + kind + ": ok\n";
                    steps += "-- readout\n" + readoutExchange(n, v, true) + "-- readout: ok\n";
                    const std::int64_t after = store.RecordReadout(readoutOf(n, v, true));
                    store.RecordOperation(
                        {"fiscalization", r.time, "com3", 9600, "ok", n, read, after, steps, "generacja 1"});
                    before = after;
                    continue;
                }
                store.RecordOperation({services[o].first, r.time, "com3", 9600, "ok", n, before, 0,
                                       services[o].second, services[o].first == "file" ? "paragon.bin" : ""});
            }
            previous[static_cast<std::size_t>(d)] = before;
        }
        store.EndBatch();
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace korvel::bench
