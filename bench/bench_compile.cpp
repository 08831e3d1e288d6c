// Compile throughput of the sequence compiler on generated sources of 1 to
// 10 MB, one core. The source mixes what technicians write: free text,
// frames with escapes and checksummed regions, Mazovia literals, date
// keywords, line comments and comment blocks. Bytes per second are source
// bytes (UTF-8, one line end per line); the complexity fit shows whether the
// time grows linearly with the size.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "sequences/Seqcompileclass.h"

namespace {

struct Source {
    std::vector<std::string> lines;
    std::size_t bytes = 0;
};

const Source& sourceOf(std::size_t target)
{
    static std::map<std::size_t, Source> cache;
    Source& s = cache[target];
    if (!s.lines.empty())
        return s;
    static const char* const block[] = {
        "Paragon testowy dla kasy nr 1, drukowany codziennie rano.",
        "seq =",
        "  \\E P \\<check_start> 0;1$h 'Sklep Żółć i Łódź' \\<cr> 'ul. Gęślą 12' \\<check_insert> \\E \\\\",
        "  \\E P \\<check_start> 1;\\<Y>;\\<M>;\\<D>;\\<H>;\\<Min>$c \\<check_insert> \\E\\\\ \\; zegar",
        "  \\<comment> stara wersja: \\E P 2#r 00 \\E \\\\ \\<end_comment>",
        "  \\x1BP\\<check_start>0#s\\<check_insert>\\x1b\\x5C "
        "\\<27>P1;0$d\\<check_start>'Chleb'\\<check_insert>\\<ESC>\\\\",
        "\\<end>",
        "Koniec bloku; tekst poza sekwencją jest pomijany w całości.",
    };
    while (s.bytes < target) {
        for (const char* line : block) {
            s.lines.emplace_back(line);
            s.bytes += s.lines.back().size() + 1;
        }
    }
    return s;
}

void BM_Compile(benchmark::State& state)
{
    const Source& source = sourceOf(static_cast<std::size_t>(state.range(0)) << 20);
    SeqCompileClass compiler;
    bool ok = true;
    for (auto _ : state) {
        ok = compiler.Compile(source.lines, nullptr) && ok;
        benchmark::DoNotOptimize(compiler.Output.Data());
    }
    if (!ok)
        state.SkipWithError("the generated source did not compile");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(source.bytes));
    state.SetComplexityN(static_cast<std::int64_t>(source.bytes));
    state.counters["output_MB"] = static_cast<double>(compiler.Output.Length()) / (1 << 20);
}

BENCHMARK(BM_Compile)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
