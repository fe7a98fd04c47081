// The kernel's allocator, string and hash table against the C and C++
// libraries they stand in for, on the same workloads, in one run:
//   build/bin/gmv_kernel_bench [--reps N] [--filter TEXT] [--side ours|reference]
#include "Gmv/Kernel/GHash.h"
#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Kernel/GStandardAllocator.h"
#include "Gmv/Kernel/GString.h"
#include "bench/common/Handoff.h"
#include "bench/common/PairedRuns.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

struct GMemoryHeap {
    static void* alloc(size_t n) { return GMemory::Alloc(n); }
    static void release(void* p) { GMemory::Free(p); }
};
struct MallocHeap {
    static void* alloc(size_t n) { return std::malloc(n); }
    static void release(void* p) { std::free(p); }
};

volatile unsigned char gSink;

// A standard allocator of its own (no thread caches) that keeps up to
// `CachedChunks` wholly free chunks, or gives each back to the system at once.
template <unsigned CachedChunks>
struct ChunkPolicyHeap {
    static GStandardAllocator& allocator() {
        static GStandardAllocator a(nullptr, CachedChunks, false);
        return a;
    }
    static void* alloc(size_t n) { return allocator().Alloc(n); }
    static void release(void* p) { allocator().Free(p); }
};
using KeepsChunks = ChunkPolicyHeap<GStandardAllocator::MaxChunkCache>;
using ReturnsChunks = ChunkPolicyHeap<0>;

// Keeps the compiler from pairing an allocation with its free and dropping both.
inline void escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

// Request sizes drawn from [low, high], fixed by the seed.
std::vector<size_t> sizesIn(size_t low, size_t high, size_t count, unsigned seed) {
    std::vector<size_t> sizes(count);
    unsigned x = seed;
    for (size_t& size : sizes) {
        x = x * 1103515245u + 12345u;
        size = low + (x >> 8) % (high - low + 1);
    }
    return sizes;
}

// A movie's mix: mostly small objects, some buffers, a few large blocks.
std::vector<size_t> kernelMix() {
    std::vector<size_t> sizes;
    unsigned x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        unsigned r = (x >> 16) % 100;
        sizes.push_back(r < 70 ? 8 + (x >> 8) % 120 : r < 95 ? 128 + (x >> 8) % 2000 : 4096 + (x >> 8) % 60000);
    }
    return sizes;
}

// Allocates the sizes in turn, freeing every third block's predecessor at
// once (short-lived temporaries) and the rest at the end.
template <class Heap>
void churn(const std::vector<size_t>& sizes, std::vector<void*>& live) {
    live.assign(sizes.size(), nullptr);
    for (size_t i = 0; i < sizes.size(); ++i) {
        live[i] = Heap::alloc(sizes[i]);
        static_cast<unsigned char*>(live[i])[0] = 1;
        escape(live[i]);
        if (i % 3 == 2) {
            Heap::release(live[i - 1]);
            live[i - 1] = nullptr;
        }
    }
    for (void*& p : live) {
        Heap::release(p);
        p = nullptr;
    }
}

template <class Heap>
void churnRounds(const std::vector<size_t>& sizes, int rounds) {
    std::vector<void*> live;
    for (int r = 0; r < rounds; ++r)
        churn<Heap>(sizes, live);
}

// Every size allocated, then every block freed in the same order: a
// movie's objects built at load and dropped at unload.
template <class Heap>
void allocateAllThenFreeAll(const std::vector<size_t>& sizes, int rounds) {
    std::vector<void*> live(sizes.size());
    for (int r = 0; r < rounds; ++r) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            live[i] = Heap::alloc(sizes[i]);
            static_cast<unsigned char*>(live[i])[0] = 1;
            escape(live[i]);
        }
        for (void* p : live)
            Heap::release(p);
    }
}

// A block taken and given back at once, size after size.
template <class Heap>
void shortLived(const std::vector<size_t>& sizes, int rounds) {
    for (int r = 0; r < rounds; ++r)
        for (size_t size : sizes) {
            void* p = Heap::alloc(size);
            static_cast<unsigned char*>(p)[0] = 1;
            escape(p);
            Heap::release(p);
        }
}

// The same churn on several threads at once, over enough rounds (tens of
// milliseconds) that a busy machine's delay in starting a thread does not
// decide the ratio.
template <class Heap>
void churnOnThreads(int threads, const std::vector<size_t>& sizes, int rounds) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] { churnRounds<Heap>(sizes, rounds); });
    for (auto& w : workers)
        w.join();
}

template <class Heap>
void freedOnAnotherThread(const std::vector<size_t>& sizes, int batches) {
    qvbench::freedOnAnotherThread(sizes.size(), batches, [&](size_t i) { return Heap::alloc(sizes[i]); },
                                  [](size_t, void* p) { Heap::release(p); });
}

std::vector<std::string> makeWords(int n, bool longOnes) {
    std::vector<std::string> words;
    for (int i = 0; i < n; ++i) {
        std::string w = (i % 3 ? "x" : "clip") + std::to_string(i * 7919 % 100003);
        if (longOnes)
            w = "_level0.menu.container_" + w + ".label_text";  // beyond std::string's inline buffer
        words.push_back(w);
    }
    return words;
}

size_t lengthOf(const std::string& s) { return s.size(); }
size_t lengthOf(const GString& s) { return s.GetSize(); }

