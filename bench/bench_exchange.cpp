// The tool's side of the performance run (bench/run_perf.py drives it against
// korvel-sim on a pseudo-terminal):
//
//   bench_exchange p1 DEVICE BAUD ROUNDS TURNAROUND_US
//     ReadClock, Identify, ReadStatus, QueryENQ and QueryDLE in turn, ROUNDS
//     times each. The overhead of a call is its duration less the modelled
//     line time of its exchange (request bytes, the printer's turnaround,
//     answer bytes, 10 bits a byte): the time from the answer being complete
//     on the line to the call returning, with the virtual printer's own
//     wake-ups counted against the tool. Prints "kind median_us p99_us" lines.
//
//   bench_exchange p2 DEVICE BAUD FILE
//     SendSequence (limit 1) of the file's bytes on an open port; prints the
//     microseconds it took. Exit status 1 when the printer refused a piece.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "link/Drukarka.h"
#include "ports/ComMap.h"

namespace {

std::int64_t nowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

bool openPrinter(DrukarkaClass& printer, const char* device, int baud)
{
    const int n = korvel::ComMap::registerTransient(device);
    const std::string name = "COM" + std::to_string(n);
    printer.SetPort(name.c_str(), baud);
    return printer.OpenPort();
}

struct Kind {
    const char* name;
    // Performs the exchange; returns the request and answer byte counts
    // (answer 0: no answer).
    std::function<std::pair<int, int>()> run;
    std::vector<double> overheadUs;
    int failures = 0;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

int runP1(const char* device, int baud, int rounds, int turnaroundUs)
{
    DrukarkaClass printer;
    if (!openPrinter(printer, device, baud)) {
        std::fprintf(stderr, "bench_exchange: cannot open %s\n", device);
        return 1;
    }
    // Request frames without checksum: ESC P, payload, ESC \.
    const auto frame = [](const char* payload) {
        return 4 + static_cast<int>(std::char_traits<char>::length(payload));
    };
    std::vector<Kind> kinds;
    kinds.push_back({"ReadClock",
                     [&] {
                         printer.ReadClock();
                         return std::make_pair(frame("0#c"), printer.LastAnswer().Length());
                     },
                     {},
                     0});
    kinds.push_back({"Identify",
                     [&] {
                         printer.Identify(0);
                         return std::make_pair(frame("#v"), printer.LastAnswer().Length());
                     },
                     {},
                     0});
    kinds.push_back({"ReadStatus",
                     [&] {
                         printer.ReadStatus(0, -1);
                         return std::make_pair(frame("0#s"), printer.LastAnswer().Length());
                     },
                     {},
                     0});
    kinds.push_back({"QueryENQ", [&] { return std::make_pair(1, printer.QueryENQ() == -1 ? 0 : 1); }, {}, 0});
    kinds.push_back({"QueryDLE", [&] { return std::make_pair(1, printer.QueryDLE() == -1 ? 0 : 1); }, {}, 0});

    const double byteNs = 1e10 / baud;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            Kind& kind = kinds[(k + static_cast<std::size_t>(round)) % kinds.size()];
            const std::int64_t start = nowNs();
            const auto [request, answer] = kind.run();
            const std::int64_t took = nowNs() - start;
            if (answer == 0) {
                ++kind.failures;
                continue;
            }
            const double line = (request + answer) * byteNs + turnaroundUs * 1e3;
            kind.overheadUs.push_back((static_cast<double>(took) - line) / 1e3);
        }
    }
    printer.ClosePort();
    for (const Kind& kind : kinds)
        std::printf("%s %.1f %.1f %d\n", kind.name, percentile(kind.overheadUs, 0.5),
                    percentile(kind.overheadUs, 0.99), kind.failures);
    return 0;
}

int runP2(const char* device, int baud, const char* path)
{
    iBuffer bytes;
    if (!bytes.LoadFromFile(path)) {
        std::fprintf(stderr, "bench_exchange: cannot read %s\n", path);
        return 2;
    }
    DrukarkaClass printer;
    if (!openPrinter(printer, device, baud)) {
        std::fprintf(stderr, "bench_exchange: cannot open %s\n", device);
        return 1;
    }
    const std::int64_t start = nowNs();
    const bool ok = printer.SendSequence(bytes, 1);
    const std::int64_t took = nowNs() - start;
    printer.ClosePort();
    std::printf("%lld\n", static_cast<long long>(took / 1000));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    korvel::InstallComMapResolver(); // "COMn" names resolve through the COM map
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "p1" && argc == 6)
        return runP1(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (mode == "p2" && argc == 5)
        return runP2(argv[2], std::atoi(argv[3]), argv[4]);
    std::fprintf(stderr, "usage: bench_exchange p1 DEVICE BAUD ROUNDS TURNAROUND_US\n"
                         "       bench_exchange p2 DEVICE BAUD FILE\n");
    return 2;
}
