// One side of resource_script_parse_bench, as a process of its own (the
// engine's OGRE changes, once installed, cannot be taken off again):
//   script_parse_side ours|reference LIBRARY_FOLDER
//   script_parse_side ours|reference --layout LAYOUT_FOLDER
// starts OGRE as the game does (GL render system, particle plug-in, image
// codec, overlay system, a window), and for "ours" installs the engine's
// changes to OGRE as the resource module's start-up does, with its checks of
// scripts; then initialises a resource group over the folder, as the game's
// index does, timing that parse (the main thread's processor time). It prints the seconds, the most heap the parse of
// a folder took beyond what was held before it (CountedHeap.h), and what OGRE holds
// afterwards, one "key value" a line; what the side says on its error stream
// (the engine's data errors, OGRE's compiler errors) goes to its own.
// Over a layout (LibraryLayout.h), "ours" reads the game's index files
// there as the game's start-up does (the index archive the launcher
// installs: locations added, groups initialised in the game's order), and
// "reference" its resources.cfg as OGRE's samples do (Ogre::ConfigFile, a
// section a group, then every group initialised): the reading is timed
// too. The files opened (by open, openat and openat2), the folders listed,
// and the calls that look a path up (the stat family, access, an open with
// O_PATH, which reads nothing) or read a link (readlink, realpath) while
// the timed part runs are counted ("count ..." lines; the files among them
// that are programs' sources or includes apart): the side's own functions
// stand before the C library's for every caller in the process (OGRE, the
// engine, libstdc++'s streams, folder iterators and path functions), so
// both sides are counted alike. The C library's calls within itself are
// not seen: the links realpath reads, one a name of the path it resolves,
// are counted apart by the names of the paths it is given.
#include <OGRE/Ogre.h>
#include <OGRE/OgreHighLevelGpuProgramManager.h>
#include <OGRE/Overlay/OgreFontManager.h>
#include <OGRE/Overlay/OgreOverlayManager.h>
#include <OGRE/Overlay/OgreOverlaySystem.h>

#include <OGRE/OgreConfigFile.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OgreChanges/ScriptsReadOnce.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/ResourceModule.h"
#include "bench/resource/CountedHeap.h"
#include "bench/resource/LibraryLayout.h"

namespace {
// Counted while the timed parse runs.
std::atomic<bool> counting{false};
std::atomic<long> filesOpened{0}, foldersListed{0}, sourcesOpened{0};
std::atomic<long> statCalls{0}, accessCalls{0}, readlinkCalls{0}, realpathCalls{0}, realpathNames{0};

template <typename Function>
Function nextNamed(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// A program's source or an include, which the engine's checks read themselves too.
bool isProgramSource(const char* path) {
    const char* dot = std::strrchr(path, '.');
    if (!dot) return false;
    for (const char* extension : {".vert", ".frag", ".glsl", ".vp", ".fp"})
        if (!std::strcmp(dot, extension)) return true;
    return false;
}

void countFile(const char* path) {
    ++filesOpened;
    if (isProgramSource(path)) ++sourcesOpened;
}

// The folders listed, by device and inode (whatever path named them), and
// the listings of a folder listed before.
std::mutex listedGuard;
std::set<std::pair<dev_t, ino_t>> listedFolders;
std::atomic<long> foldersListedAgain{0};

void countFolder(int fd) {
    ++foldersListed;
    struct stat info;
    if (::fstat(fd, &info) != 0) return;
    const std::lock_guard<std::mutex> lock(listedGuard);
    if (!listedFolders.insert({info.st_dev, info.st_ino}).second) ++foldersListedAgain;
}

void countOpen(const char* path, int fd, int flags) {
    if (fd < 0 || !counting) return;
    // A place on the way to a file, held to walk from (the game's folder
    // archives open their files so): a look at a path, no reading.
    if (flags & O_PATH) {
        ++statCalls;
        return;
    }
    // O_TMPFILE holds O_DIRECTORY's bit: a file all the same.
    if ((flags & O_DIRECTORY) && (flags & O_TMPFILE) != O_TMPFILE) {
        countFolder(fd);
    } else {
        countFile(path);
    }
}

void countStream(const char* path, const FILE* file) {
    if (file && counting) countFile(path);
}

void countCall(std::atomic<long>& calls) {
    if (counting) ++calls;
}

// realpath reads a link at each name of the path it resolves (those of a
// relative path's, the working folder's taken as it is), and more where
// links lead.
void countRealpath(const char* path) {
    if (!counting || !path) return;
    ++realpathCalls;
    for (const char* name = path; *name;) {
        while (*name == '/') ++name;
        const char* end = std::strchr(name, '/');
        const std::size_t length = end ? std::size_t(end - name) : std::strlen(name);
        if (length && !(length == 1 && name[0] == '.') && !(length == 2 && name[0] == '.' && name[1] == '.'))
            ++realpathNames;
        name += length;
    }
}
}  // namespace

using OpenByPath = int (*)(const char*, int, ...);
using OpenInFolder = int (*)(int, const char*, int, ...);
// The body of a counting open: the C library's own with the mode when one is
// given, then the count.
#define QV_SIDE_COUNTED_OPEN(symbol, Signature, ...)                                         \
    static const auto next = nextNamed<Signature>(symbol);                                   \
    va_list rest;                                                                            \
    va_start(rest, flags);                                                                   \
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(rest, int)) : 0;     \
    va_end(rest);                                                                            \
    const int fd = next(__VA_ARGS__, mode);                                                  \
    countOpen(path, fd, flags);                                                              \
    return fd;

