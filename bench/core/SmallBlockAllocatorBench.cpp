// The engine's small-object allocator against glibc malloc/free on blocks of
// up to 128 bytes (Lua strings, tables and closures, OGRE's small objects),
// pattern by pattern, both sides alternately in one run:
//   build/bin/core_allocator_bench [--reps N] [--filter TEXT] [--side ours|reference]
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Quivrance/Core/SmallBlockAllocator.h"
#include "bench/common/Handoff.h"
#include "bench/common/PairedRuns.h"

using qv::core::SmallBlockAllocator;

namespace {

// The engine's small sizes, weighted as a running game asks for them.
std::vector<std::size_t> engineSizes(std::size_t count, unsigned seed) {
    static const std::size_t sizes[] = {16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128};
    static const double weights[] = {14, 16, 18, 12, 10, 8, 8, 5, 3, 2, 3};
    std::mt19937 random(seed);
    std::discrete_distribution<std::size_t> pick(std::begin(weights), std::end(weights));
    std::vector<std::size_t> result(count);
    for (auto& size : result)
        size = sizes[pick(random)];
    return result;
}

std::vector<std::size_t> shuffledOrder(std::size_t count, unsigned seed) {
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    return order;
}

inline void escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

struct SmallBlock {
    static void* allocate(std::size_t size) { return SmallBlockAllocator::allocateBytes(size); }
    static void release(void* block, std::size_t size) { SmallBlockAllocator::deallocateSizedBytes(block, size); }
};

struct Malloc {
    static void* allocate(std::size_t size) { return std::malloc(size); }
    static void release(void* block, std::size_t) { std::free(block); }
};

// A batch of mixed sizes allocated, then freed in random order: the way a
// level's objects come and go.
template <class Heap>
void batchOfMixedSizes(const std::vector<std::size_t>& sizes, const std::vector<std::size_t>& order, int rounds) {
    std::vector<void*> blocks(sizes.size());
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            blocks[i] = Heap::allocate(sizes[i]);
            escape(blocks[i]);
        }
        for (std::size_t i : order)
            Heap::release(blocks[i], sizes[i]);
    }
}

// One block taken and given back at once: a temporary string or node.
template <class Heap>
void shortLived(std::size_t size, int count) {
    for (int i = 0; i < count; ++i) {
        void* block = Heap::allocate(size);
        escape(block);
        Heap::release(block, size);
    }
}

// A steady working set where every step frees one random block and
// allocates another: a running game's Lua heap.
template <class Heap>
struct SteadyWorkingSet {
    static constexpr std::size_t live = 20000;
    std::vector<void*> blocks = std::vector<void*>(live);
    std::vector<std::size_t> blockSizes = std::vector<std::size_t>(live);
    std::vector<std::size_t> sizes = engineSizes(live * 4, 99);
    std::vector<std::size_t> slots;
    std::size_t next = 0;
    SteadyWorkingSet() {
        std::mt19937 random(5);
        for (int i = 0; i < 200000; ++i)
            slots.push_back(random() % live);
        for (std::size_t i = 0; i < live; ++i) {
            blockSizes[i] = sizes[next++ % sizes.size()];
            blocks[i] = Heap::allocate(blockSizes[i]);
        }
    }
    ~SteadyWorkingSet() {
        for (std::size_t i = 0; i < live; ++i)
            Heap::release(blocks[i], blockSizes[i]);
    }
    void run() {
        for (std::size_t slot : slots) {
            Heap::release(blocks[slot], blockSizes[slot]);
            blockSizes[slot] = sizes[next++ % sizes.size()];
            blocks[slot] = Heap::allocate(blockSizes[slot]);
            escape(blocks[slot]);
        }
    }
};

// The same batches on several threads at once (the intro and loading-screen
// threads allocate beside the main thread). Each thread's sizes and order
// are drawn before the timing: only the threads' allocator work (with their
// start and end) is timed, over enough rounds (tens of milliseconds) that a
// busy machine's delay in starting a thread does not decide the ratio.
struct ThreadBatches {
    std::vector<std::size_t> sizes, order;
};

std::vector<ThreadBatches> batchesForThreads(int threads, std::size_t count) {
    std::vector<ThreadBatches> result;
    for (int t = 0; t < threads; ++t)
        result.push_back({engineSizes(count, 42 + t), shuffledOrder(count, 7 + t)});
    return result;
}

template <class Heap>
void batchesOnThreads(const std::vector<ThreadBatches>& batches, int rounds) {
    std::vector<std::thread> workers;
    for (const ThreadBatches& own : batches)
        workers.emplace_back([&own, rounds] { batchOfMixedSizes<Heap>(own.sizes, own.order, rounds); });
    for (auto& w : workers)
        w.join();
}

template <class Heap>
void freedOnAnotherThread(const std::vector<std::size_t>& sizes, int batches) {
    qvbench::freedOnAnotherThread(sizes.size(), batches, [&](std::size_t i) { return Heap::allocate(sizes[i]); },
                                  [&](std::size_t i, void* block) { Heap::release(block, sizes[i]); });
}

}  // namespace

int main(int argc, char** argv) {
    qvbench::PairedRuns runs(argc, argv, "engine small-object allocator against glibc, blocks of 16-128 bytes");
    for (std::size_t count : {std::size_t(1000), std::size_t(20000)}) {
        const auto sizes = engineSizes(count, 42);
        const auto order = shuffledOrder(count, 7);
        const int rounds = int(400000 / count);
        runs.compare("batch of " + std::to_string(count) + " mixed sizes",
                     [&] { batchOfMixedSizes<SmallBlock>(sizes, order, rounds); },
                     [&] { batchOfMixedSizes<Malloc>(sizes, order, rounds); });
    }
    for (std::size_t size : {24, 64, 128})
        runs.compare("short-lived " + std::to_string(size) + " B", [&] { shortLived<SmallBlock>(size, 200000); },
                     [&] { shortLived<Malloc>(size, 200000); });
    {
        SteadyWorkingSet<SmallBlock> ours;
        SteadyWorkingSet<Malloc> reference;
        runs.compare("steady working set", [&] { ours.run(); }, [&] { reference.run(); });
    }
    for (int threads : {2, 4}) {
        const auto batches = batchesForThreads(threads, 1000);
        runs.compare("batch of 1000, " + std::to_string(threads) + " threads",
                     [&] { batchesOnThreads<SmallBlock>(batches, 1000); },
                     [&] { batchesOnThreads<Malloc>(batches, 1000); });
    }
    {
        const auto sizes = engineSizes(20000, 42);
        runs.compare("freed on another thread", [&] { freedOnAnotherThread<SmallBlock>(sizes, 20); },
                     [&] { freedOnAnotherThread<Malloc>(sizes, 20); });
    }
    return runs.finish();
}
