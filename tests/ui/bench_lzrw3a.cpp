// Speed of the decoder against memcpy of the same output, and of the compressor; and the
// decoder's fast path against the checked decoder, both built at -O2 and at -O3.
#include "tests/ui/bench_lzrw3a_levels.h"
#include "tests/ui/vectors.h"
#include "tools/lzrw3a_compress.h"
#include "ui/lzrw3a.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// Working table shared by the decoders and the compressor here, so these benchmarks must not run
// on several threads.
uint32_t g_table[kLzrw3aSlots];

struct Pair {
    std::vector<uint8_t> raw, packed;
};

// Reads a vector's two files on first use and keeps them, outside the timed loops. The reference
// holds only until a call adds another vector, since growth moves the elements; each benchmark
// calls this once and uses the result only while it runs.
const Pair& vector_pair(const char* name) {
    static std::vector<std::pair<std::string, Pair>> cache;
    for (auto& c : cache)
        if (c.first == name) return c.second;
    Pair p{read_whole_file(lzrw3a_vector_dir() + "/" + name + ".raw"),
           read_whole_file(lzrw3a_vector_dir() + "/" + name + ".lzrw3a")};
    cache.emplace_back(name, p);
    return cache.back().second;
}

void decode(benchmark::State& state, const char* name) {
    const Pair& p = vector_pair(name);
    std::vector<uint8_t> out(p.raw.size());
    for (auto _ : state) {
        uint32_t n = 0;
        int r = lzrw3a_decompress(g_table, p.packed.data(), uint32_t(p.packed.size()), out.data(),
                                  uint32_t(out.size()), &n);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts unpacked bytes, as copy() and compress() do, so the three rates can be compared
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.raw.size()));
}

// Seconds one decoding takes, checked to give the vector's bytes.
double time_once(Lzrw3aDecode decoder, const Pair& p, std::vector<uint8_t>& out, bool& wrong) {
    auto start = std::chrono::steady_clock::now();
    uint32_t n = 0;
    int r = decoder(g_table, p.packed.data(), uint32_t(p.packed.size()), out.data(),
                    uint32_t(out.size()), &n);
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler finish the writes to the output before the clock is read again.
    benchmark::ClobberMemory();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The comparison comes after the clock has stopped and costs the result nothing. wrong is set
    // but not cleared, so one bad decoding marks the whole run.
    if (r != kLzrw3aOk || n != p.raw.size() || out != p.raw) wrong = true;
    return seconds;
}

// The fast path against the checked decoder at one level, the two taking turns on the same
// vector so that a machine busy with other work slows both alike. Counters: the fastest
// decoding of each (checked_us, fast_us) and speedup, their ratio.
void speedup(benchmark::State& state, const char* name, Lzrw3aLevel (*level)()) {
    const Pair& p = vector_pair(name);
    Lzrw3aLevel l = level();
    std::vector<uint8_t> out(p.raw.size());
    // Starting values far above a real time in seconds, so the first round replaces them.
    double best_checked = 1e9, best_fast = 1e9;
    bool wrong = false;
    for (auto _ : state) {
        // Other work on the machine can only lengthen a decoding, so the shortest is the nearest
        // to its true cost. The benchmark's own time covers both decodings and the comparisons;
        // the counters are the figures to read.
        best_checked = std::min(best_checked, time_once(l.checked, p, out, wrong));
        best_fast = std::min(best_fast, time_once(l.fast, p, out, wrong));
    }
    if (wrong) state.SkipWithError("a decoder gave other bytes than the vector's");
    state.counters["checked_us"] = best_checked * 1e6;
    state.counters["fast_us"] = best_fast * 1e6;
    // Above 1 the fast path wins: 300 us checked against 200 us fast gives 1.5.
    state.counters["speedup"] = best_checked / best_fast;
}

// The yardstick for decode(): the same output bytes, merely copied.
void copy(benchmark::State& state, const char* name) {
    const Pair& p = vector_pair(name);
    std::vector<uint8_t> out(p.raw.size());
    for (auto _ : state) {
        std::memcpy(out.data(), p.raw.data(), p.raw.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.raw.size()));
}

void compress(benchmark::State& state, const char* name) {
    const Pair& p = vector_pair(name);
    // Sized for the worst case, as input such as random bytes may not shrink.
    std::vector<uint8_t> out(lzrw3a_bound(uint32_t(p.raw.size())));
    for (auto _ : state) {
        uint32_t n = 0;
        int r = lzrw3a_compress(g_table, p.raw.data(), uint32_t(p.raw.size()), out.data(),
                                uint32_t(out.size()), &n);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.raw.size()));
}

// The name serves both as the benchmark's label and, as a string, as the stem of the vector's
// files. VECTOR_BENCH(run5000) registers decode, copy and compress, each with "run5000".
#define VECTOR_BENCH(name)                                                                         \
    BENCHMARK_CAPTURE(decode, name, #name);                                                        \
    BENCHMARK_CAPTURE(copy, name, #name);                                                          \
    BENCHMARK_CAPTURE(compress, name, #name);

// Here the library chooses the number of iterations. The speedup runs below fix it at 200, so both
// levels get the same number of tries at their fastest time.
VECTOR_BENCH(img640x480)
VECTOR_BENCH(text100k)
VECTOR_BENCH(run5000)
VECTOR_BENCH(random100k)

#define SPEEDUP_BENCH(name)                                                                        \
    BENCHMARK_CAPTURE(speedup, name##_O2, #name, lzrw3a_level_o2)->Iterations(200);                \
    BENCHMARK_CAPTURE(speedup, name##_O3, #name, lzrw3a_level_o3)->Iterations(200);

SPEEDUP_BENCH(img640x480)
SPEEDUP_BENCH(text100k)
SPEEDUP_BENCH(img64x48)
SPEEDUP_BENCH(run5000)

} // namespace