extern "C" {
DIR* opendir(const char* name) {
    static const auto next = nextNamed<DIR* (*)(const char*)>("opendir");
    DIR* dir = next(name);
    if (dir && counting) countFolder(::dirfd(dir));
    return dir;
}

int open(const char* path, int flags, ...) { QV_SIDE_COUNTED_OPEN("open", OpenByPath, path, flags) }
int open64(const char* path, int flags, ...) { QV_SIDE_COUNTED_OPEN("open64", OpenByPath, path, flags) }
int openat(int folder, const char* path, int flags, ...) {
    QV_SIDE_COUNTED_OPEN("openat", OpenInFolder, folder, path, flags)
}
int openat64(int folder, const char* path, int flags, ...) {
    QV_SIDE_COUNTED_OPEN("openat64", OpenInFolder, folder, path, flags)
}

FILE* fopen(const char* path, const char* mode) {
    static const auto next = nextNamed<FILE* (*)(const char*, const char*)>("fopen");
    FILE* file = next(path, mode);
    countStream(path, file);
    return file;
}

FILE* fopen64(const char* path, const char* mode) {
    static const auto next = nextNamed<FILE* (*)(const char*, const char*)>("fopen64");
    FILE* file = next(path, mode);
    countStream(path, file);
    return file;
}

// The body of a counted call: the count, then the C library's own.
#define QV_SIDE_COUNTED_CALL(calls, symbol, Signature, ...)  \
    static const auto next = nextNamed<Signature>(symbol);    \
    countCall(calls);                                         \
    return next(__VA_ARGS__);

int stat(const char* path, struct stat* info) noexcept {
    QV_SIDE_COUNTED_CALL(statCalls, "stat", int (*)(const char*, struct stat*), path, info)
}
int stat64(const char* path, struct stat64* info) noexcept {
    QV_SIDE_COUNTED_CALL(statCalls, "stat64", int (*)(const char*, struct stat64*), path, info)
}
int lstat(const char* path, struct stat* info) noexcept {
    QV_SIDE_COUNTED_CALL(statCalls, "lstat", int (*)(const char*, struct stat*), path, info)
}
int lstat64(const char* path, struct stat64* info) noexcept {
    QV_SIDE_COUNTED_CALL(statCalls, "lstat64", int (*)(const char*, struct stat64*), path, info)
}
int fstatat(int folder, const char* path, struct stat* info, int flags) noexcept {
    QV_SIDE_COUNTED_CALL(statCalls, "fstatat", int (*)(int, const char*, struct stat*, int), folder, path, info, flags)
}
int fstatat64(int folder, const char* path, struct stat64* info, int flags) noexcept {
    QV_SIDE_COUNTED_CALL(statCalls, "fstatat64", int (*)(int, const char*, struct stat64*, int), folder, path, info,
                         flags)
}
int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* info) noexcept {
    QV_SIDE_COUNTED_CALL(statCalls, "statx", int (*)(int, const char*, int, unsigned int, struct statx*), folder,
                         path, flags, mask, info)
}
int access(const char* path, int mode) noexcept {
    QV_SIDE_COUNTED_CALL(accessCalls, "access", int (*)(const char*, int), path, mode)
}
ssize_t readlink(const char* path, char* buffer, size_t size) noexcept {
    QV_SIDE_COUNTED_CALL(readlinkCalls, "readlink", ssize_t (*)(const char*, char*, size_t), path, buffer, size)
}
ssize_t readlinkat(int folder, const char* path, char* buffer, size_t size) noexcept {
    QV_SIDE_COUNTED_CALL(readlinkCalls, "readlinkat", ssize_t (*)(int, const char*, char*, size_t), folder, path,
                         buffer, size)
}
char* realpath(const char* path, char* resolved) noexcept {
    static const auto next = nextNamed<char* (*)(const char*, char*)>("realpath");
    countRealpath(path);
    return next(path, resolved);
}
// The C library has no function of its own for openat2, which the game's
// folders open their files by: it is called through syscall, counted as an
// openat is. Every call's six words are passed on as they came.
long syscall(long number, ...) noexcept {
    static const auto next = nextNamed<long (*)(long, ...)>("syscall");
    va_list rest;
    va_start(rest, number);
    long words[6];
    for (long& word : words) word = va_arg(rest, long);
    va_end(rest);
    const long result = next(number, words[0], words[1], words[2], words[3], words[4], words[5]);
#ifdef SYS_openat2
    if (number == SYS_openat2 && result >= 0) {
        const auto* how = reinterpret_cast<const struct open_how*>(words[2]);
        countOpen(reinterpret_cast<const char*>(words[1]), int(result), int(how->flags));
    }
#endif
    return result;
}
}

