// One side of resource_script_parse_bench, as a process of its own (the
// engine's OGRE changes, once installed, cannot be taken off again):
//   script_parse_side ours|reference LIBRARY_FOLDER
// starts OGRE as the game does (GL render system, particle plug-in, image
// codec, overlay system, a window), and for "ours" installs the engine's
// changes to OGRE as the resource module's start-up does, with its checks of
// scripts; then initialises a resource group over the folder, as the game's
// index does, timing that parse (the main thread's processor time). It prints the seconds and what OGRE holds
// afterwards, one "key value" a line; what the side says on its error stream
// (the engine's data errors, OGRE's compiler errors) goes to its own.
#include <OGRE/Ogre.h>
#include <OGRE/OgreHighLevelGpuProgramManager.h>
#include <OGRE/Overlay/OgreFontManager.h>
#include <OGRE/Overlay/OgreOverlayManager.h>
#include <OGRE/Overlay/OgreOverlaySystem.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "OgreChanges/ScriptsReadOnce.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ResourceModule.h"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "ours") && std::strcmp(argv[1], "reference"))) {
        std::fprintf(stderr, "usage: script_parse_side ours|reference LIBRARY_FOLDER\n");
        return 2;
    }
    const bool ours = !std::strcmp(argv[1], "ours");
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
        // The engine's groups are in OGRE's global pool.
        groups.createResourceGroup("Library", true);
        groups.addResourceLocation(argv[2], "FileSystem", "Library");
        // The main thread's processor time: the parse runs on it, and a shared machine's load falls outside it.
        const double start = threadSeconds();
        if (ours) {
            const qv::ogre::ScriptsReadOnce readOnce;  // as the game's index parses its groups
            groups.initialiseResourceGroup("Library");
        } else {
            groups.initialiseResourceGroup("Library");
        }
        const double seconds = threadSeconds() - start;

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
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "script_parse_side: %s\n", failure.what());
        return 1;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);  // the engine's modules are never shut down
}
