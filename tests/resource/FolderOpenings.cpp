#include "FolderOpenings.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>

namespace {
std::atomic<long> openedFolders{0};
std::atomic<long> namesLookedAt{0};
}  // namespace

// The test program's own opendir stands before the C library's for every
// caller in the process (the engine's libraries, libstdc++'s folder
// iterators): it counts, then hands over to the C library's.
extern "C" DIR* opendir(const char* name) {
    using Opendir = DIR* (*)(const char*);
    static const Opendir next = reinterpret_cast<Opendir>(::dlsym(RTLD_NEXT, "opendir"));
    ++openedFolders;
    return next(name);
}

extern "C" DIR* fdopendir(int folder) {
    using Fdopendir = DIR* (*)(int);
    static const Fdopendir next = reinterpret_cast<Fdopendir>(::dlsym(RTLD_NEXT, "fdopendir"));
    ++openedFolders;
    return next(folder);
}

// Likewise for the looks at a name on disk, its kind and size.
extern "C" int stat(const char* path, struct stat* info) {
    using Stat = int (*)(const char*, struct stat*);
    static const Stat next = reinterpret_cast<Stat>(::dlsym(RTLD_NEXT, "stat"));
    ++namesLookedAt;
    return next(path, info);
}

extern "C" int lstat(const char* path, struct stat* info) {
    using Stat = int (*)(const char*, struct stat*);
    static const Stat next = reinterpret_cast<Stat>(::dlsym(RTLD_NEXT, "lstat"));
    ++namesLookedAt;
    return next(path, info);
}

namespace qvtest {

long folderOpenings() { return openedFolders.load(); }

long nameLookups() { return namesLookedAt.load(); }

}  // namespace qvtest