namespace {

// OGRE's compiler errors to the error stream, as the engine's data errors go there.
class ErrorLines : public Ogre::LogListener {
public:
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel level, bool, const Ogre::String&,
                       bool&) override {
        if (level >= Ogre::LML_CRITICAL) std::fprintf(stderr, "OGRE: %s\n", message.c_str());
    }
};

struct Held {
    std::size_t total = 0, loaded = 0, prepared = 0;
};

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

Held heldBy(Ogre::ResourceManager& manager) {
    Held held;
    for (auto resources = manager.getResourceIterator(); resources.hasMoreElements(); resources.moveNext()) {
        const Ogre::ResourcePtr& resource = resources.peekNextValue();
        ++held.total;
        held.loaded += resource->isLoaded();
        held.prepared += resource->isPrepared();
    }
    return held;
}

// High-level programs whose source was read and laid out (for their
// parameters), which OGRE does for a program a pass refers to.
std::size_t programsRead() {
    std::size_t read = 0;
    auto& programs = Ogre::HighLevelGpuProgramManager::getSingleton();
    for (auto resources = programs.getResourceIterator(); resources.hasMoreElements(); resources.moveNext())
        read += !static_cast<Ogre::GpuProgram&>(*resources.peekNextValue()).getSource().empty();
    return read;
}

// Programs the managers find by name and by handle, each: a table that lost
// one (or held one the other does not) counts apart.
std::size_t programsFoundBothWays(Ogre::ResourceManager& manager) {
    std::size_t found = 0;
    for (auto resources = manager.getResourceIterator(); resources.hasMoreElements(); resources.moveNext()) {
        const Ogre::ResourcePtr& resource = resources.peekNextValue();
        found += manager.getByHandle(resource->getHandle()) == resource &&
                 manager.getResourceByName(resource->getName(), resource->getGroup()) == resource;
    }
    return found;
}

// OGRE's samples' reading of their resources.cfg: a section a group, its
// locations added in the order OGRE's file keeps them (by kind, then as
// listed); recursiveFolderKey, of the layout, is a recursive folder.
void addConfiguredLocations(const std::string& configFile) {
    Ogre::ConfigFile config;
    config.load(configFile);
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const auto& [group, settings] : config.getSettingsBySection())
        for (const auto& [kind, path] : settings) {
            const bool recursive = kind == qvbench::recursiveFolderKey;
            groups.addResourceLocation(path, recursive ? "FileSystem" : kind, group, recursive);
        }
}

