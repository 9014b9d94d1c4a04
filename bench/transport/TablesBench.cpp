// Keyed lists and the block pool against the standard containers and malloc/free, same run.
#include "transport/Un_BlockMemoryMng.h"
#include "transport/Un_Hash.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace ovx;

namespace {

// Times lookups and block allocation in pairs, with each project type measured against its
// standard counterpart under the same load. The fixed seed gives both sides of a pair identical
// keys, so their timings compare directly. Tables are filled before the timed loop, which then
// looks up only keys that were added.
std::vector<uint32_t> Keys(size_t n) {
    std::mt19937 rng(1);
    std::vector<uint32_t> k(n);
    for (auto& x : k)
        x = rng();
    return k;
}

void IntHashLookup(benchmark::State& st) {
    auto keys = Keys(size_t(st.range(0)));
    TIntHashList list(256);
    for (auto k : keys)
        list.Add(k, &list);
    // Walks the keys in insertion order and wraps at the end; the modulo needs at least one key,
    // so a registered size must not be 0.
    size_t i = 0;
    for (auto _ : st)
        benchmark::DoNotOptimize(list.ValueOf(keys[i++ % keys.size()]));
}

void UnorderedIntLookup(benchmark::State& st) {
    auto keys = Keys(size_t(st.range(0)));
    std::unordered_map<uint32_t, void*> map;
    for (auto k : keys)
        map[k] = &map;
    size_t i = 0;
    for (auto _ : st)
        benchmark::DoNotOptimize(map.find(keys[i++ % keys.size()]));
}

std::vector<std::string> TextKeys(size_t n) {
    std::vector<std::string> out;
    // Key 1200007 becomes "1200007_7": the remainder is not zero-padded, so text lengths vary.
    for (uint32_t k : Keys(n))
        out.push_back(std::to_string(k) + "_" + std::to_string(k % 100000));
    return out;
}

void StringHashLookup(benchmark::State& st) {
    auto keys = TextKeys(size_t(st.range(0)));
    TStringHashList list(1000);
    for (auto& k : keys)
        list.Add(k, &list);
    size_t i = 0;
    for (auto _ : st)
        benchmark::DoNotOptimize(list.ValueOf(keys[i++ % keys.size()]));
}

void UnorderedStringLookup(benchmark::State& st) {
    auto keys = TextKeys(size_t(st.range(0)));
    std::unordered_map<std::string, void*> map;
    for (auto& k : keys)
        map[k] = &map;
    size_t i = 0;
    for (auto _ : st)
        benchmark::DoNotOptimize(map.find(keys[i++ % keys.size()]));
}

void BlockPoolGetRelease(benchmark::State& st) {
    TBlockMemoryMng pool(545, 1000);
    // One block is out at a time, so each pass times a single get and release pair.
    for (auto _ : st) {
        void* p = pool.GetMemBlock(545);
        benchmark::DoNotOptimize(p);
        pool.DecRef(p);
    }
}

void MallocCallocFree(benchmark::State& st) {
    for (auto _ : st) {
        void* p = std::calloc(1, 545); // the pool hands out zeroed blocks
        // Keeps the compiler from removing the unused allocation together with its free.
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

} // namespace

// Sizes lie below, at and above the 256 given to the list's constructor.
BENCHMARK(IntHashLookup)->Arg(64)->Arg(256)->Arg(4096);
BENCHMARK(UnorderedIntLookup)->Arg(64)->Arg(256)->Arg(4096);
BENCHMARK(StringHashLookup)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(UnorderedStringLookup)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BlockPoolGetRelease);
BENCHMARK(MallocCallocFree);
BENCHMARK_MAIN();
