// Exchange latency on a pseudo-terminal pair whose far side answers at once:
// the time from the answer reaching the line (one write of the whole answer)
// to the query
// returning its result. Reported per case as the median (and 90th
// percentile) over all iterations, in microseconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Pty.h"
#include "link/Drukarka.h"
#include "link/Fastcom.h"
#include "ports/ComMap.h"

namespace {

std::int64_t nowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// The far side: when the bytes received end with the trigger, writes the
// answer and notes when the write returned (the answer is on the line).
class Responder {
public:
    Responder(int masterFd, std::string trigger, std::string answer)
        : m_fd(masterFd), m_trigger(std::move(trigger)), m_answer(std::move(answer)),
          m_thread([this] { run(); })
    {
    }
    ~Responder()
    {
        m_stop = true;
        m_thread.join();
    }
    std::int64_t answeredAt() const { return m_answeredAt.load(); }
    void clear() { m_answeredAt = 0; }

private:
    void run()
    {
        std::string got;
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buf[512];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                continue;
            got.append(buf, static_cast<std::size_t>(n));
            if (got.size() >= m_trigger.size() &&
                got.compare(got.size() - m_trigger.size(), m_trigger.size(), m_trigger) == 0) {
                got.clear();
                // Stamped just before the write: the reader may take the bytes
                // before this thread runs again. The write's own cost (a few
                // microseconds) is counted in, never left out.
                m_answeredAt = nowNs();
                if (::write(m_fd, m_answer.data(), m_answer.size()) != static_cast<ssize_t>(m_answer.size()))
                    m_answeredAt = -1;
            }
        }
    }

    int m_fd;
    std::string m_trigger;
    std::string m_answer;
    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_answeredAt{0};
    std::thread m_thread;
};

void report(benchmark::State& state, std::vector<double>& us)
{
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p90_us"] = us[us.size() * 9 / 10];
    state.counters["max_us"] = us.back();
}

// Runs `query` per iteration; the iteration's time is the latency.
template <typename Query> void measure(benchmark::State& state, Responder& responder, Query query)
{
    std::vector<double> us;
    for (auto _ : state) {
        responder.clear();
        const bool ok = query();
        const std::int64_t end = nowNs();
        const std::int64_t answered = responder.answeredAt();
        if (!ok || answered <= 0) {
            state.SkipWithError("no answer");
            break;
        }
        const double latency = static_cast<double>(end - answered) / 1e3;
        us.push_back(latency);
        state.SetIterationTime(latency / 1e6);
    }
    report(state, us);
}

const std::string kEnd = "\x1b\\";
const std::string kClockAnswer = "\x1bP1#C26;12;18;14;30;05/" + kEnd;

void BM_FastComReadTerminator(benchmark::State& state)
{
    korvel::test::Pty pty;
    if (!pty.ok()) {
        state.SkipWithError(pty.error().c_str());
        return;
    }
    Responder responder(pty.masterFd(), kEnd, kClockAnswer);
    FastCom com;
    com.SetBaudRate(9600);
    if (!com.OpenByName(pty.slavePath().c_str())) {
        state.SkipWithError("open failed");
        return;
    }
    const iBuffer question("\x1bP0#c\x1b\\");
    iBuffer answer;
    measure(state, responder, [&] {
        return com.Write(question) && com.Read(answer, 500, kEnd.c_str()) &&
               answer.Length() == int(kClockAnswer.size());
    });
    com.Close();
}

struct PrinterOnPty {
    korvel::test::Pty pty;
    DrukarkaClass printer;
    bool open()
    {
        if (!pty.ok())
            return false;
        korvel::InstallComMapResolver();
        const int n = korvel::ComMap::registerTransient(pty.slavePath());
        const std::string name = "COM" + std::to_string(n);
        printer.SetPort(name.c_str(), 9600);
        return printer.OpenPort();
    }
};

void BM_DrukarkaReadClock(benchmark::State& state)
{
    PrinterOnPty p;
    if (!p.open()) {
        state.SkipWithError("open failed");
        return;
    }
    Responder responder(p.pty.masterFd(), kEnd, kClockAnswer);
    measure(state, responder, [&] { return std::string(p.printer.ReadClock()) == "2026-12-18 14:30"; });
}

void BM_DrukarkaQueryENQ(benchmark::State& state)
{
    PrinterOnPty p;
    if (!p.open()) {
        state.SkipWithError("open failed");
        return;
    }
    Responder responder(p.pty.masterFd(), "\x05", "\x61");
    measure(state, responder, [&] { return p.printer.QueryENQ() == 0x61; });
}

} // namespace

BENCHMARK(BM_FastComReadTerminator)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrukarkaReadClock)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrukarkaQueryENQ)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
