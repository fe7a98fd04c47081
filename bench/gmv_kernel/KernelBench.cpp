// The kernel's allocator, string and hash table against the C and C++
// libraries on the same workloads, in one run:
//   build/bin/gmv_kernel_bench
#include "Gmv/Kernel/GHash.h"
#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GString.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Sizes like a movie's objects: mostly small, some buffers.
std::vector<size_t> MakeSizes()
{
    std::vector<size_t> sizes;
    unsigned x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        unsigned r = (x >> 16) % 100;
        sizes.push_back(r < 70 ? 8 + (x >> 8) % 120 : r < 95 ? 128 + (x >> 8) % 2000 : 4096 + (x >> 8) % 60000);
    }
    return sizes;
}
const std::vector<size_t> kSizes = MakeSizes();

template <class AllocF, class FreeF>
void AllocWorkload(benchmark::State& state, AllocF alloc, FreeF release)
{
    std::vector<void*> live(kSizes.size(), nullptr);
    for (auto _ : state) {
        for (size_t i = 0; i < kSizes.size(); ++i) {
            live[i] = alloc(kSizes[i]);
            static_cast<char*>(live[i])[0] = 1;
            if (i % 3 == 2) { // free some early: fragmentation like real use
                release(live[i - 1]);
                live[i - 1] = nullptr;
            }
        }
        for (void*& p : live) {
            release(p);
            p = nullptr;
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)kSizes.size());
}

void BM_Alloc_GMemory(benchmark::State& s) { AllocWorkload(s, [](size_t n) { return GMemory::Alloc(n); }, [](void* p) { GMemory::Free(p); }); }
void BM_Alloc_malloc(benchmark::State& s) { AllocWorkload(s, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); }); }
BENCHMARK(BM_Alloc_GMemory);
BENCHMARK(BM_Alloc_malloc);

std::vector<std::string> MakeWords(int n)
{
    std::vector<std::string> words;
    for (int i = 0; i < n; ++i)
        words.push_back("member_" + std::to_string(i * 7919 % 100003) + (i % 3 ? "_x" : "_clip"));
    return words;
}
const std::vector<std::string> kWords = MakeWords(2000);

template <class S>
void StringWorkload(benchmark::State& state)
{
    for (auto _ : state) {
        S text;
        std::vector<S> copies;
        copies.reserve(kWords.size());
        for (const std::string& w : kWords) {
            S word(w.c_str());
            copies.push_back(word); // shared copy (GString) or deep copy (std::string)
            text += word;
            text += ".";
        }
        size_t equal = 0;
        for (size_t i = 1; i < copies.size(); ++i)
            equal += copies[i] == copies[i - 1];
        benchmark::DoNotOptimize(equal);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)kWords.size());
}
void BM_String_GString(benchmark::State& s) { StringWorkload<GString>(s); }
void BM_String_std(benchmark::State& s) { StringWorkload<std::string>(s); }
BENCHMARK(BM_String_GString);
BENCHMARK(BM_String_std);

void BM_Hash_GHash(benchmark::State& state)
{
    std::vector<GString> keys;
    for (const std::string& w : kWords)
        keys.emplace_back(w.c_str());
    for (auto _ : state) {
        GHash<GString, int> h;
        for (size_t i = 0; i < keys.size(); ++i)
            h.Set(keys[i], (int)i);
        long sum = 0;
        for (int round = 0; round < 4; ++round)
            for (const GString& k : keys)
                sum += *h.Get(k);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)keys.size() * 5);
}

void BM_Hash_unordered_map(benchmark::State& state)
{
    for (auto _ : state) {
        std::unordered_map<std::string, int> h;
        for (size_t i = 0; i < kWords.size(); ++i)
            h[kWords[i]] = (int)i;
        long sum = 0;
        for (int round = 0; round < 4; ++round)
            for (const std::string& k : kWords)
                sum += h.find(k)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)kWords.size() * 5);
}
BENCHMARK(BM_Hash_GHash);
BENCHMARK(BM_Hash_unordered_map);

} // namespace

BENCHMARK_MAIN();
