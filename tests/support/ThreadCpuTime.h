#pragma once
// The processor time the calling thread has used (user and system), in
// seconds. A bound on work checked with it holds on a loaded machine, where
// the clock runs on while the thread waits for a processor. Header-only, for
// tests of any layer.

#include <ctime>

namespace qvtest {

inline double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

}  // namespace qvtest
