/*
 * Limits the C allocator to two arenas when the process's address space has a finite limit.
 */
#include "AddressSpaceLimit.h"

#include <malloc.h>
#include <sys/resource.h>

namespace qv::launcher {

void fitAllocatorToAddressSpaceLimit() {
    struct rlimit limit {};
    // A failing getrlimit leaves the allocator as it was.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 2);
}

}  // namespace qv::launcher
