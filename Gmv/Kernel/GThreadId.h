// Thread identity used by the kernel's locks and mutexes.
#pragma once

#include "Gmv/Kernel/GTypes.h"

namespace GThreadId {
// The kernel thread id (gettid) of the caller; never 0.
UInt32 Current();
// The number of processors the system reports (cached).
unsigned CpuCount();
}
