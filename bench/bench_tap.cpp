// What korvel-cli tap adds to a line.
//
// Latency: one byte written at one end and read at the other, through a
// pseudo-terminal pair alone (direct) and through the tap between two pairs,
// in each direction; the samples' median and 99th percentile in
// microseconds, and what the tap adds (tap minus direct).
//
// File send: bench/bare_sender sends a receipt sequence file with the ENQ
// handshake to korvel-sim at 9600 baud, directly and through the tap; the
// median time of a few runs each and their ratio (the tap should stay
// within 2 % of the direct send).
//
//   bench_tap [--benchmark_...]

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Frames.h"
#include "Processes.h"
#include "Pty.h"

namespace {

std::int64_t nowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

int openRaw(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// One byte from `from` to `to`: nanoseconds from the write to the read.
std::int64_t oneByte(int from, int to)
{
    const char b = 'x';
    const std::int64_t start = nowNs();
    if (::write(from, &b, 1) != 1)
        return -1;
    pollfd p{to, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0)
        return -1;
    char got = 0;
    if (::read(to, &got, 1) != 1)
        return -1;
    return nowNs() - start;
}

double percentile(std::vector<std::int64_t> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    return static_cast<double>(v[at]) / 1000.0;
}

// The tap as a child: its device from its first line of output.
struct RunningTap {
    explicit RunningTap(const std::string& printer, const std::string& folder)
        : process({korvel::test::cliProgram(), "tap", "--printer", printer, "--folder", folder})
    {
        if (process.waitForLines(2, 10000)) {
            std::istringstream in(process.outSoFar());
            std::getline(in, device);
        }
    }
    korvel::test::ChildProcess process;
    std::string device;
};

// direction 0: program to printer; 1: printer to program. viaTap 0/1.
void BM_TapLatency(benchmark::State& state)
{
    const bool toPrinter = state.range(0) == 0;
    const bool viaTap = state.range(1) == 1;
    korvel::test::Pty printer;
    korvel::test::TempDir dir;
    std::unique_ptr<RunningTap> tap;
    int program = -1;
    if (viaTap) {
        printer.releaseSlave();
        tap = std::make_unique<RunningTap>(printer.slavePath(), dir.path.string());
        program = openRaw(tap->device);
    } else {
        program = openRaw(printer.slavePath());
    }
    if (program < 0) {
        state.SkipWithError("no line");
        return;
    }
    // Let the tap settle: its speed check and first wake.
    for (int i = 0; i < 20; ++i)
        toPrinter ? oneByte(program, printer.masterFd()) : oneByte(printer.masterFd(), program);
    std::vector<std::int64_t> samples;
    for (auto _ : state) {
        const std::int64_t ns =
            toPrinter ? oneByte(program, printer.masterFd()) : oneByte(printer.masterFd(), program);
        if (ns < 0) {
            state.SkipWithError("byte lost");
            break;
        }
        samples.push_back(ns);
        state.SetIterationTime(static_cast<double>(ns) / 1e9);
    }
    ::close(program);
    state.counters["median_us"] = percentile(samples, 0.5);
    state.counters["p99_us"] = percentile(samples, 0.99);
}
BENCHMARK(BM_TapLatency)
    ->ArgNames({"to_printer0_from1", "tap"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A receipt of `lines` sale lines as a sequence file.
std::string receiptFile(int lines)
{
    std::string bytes = korvel::test::CheckedFrame("0$h");
    for (int i = 0; i < lines; ++i)
        bytes += korvel::test::CheckedFrame("1$lTowar testowy 1gr\r1\rA/0.01/0.01/");
    char end[96];
    std::snprintf(end, sizeof end, "1;0;3;0$e666\rStopka 1\rStopka 2\rStopka 3\r%.2f/%.2f/", lines * 0.01,
                  lines * 0.01);
    return bytes + korvel::test::CheckedFrame(end);
}

// Microseconds bare_sender reported, -1 when it failed.
double sendOnce(const std::string& device, const std::string& file)
{
    const std::string sender = std::string(KORVEL_BINARY_DIR) + "/bench/bare_sender";
    const korvel::test::ProcessResult r =
        korvel::test::runProcess({sender, device, "9600", file, "50"}, 60000);
    if (r.status != 0)
        return -1;
    return std::atof(r.out.c_str());
}

void BM_FileSend9600(benchmark::State& state)
{
    const bool viaTap = state.range(0) == 1;
    korvel::test::TempDir dir;
    const std::string file = (dir.path / "receipt.bin").string();
    std::ofstream(file, std::ios::binary) << receiptFile(static_cast<int>(state.range(1)));
    std::vector<std::int64_t> runs;
    for (auto _ : state) {
        // A fresh printer for every run, so that each receipt starts alike.
        korvel::test::SimProcess sim({});
        if (!sim.running()) {
            state.SkipWithError("no korvel-sim");
            return;
        }
        std::unique_ptr<RunningTap> tap;
        if (viaTap)
            tap = std::make_unique<RunningTap>(sim.device(), dir.path.string());
        const double us = sendOnce(viaTap ? tap->device : sim.device(), file);
        if (us < 0) {
            state.SkipWithError("send failed");
            return;
        }
        runs.push_back(static_cast<std::int64_t>(us * 1000));
        state.SetIterationTime(us / 1e6);
    }
    state.counters["median_s"] = percentile(runs, 0.5) / 1e6;
}
BENCHMARK(BM_FileSend9600)
    ->ArgNames({"tap", "lines"})
    ->Args({0, 40})
    ->Args({1, 40})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
