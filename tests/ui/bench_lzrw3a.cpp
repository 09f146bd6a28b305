// Speed of the decoder against memcpy of the same output, and of the compressor.
#include "tests/ui/vectors.h"
#include "tools/lzrw3a_compress.h"
#include "ui/lzrw3a.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

uint32_t g_table[kLzrw3aSlots];

struct Pair {
    std::vector<uint8_t> raw, packed;
};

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
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.raw.size()));
}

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

#define VECTOR_BENCH(name)                                                                         \
    BENCHMARK_CAPTURE(decode, name, #name);                                                        \
    BENCHMARK_CAPTURE(copy, name, #name);                                                          \
    BENCHMARK_CAPTURE(compress, name, #name);

VECTOR_BENCH(img640x480)
VECTOR_BENCH(text100k)
VECTOR_BENCH(run5000)
VECTOR_BENCH(random100k)

} // namespace