// Construct from text, copy, append, compare: what a script machine does
// with names and values. Paths of a few names are built and dropped, as
// when members are resolved.
template <class S>
void stringWorkload(const std::vector<std::string>& words, int rounds) {
    for (int r = 0; r < rounds; ++r) {
        std::vector<S> copies;
        copies.reserve(words.size());
        S path;
        size_t equal = 0;
        for (size_t i = 0; i < words.size(); ++i) {
            S word(words[i].c_str());
            S copy = word;
            copies.push_back(copy);
            S joined = copy;
            joined += ".x";
            equal += joined == word;
            if (i % 4 == 0)
                path = word;
            else {
                path += ".";
                path += word;
            }
            equal += lengthOf(path);
        }
        for (size_t i = 1; i < copies.size(); ++i)
            equal += copies[i] == copies[i - 1];
        gSink = (unsigned char)equal;
    }
}

// Look-ups with key objects of their own (built apart from the table's keys,
// so nothing is shared), after filling the table.
template <class Table, class Key>
void hashWorkload(const std::vector<Key>& keys, const std::vector<Key>& probes, int rounds) {
    for (int r = 0; r < rounds; ++r) {
        Table table;
        for (size_t i = 0; i < keys.size(); ++i)
            table[keys[i]] = (int)i;
        long sum = 0;
        for (int pass = 0; pass < 8; ++pass)
            for (const Key& k : probes) {
                auto found = table.find(k);
                sum += found == table.end() ? -1 : found->second;
            }
        gSink = (unsigned char)sum;
    }
}

// GHash through the same find/[] surface as the standard map.
struct GHashTable {
    GHash<GString, int> h;
    struct Found {
        const int* value;
        bool operator==(const Found& o) const { return value == o.value; }
        const Found* operator->() const { return this; }
        int second;
    };
    int& operator[](const GString& key) {
        if (int* v = h.Get(key))
            return *v;
        h.Set(key, 0);
        return *h.Get(key);
    }
    Found find(const GString& key) {
        const int* v = h.Get(key);
        return Found{v, v ? *v : 0};
    }
    Found end() const { return Found{nullptr, 0}; }
};

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "movie-player kernel against the C and C++ libraries");
    using qvbench::Clock;

    const auto small = sizesIn(8, 127, 8192, 1);
    const auto medium = sizesIn(128, 512, 8192, 2);
    const auto large = sizesIn(4096, 65536, 256, 3);
    const auto mix = kernelMix();

    runs.compare("GMemory 8-127 B, churn", [&] { churnRounds<GMemoryHeap>(small, 20); },
                 [&] { churnRounds<MallocHeap>(small, 20); });
    runs.compare("GMemory 8-127 B, allocate all then free all",
                 [&] { allocateAllThenFreeAll<GMemoryHeap>(small, 20); },
                 [&] { allocateAllThenFreeAll<MallocHeap>(small, 20); });
    runs.compare("GMemory 8-127 B, short-lived", [&] { shortLived<GMemoryHeap>(small, 20); },
                 [&] { shortLived<MallocHeap>(small, 20); });
    runs.compare("GMemory 128-512 B, churn", [&] { churnRounds<GMemoryHeap>(medium, 20); },
                 [&] { churnRounds<MallocHeap>(medium, 20); });
    runs.compare("GMemory 4-64 KiB, churn", [&] { churnRounds<GMemoryHeap>(large, 20); },
                 [&] { churnRounds<MallocHeap>(large, 20); });
    runs.compare("GMemory kernel mix", [&] { churnRounds<GMemoryHeap>(mix, 10); },
                 [&] { churnRounds<MallocHeap>(mix, 10); });
    runs.compare("GMemory 8-127 B, 2 threads", [&] { churnOnThreads<GMemoryHeap>(2, small, 100); },
                 [&] { churnOnThreads<MallocHeap>(2, small, 100); });
    runs.compare("GMemory 8-127 B, 4 threads", [&] { churnOnThreads<GMemoryHeap>(4, small, 100); },
                 [&] { churnOnThreads<MallocHeap>(4, small, 100); });
    runs.compare("GMemory 8-127 B, freed on another thread", [&] { freedOnAnotherThread<GMemoryHeap>(small, 20); },
                 [&] { freedOnAnotherThread<MallocHeap>(small, 20); });

    for (bool longOnes : {false, true}) {
        const auto words = makeWords(2000, longOnes);
        runs.compare(longOnes ? "GString mixed, long strings" : "GString mixed, short strings",
                     [&] { stringWorkload<GString>(words, 10); }, [&] { stringWorkload<std::string>(words, 10); });
    }

    for (bool longOnes : {false, true}) {
        const auto words = makeWords(2000, longOnes);
        std::vector<std::string> stdKeys(words), stdProbes;
        std::vector<GString> gKeys, gProbes;
        for (const std::string& w : words) {
            stdProbes.push_back(std::string(w.c_str()));
            gKeys.emplace_back(w.c_str());
            gProbes.emplace_back(w.c_str());
        }
        runs.compare(longOnes ? "GHash separate keys, long" : "GHash separate keys, short",
                     [&] { hashWorkload<GHashTable>(gKeys, gProbes, 5); },
                     [&] { hashWorkload<std::unordered_map<std::string, int>>(stdKeys, stdProbes, 5); });
    }
    // Wholly free chunks kept for reuse against chunks given back to the
    // system as soon as both halves are free: a movie's objects built and
    // dropped (every chunk empties each round), and one large buffer taken
    // and dropped beside a live set (its chunk empties each time).
    runs.compare("GStandardAllocator chunks kept vs given back, kernel mix load and unload",
                 [&] { allocateAllThenFreeAll<KeepsChunks>(mix, 10); },
                 [&] { allocateAllThenFreeAll<ReturnsChunks>(mix, 10); });
    const auto buffers = sizesIn(100000, 300000, 64, 4);
    runs.compare("GStandardAllocator chunks kept vs given back, 100-300 KiB short-lived",
                 [&] { shortLived<KeepsChunks>(buffers, 20); },
                 [&] { shortLived<ReturnsChunks>(buffers, 20); });
    return runs.finish();
}
