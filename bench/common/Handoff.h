// The allocation pattern of a loader thread handing what it built to the
// main thread: a producer allocates batches that a consumer thread frees, so
// that every block is released on another thread than the one that took it.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace qvbench {

// allocate(i) -> void* and release(i, block) for the i-th block of a batch.
template <class Allocate, class Release>
void freedOnAnotherThread(std::size_t batchSize, int batches, Allocate allocate, Release release) {
    std::vector<std::vector<void*>> handed(batches);
    std::atomic<int> ready{0};
    std::thread consumer([&] {
        for (int b = 0; b < batches; ++b) {
            while (ready.load(std::memory_order_acquire) <= b)
                std::this_thread::yield();
            for (std::size_t i = 0; i < batchSize; ++i)
                release(i, handed[b][i]);
        }
    });
    for (int b = 0; b < batches; ++b) {
        handed[b].resize(batchSize);
        for (std::size_t i = 0; i < batchSize; ++i)
            handed[b][i] = allocate(i);
        ready.store(b + 1, std::memory_order_release);
    }
    consumer.join();
}

}  // namespace qvbench
