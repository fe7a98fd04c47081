#pragma once

namespace qv::launcher {

// Under a limit of the address space (RLIMIT_AS), which counts what is
// reserved as if it were used, the C library's allocator keeps two arenas
// rather than one for each thread that allocates (each reserves 64 MiB: the
// render system's and the engine's twenty threads took a gigabyte and more
// of the limit, and Mesa dies on the memory it then lacks). Called first,
// before any thread starts. No limit, no change.
void fitAllocatorToAddressSpaceLimit();

}  // namespace qv::launcher
