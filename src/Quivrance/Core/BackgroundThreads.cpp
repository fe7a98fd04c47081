/*
 * Counts live BackgroundThreadScope objects in one atomic counter; any count above zero means
 * background threads are running.
 */
#include "Quivrance/Core/BackgroundThreads.h"

#include <atomic>

namespace qv::core {

namespace {
std::atomic<int> running{0};
}

BackgroundThreadScope::BackgroundThreadScope() { ++running; }
BackgroundThreadScope::~BackgroundThreadScope() { --running; }

bool backgroundThreadsRunning() { return running.load(std::memory_order_relaxed) > 0; }

}  // namespace qv::core
