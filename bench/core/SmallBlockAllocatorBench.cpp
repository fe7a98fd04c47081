// The engine's small-object allocator against glibc malloc/free, on the block
// sizes the engine asks for most (Lua strings, tables and closures, OGRE's
// small objects), in one run: every pattern has a SmallBlock and a Malloc form.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <vector>

#include "Quivrance/Core/SmallBlockAllocator.h"

using qv::core::SmallBlockAllocator;

namespace {

// Mostly small blocks, a few past the 128-byte limit that go to the heap.
std::vector<std::size_t> engineSizes(std::size_t count, unsigned seed) {
    static const std::size_t sizes[] = {16, 24, 32, 40, 48, 56, 64, 80, 96, 128, 256, 512};
    static const double weights[] = {14, 16, 18, 12, 10, 8, 8, 5, 3, 3, 2, 1};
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

struct SmallBlock {
    static void* allocate(std::size_t size) { return SmallBlockAllocator::instance(0)->allocate(size); }
    static void release(void* block, std::size_t size) { SmallBlockAllocator::instance(0)->release(block, size); }
};

struct Malloc {
    static void* allocate(std::size_t size) { return std::malloc(size); }
    static void release(void* block, std::size_t) { std::free(block); }
};

// Allocate a batch of mixed sizes, then free it in random order: the way a
// level's objects come and go.
template <class Heap>
void batchOfMixedSizes(benchmark::State& state) {
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    const auto sizes = engineSizes(count, 42 + state.thread_index());
    const auto order = shuffledOrder(count, 7 + state.thread_index());
    std::vector<void*> blocks(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i)
            blocks[i] = Heap::allocate(sizes[i]);
        benchmark::DoNotOptimize(blocks.data());
        for (std::size_t i : order)
            Heap::release(blocks[i], sizes[i]);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

// One block taken and given back at once: a temporary string or node.
template <class Heap>
void shortLivedBlock(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* block = Heap::allocate(size);
        benchmark::DoNotOptimize(block);
        Heap::release(block, size);
    }
    state.SetItemsProcessed(state.iterations());
}

// A steady working set where every step frees one random block and
// allocates another: a running game's Lua heap.
template <class Heap>
void steadyWorkingSet(benchmark::State& state) {
    const std::size_t live = 20000;
    const auto sizes = engineSizes(live * 4, 99 + state.thread_index());
    std::mt19937 random(5 + state.thread_index());
    std::vector<void*> blocks(live);
    std::vector<std::size_t> blockSizes(live);
    std::size_t next = 0;
    for (std::size_t i = 0; i < live; ++i) {
        blockSizes[i] = sizes[next++ % sizes.size()];
        blocks[i] = Heap::allocate(blockSizes[i]);
    }
    for (auto _ : state) {
        const std::size_t slot = random() % live;
        Heap::release(blocks[slot], blockSizes[slot]);
        blockSizes[slot] = sizes[next++ % sizes.size()];
        blocks[slot] = Heap::allocate(blockSizes[slot]);
        benchmark::DoNotOptimize(blocks[slot]);
    }
    for (std::size_t i = 0; i < live; ++i)
        Heap::release(blocks[i], blockSizes[i]);
    state.SetItemsProcessed(state.iterations());
}

// Batches handed from the thread that makes them to the thread that frees
// them (loader thread to main thread): every block is released on another
// thread than the one that took it.
struct Handoff {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::vector<void*>> batches;
};

template <class Heap>
void freedOnAnotherThread(benchmark::State& state) {
    static Handoff handoff;
    const std::size_t count = static_cast<std::size_t>(state.range(0));
    const auto sizes = engineSizes(count, 42);
    const bool producer = state.thread_index() == 0;
    // Both threads run the same number of iterations: one batch each way.
    for (auto _ : state) {
        if (producer) {
            std::vector<void*> blocks(count);
            for (std::size_t i = 0; i < count; ++i)
                blocks[i] = Heap::allocate(sizes[i]);
            std::lock_guard<std::mutex> lock(handoff.mutex);
            handoff.batches.push_back(std::move(blocks));
            handoff.ready.notify_one();
        } else {
            std::vector<void*> blocks;
            {
                std::unique_lock<std::mutex> lock(handoff.mutex);
                handoff.ready.wait(lock, [] { return !handoff.batches.empty(); });
                blocks = std::move(handoff.batches.front());
                handoff.batches.pop_front();
            }
            for (std::size_t i = 0; i < count; ++i)
                Heap::release(blocks[i], sizes[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

}  // namespace

BENCHMARK_TEMPLATE(batchOfMixedSizes, SmallBlock)->Arg(1000)->Arg(20000);
BENCHMARK_TEMPLATE(batchOfMixedSizes, Malloc)->Arg(1000)->Arg(20000);
BENCHMARK_TEMPLATE(shortLivedBlock, SmallBlock)->Arg(24)->Arg(64)->Arg(128);
BENCHMARK_TEMPLATE(shortLivedBlock, Malloc)->Arg(24)->Arg(64)->Arg(128);
BENCHMARK_TEMPLATE(steadyWorkingSet, SmallBlock);
BENCHMARK_TEMPLATE(steadyWorkingSet, Malloc);
// The intro and loading-screen threads allocate beside the main thread; this
// is the worst case of that, two threads taking and freeing blocks of the
// same pools without pause (glibc gives each thread an arena of its own).
BENCHMARK_TEMPLATE(batchOfMixedSizes, SmallBlock)->Arg(1000)->Threads(2);
BENCHMARK_TEMPLATE(batchOfMixedSizes, Malloc)->Arg(1000)->Threads(2);
BENCHMARK_TEMPLATE(freedOnAnotherThread, SmallBlock)->Arg(20000)->Threads(2)->UseRealTime();
BENCHMARK_TEMPLATE(freedOnAnotherThread, Malloc)->Arg(20000)->Threads(2)->UseRealTime();

BENCHMARK_MAIN();
