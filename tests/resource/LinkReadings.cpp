#include "LinkReadings.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<long> linksRead{0};

// The names of a path, which realpath reads as links one by one ("." and
// ".." excepted).
long namesOf(const char* path) {
    long names = 0;
    for (const char* name = path; *name;) {
        while (*name == '/') ++name;
        const std::size_t length = std::strcspn(name, "/");
        if (length && std::strncmp(name, ".", length) && std::strncmp(name, "..", length)) ++names;
        name += length;
    }
    return names;
}
}  // namespace

// The test program's own readlink and realpath stand before the C library's
// for every caller in the process (the engine's libraries, libstdc++'s path
// functions): they count, then hand over to the C library's.
extern "C" ssize_t readlink(const char* path, char* buffer, size_t size) noexcept {
    using Readlink = ssize_t (*)(const char*, char*, size_t);
    static const Readlink next = reinterpret_cast<Readlink>(::dlsym(RTLD_NEXT, "readlink"));
    ++linksRead;
    return next(path, buffer, size);
}

extern "C" char* realpath(const char* path, char* resolved) noexcept {
    using Realpath = char* (*)(const char*, char*);
    static const Realpath next = reinterpret_cast<Realpath>(::dlsym(RTLD_NEXT, "realpath"));
    if (path) linksRead += namesOf(path);
    return next(path, resolved);
}

namespace qvtest {

long linkReadings() { return linksRead.load(); }

}  // namespace qvtest
