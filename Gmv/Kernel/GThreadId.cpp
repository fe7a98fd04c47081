/*
 * Caches the caller's kernel thread id per thread and the online processor count per process, each
 * read from the system on first use.
 */
#include "Gmv/Kernel/GThreadId.h"

#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>

namespace GThreadId {

UInt32 Current()
{
    static thread_local UInt32 id = 0;
    if (!id)
        id = (UInt32)syscall(SYS_gettid);
    return id;
}

unsigned CpuCount()
{
    static std::atomic<unsigned> cached{0};
    unsigned n = cached.load(std::memory_order_relaxed);
    if (!n) {
        long c = sysconf(_SC_NPROCESSORS_ONLN);
        // A failed sysconf counts as 1 processor.
        n = c > 0 ? (unsigned)c : 1u;
        cached.store(n, std::memory_order_relaxed);
    }
    return n;
}

} // namespace GThreadId
