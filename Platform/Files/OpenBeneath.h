#pragma once
// Opens a name below a folder held open, in one call the kernel makes whole
// (openat2 with RESOLVE_BENEATH and RESOLVE_NO_MAGICLINKS): the name's
// symbolic links are followed while they stay below the folder, and a link
// or ".." that leads above it fails with EXDEV, whatever is renamed or
// linked meanwhile. The kernel also refuses every absolute link with EXDEV,
// one that leads below the folder too: the caller judges such a name by its
// own walk (ConfinedFiles.h) rather than refusing it.
//
// A kernel without the call (before 5.6: ENOSYS), or a sandbox that forbids
// it (a seccomp filter's EPERM), leaves the callers to their walk: the first
// such answer is kept for the process, and every later call fails at once
// with ENOSYS.

#include <string>

namespace qv::platform {

// A descriptor of name below folder (open(2)'s flags; O_CLOEXEC is added),
// or -1 with errno. noLinks: a symbolic link anywhere on the way fails with
// ELOOP instead of being followed (the caller then knows the path as named
// is where the file lies).
int openBeneath(int folder, const std::string& name, int flags, bool noLinks = false);

// Whether openBeneath is there to call (as far as the process has learnt).
bool beneathOpenAvailable();

// For tests of the walk that stands in where the kernel lacks the call:
// while one lives, openBeneath fails with ENOSYS.
class BeneathOpenWithheld {
public:
    BeneathOpenWithheld();
    ~BeneathOpenWithheld();
    BeneathOpenWithheld(const BeneathOpenWithheld&) = delete;
    BeneathOpenWithheld& operator=(const BeneathOpenWithheld&) = delete;
};

}  // namespace qv::platform
