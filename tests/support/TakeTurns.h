#pragma once
// Two threads taking turns at numbered steps: each waits for a step number,
// does its part and moves the count on. Header-only, for tests of any layer.

#include <condition_variable>
#include <mutex>

namespace qvtest {

class TakeTurns {
public:
    void waitFor(int wanted) {
        std::unique_lock<std::mutex> lock(mutex);
        turn.wait(lock, [&] { return step == wanted; });
    }
    void advance() {
        std::lock_guard<std::mutex> lock(mutex);
        ++step;
        turn.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable turn;
    int step = 0;
};

}  // namespace qvtest
