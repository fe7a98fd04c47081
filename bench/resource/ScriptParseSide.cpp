// One side of resource_script_parse_bench, as a process of its own (the
// engine's OGRE changes, once installed, cannot be taken off again):
//   script_parse_side ours|reference LIBRARY_FOLDER
//   script_parse_side ours|reference --layout LAYOUT_FILE
// starts OGRE as the game does (GL render system, particle plug-in, image
// codec, overlay system, a window), and for "ours" installs the engine's
// changes to OGRE as the resource module's start-up does, with its checks of
// scripts; then initialises a resource group over the folder, as the game's
// index does, timing that parse (the main thread's processor time). It prints the seconds and what OGRE holds
// afterwards, one "key value" a line; what the side says on its error stream
// (the engine's data errors, OGRE's compiler errors) goes to its own.
// With a layout (one location a line: GROUP KIND flat|recursive PATH), the
// groups are made in the order they first appear, their locations added in
// the file's order, and every group initialised in that order. Then the
// files opened and the folders listed while the timed parse runs are
// counted too ("count ..." lines; the files among them that are programs'
// sources or includes apart): the side's own opendir, open and fopen
// stand before the C library's for every caller in the process (OGRE, the
// engine, libstdc++'s streams and folder iterators), so both sides are
// counted alike.
#include <OGRE/Ogre.h>
#include <OGRE/OgreHighLevelGpuProgramManager.h>
#include <OGRE/Overlay/OgreFontManager.h>
#include <OGRE/Overlay/OgreOverlayManager.h>
#include <OGRE/Overlay/OgreOverlaySystem.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OgreChanges/ScriptsReadOnce.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ResourceModule.h"

namespace {
// Counted while the timed parse runs.
std::atomic<bool> counting{false};
std::atomic<long> filesOpened{0}, foldersListed{0}, sourcesOpened{0};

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

void countOpen(const char* path, int fd, int flags) {
    if (fd < 0 || !counting) return;
    // O_TMPFILE holds O_DIRECTORY's bit: a file all the same.
    if ((flags & O_DIRECTORY) && (flags & O_TMPFILE) != O_TMPFILE) {
        ++foldersListed;
    } else {
        countFile(path);
    }
}

void countStream(const char* path, const FILE* file) {
    if (file && counting) countFile(path);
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
    if (dir && counting) ++foldersListed;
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
}

namespace {

struct LayoutLocation {
    std::string group, kind, path;
    bool recursive = false;
};

// The layout file's locations; empty when it cannot be read.
std::vector<LayoutLocation> readLayout(const std::string& file) {
    std::vector<LayoutLocation> locations;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        LayoutLocation location;
        std::string depth;
        if (!(words >> location.group >> location.kind >> depth) || !std::getline(words >> std::ws, location.path))
            continue;
        location.recursive = depth == "recursive";
        locations.push_back(location);
    }
    return locations;
}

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

}  // namespace

int main(int argc, char** argv) {
    const bool laidOut = argc == 4 && !std::strcmp(argv[2], "--layout");
    if ((argc != 3 && !laidOut) || (std::strcmp(argv[1], "ours") && std::strcmp(argv[1], "reference"))) {
        std::fprintf(stderr, "usage: script_parse_side ours|reference LIBRARY_FOLDER | --layout LAYOUT_FILE\n");
        return 2;
    }
    const bool ours = !std::strcmp(argv[1], "ours");
    std::vector<LayoutLocation> layout;
    if (laidOut) {
        layout = readLayout(argv[3]);
        if (layout.empty()) {
            std::fprintf(stderr, "script_parse_side: the layout %s names no location\n", argv[3]);
            return 2;
        }
    } else {
        layout.push_back({"Library", "FileSystem", argv[2], false});
    }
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
        // The groups in the order they first appear; the engine's groups are in OGRE's global pool.
        std::vector<std::string> groupOrder;
        // The main thread's processor time: the parse runs on it, and a shared machine's load falls outside it.
        // Over a layout, locations are indexed as they are added, as the game's index adds them: counted and
        // timed too.
        double start = threadSeconds();
        counting = laidOut;
        for (const LayoutLocation& location : layout) {
            if (!groups.resourceGroupExists(location.group)) groups.createResourceGroup(location.group, true);
            if (std::find(groupOrder.begin(), groupOrder.end(), location.group) == groupOrder.end())
                groupOrder.push_back(location.group);
            // OGRE alone reads plain zips; the game's are scrambled, the same entries (the layout writes both,
            // the plain one under the suffix LibraryLayout.h names).
            const std::string path =
                location.kind == "Zip" && !ours ? location.path + ".plain" : location.path;
            groups.addResourceLocation(path, location.kind, location.group, location.recursive);
        }
        if (!laidOut) start = threadSeconds();
        if (ours) {
            const qv::ogre::ScriptsReadOnce readOnce;  // as the game's index parses its groups
            for (const std::string& group : groupOrder) groups.initialiseResourceGroup(group);
        } else {
            for (const std::string& group : groupOrder) groups.initialiseResourceGroup(group);
        }
        const double seconds = threadSeconds() - start;
        counting = false;

        auto& highLevel = Ogre::HighLevelGpuProgramManager::getSingleton();
        auto& assembler = Ogre::GpuProgramManager::getSingleton();
        const Held textures = heldBy(Ogre::TextureManager::getSingleton());
        std::printf("seconds %.6f\n", seconds);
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
            std::printf("count files opened %ld\n", filesOpened.load());
            std::printf("count folders listed %ld\n", foldersListed.load());
            std::printf("count program sources opened %ld\n", sourcesOpened.load());
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "script_parse_side: %s\n", failure.what());
        return 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);  // the engine's modules are never shut down
}