// The groups with locations below the layout's folder, and their locations:
// the same both sides.
void printLayoutGroups(const std::string& layoutFolder) {
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const std::string& group : groups.getResourceGroups()) {
        std::size_t locations = 0;
        for (const auto& location : groups.getResourceLocationList(group))
            locations += location.archive->getName().rfind(layoutFolder + "/", 0) == 0;
        if (locations) std::printf("group %s locations %zu\n", group.c_str(), locations);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool laidOut = argc == 4 && !std::strcmp(argv[2], "--layout");
    if ((argc != 3 && !laidOut) || (std::strcmp(argv[1], "ours") && std::strcmp(argv[1], "reference"))) {
        std::fprintf(stderr, "usage: script_parse_side ours|reference LIBRARY_FOLDER | --layout LAYOUT_FOLDER\n");
        return 2;
    }
    const bool ours = !std::strcmp(argv[1], "ours");
    const std::string folder = laidOut ? argv[3] : argv[2];
    try {
        auto* logs = new Ogre::LogManager();
        static ErrorLines errorLines;
        logs->createLog("scriptParseSide", true, false, true)->addListener(&errorLines);
        auto* root = new Ogre::Root("", "", "");
        for (const char* plugin : {"RenderSystem_GL", "Plugin_ParticleFX", "Codec_STBI"})
            root->loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/" + plugin);
        new Ogre::OverlaySystem();
        root->setRenderSystem(root->getAvailableRenderers().front());
        root->initialise(false);
        root->createRenderWindow("Quivrance/Game", 64, 64, false);
        root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");
        if (ours) {
            qv::core::LuaManager* lua = qv::core::LuaManager::getInstance();
            lua_State* L = lua->getMainState();
            lua_newtable(L);
            lua_setfield(L, LUA_GLOBALSINDEX, "config");
            qv::resource::initialize();
        }
        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        // The main thread's processor time: the parse runs on it, and a shared machine's load falls outside it.
        double seconds = 0;
        std::size_t heldBefore = 0, heapPeak = 0;  // of the parse of a folder
        if (laidOut) {
            // Read, added and initialised as each starts: the game's index archive as the launcher installs it
            // (which initialises the groups in the game's order, each script file parsed once), OGRE alone's
            // configuration as its samples read theirs.
            counting = true;
            const double start = threadSeconds();
            if (ours) {
                new qv::resource::FileSystemWithXMLFATArchive(folder + "/index.xml");  // lives as the game's does
            } else {
                addConfiguredLocations(folder + "/resources.cfg");
                groups.initialiseAllResourceGroups();
            }
            seconds = threadSeconds() - start;
            counting = false;
        } else {
            groups.createResourceGroup("Library", true);
            groups.addResourceLocation(folder, "FileSystem", "Library");
            heldBefore = qvbench::heapHeld();
            qvbench::markHeap();
            const double start = threadSeconds();
            if (ours) {
                const qv::ogre::ScriptsReadOnce readOnce;  // as the game's index parses its groups
                groups.initialiseResourceGroup("Library");
            } else {
                groups.initialiseResourceGroup("Library");
            }
            seconds = threadSeconds() - start;
            heapPeak = qvbench::heapPeakSinceMark(heldBefore);
        }

        auto& highLevel = Ogre::HighLevelGpuProgramManager::getSingleton();
        auto& assembler = Ogre::GpuProgramManager::getSingleton();
        const Held textures = heldBy(Ogre::TextureManager::getSingleton());
        std::printf("seconds %.6f\n", seconds);
        if (!laidOut) std::printf("heap peak %zu\n", heapPeak);
        std::printf("materials %zu\n", heldBy(Ogre::MaterialManager::getSingleton()).total);
        std::printf("high-level programs %zu\n", heldBy(highLevel).total);
        std::printf("high-level programs found by name and by handle %zu\n", programsFoundBothWays(highLevel));
        std::printf("high-level programs read %zu\n", programsRead());
        std::printf("high-level programs loaded %zu\n", heldBy(highLevel).loaded);
        std::printf("assembler programs %zu\n", heldBy(assembler).total);
        std::printf("assembler programs found by name and by handle %zu\n", programsFoundBothWays(assembler));
        std::printf("assembler programs loaded %zu\n", heldBy(assembler).loaded);
        std::printf("textures %zu\n", textures.total);
        std::printf("textures loaded %zu\n", textures.loaded);
        std::printf("textures prepared %zu\n", textures.prepared);
        std::printf("compositors %zu\n", heldBy(Ogre::CompositorManager::getSingleton()).total);
        std::printf("fonts %zu\n", heldBy(Ogre::FontManager::getSingleton()).total);
        std::printf("fonts loaded %zu\n", heldBy(Ogre::FontManager::getSingleton()).loaded);
        std::size_t overlays = 0;
        for (auto each = Ogre::OverlayManager::getSingleton().getOverlayIterator(); each.hasMoreElements();
             each.moveNext())
            ++overlays;
        std::printf("overlays %zu\n", overlays);
        std::size_t particleSystems = 0;
        for (auto each = Ogre::ParticleSystemManager::getSingleton().getTemplateIterator(); each.hasMoreElements();
             each.moveNext())
            ++particleSystems;
        std::printf("particle systems %zu\n", particleSystems);
        if (laidOut) {
            printLayoutGroups(folder);
            std::printf("count files opened %ld\n", filesOpened.load());
            std::printf("count folders listed %ld\n", foldersListed.load());
            std::printf("count folders listed again %ld\n", foldersListedAgain.load());
            std::printf("count program sources opened %ld\n", sourcesOpened.load());
            std::printf("count stat calls %ld\n", statCalls.load());
            std::printf("count access calls %ld\n", accessCalls.load());
            std::printf("count readlink calls %ld\n", readlinkCalls.load());
            std::printf("count realpath calls %ld\n", realpathCalls.load());
            std::printf("count links read by realpath %ld\n", realpathNames.load());
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "script_parse_side: %s\n", failure.what());
        return 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);  // the engine's modules are never shut down
}
