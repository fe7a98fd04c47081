#include "Platform/Files/OpenBeneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace qv::platform {

namespace {
constexpr int mostRetries = 8;
std::atomic<bool> kernelLacksIt{false};
std::atomic<int> withheld{0};
}  // namespace

int openBeneath(int folder, const std::string& name, int flags, bool noLinks) {
    if (kernelLacksIt.load(std::memory_order_relaxed) || withheld.load(std::memory_order_relaxed) > 0) {
        errno = ENOSYS;
        return -1;
    }
#ifdef SYS_openat2
    struct open_how how {};
    how.flags = std::uint64_t(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (noLinks ? RESOLVE_NO_SYMLINKS : 0);
    // The kernel asks for a retry (EAGAIN) when a rename ran during its walk
    // below the folder: a few, then the caller's walk, which ends whatever
    // is renamed meanwhile, decides.
    for (int tries = 0;; ++tries) {
        const long opened = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
        if (opened >= 0) return int(opened);
        if ((errno == EINTR || errno == EAGAIN) && tries < mostRetries) continue;
        // No openat2 (ENOSYS); EPERM is a filter's: the call refuses no
        // permission of the files themselves with it (that is EACCES), as
        // no flag used here asks what only an owner may.
        if (errno == ENOSYS || errno == EPERM) {
            kernelLacksIt = true;
            errno = ENOSYS;
        }
        return -1;
    }
#else
    (void)folder, (void)name, (void)flags, (void)noLinks;
    kernelLacksIt = true;
    errno = ENOSYS;
    return -1;
#endif
}

bool beneathOpenAvailable() { return !kernelLacksIt && withheld == 0; }

BeneathOpenWithheld::BeneathOpenWithheld() { ++withheld; }
BeneathOpenWithheld::~BeneathOpenWithheld() { --withheld; }

}  // namespace qv::platform
