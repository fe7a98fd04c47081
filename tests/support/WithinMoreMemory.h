#pragma once
// For death tests of memory running out: runs a step in the test's child
// process with its address space held to what it maps now and `more` bytes,
// then ends the process with the step's result, so that a reader that would
// take gigabytes meets std::bad_alloc within a few mebibytes.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace qvtest {

// A sanitizer's runtime maps its shadow and its own allocator's blocks beyond
// any such limit and dies on the limit itself ("failed to mmap") before the
// step can meet std::bad_alloc: these tests hold only where none is built in.
constexpr bool addressSpaceLimitsApply() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

[[noreturn]] inline void exitWithinMoreMemory(std::uint64_t more, const std::function<int()>& step) {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const rlim_t mapped = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(more);
    const struct rlimit limit = {mapped, mapped};
    ::setrlimit(RLIMIT_AS, &limit);
    std::_Exit(step());
}

}  // namespace qvtest
