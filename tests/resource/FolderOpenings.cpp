#include "FolderOpenings.h"

#include <dirent.h>
#include <dlfcn.h>

#include <atomic>

namespace {
std::atomic<long> openedFolders{0};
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

namespace qvtest {

long folderOpenings() { return openedFolders.load(); }

}  // namespace qvtest
