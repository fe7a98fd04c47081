#include "Quivrance/Loader/Checks/ScriptParseMemory.h"

#include <OgreResourceGroupManager.h>
#include <OgreScriptCompiler.h>
#include <OgreScriptLoader.h>
#include <OGRE/Overlay/OgreFontManager.h>
#include <OGRE/Overlay/OgreOverlayManager.h>

#include <new>
#include <string>

#include "Platform/Files/DataSizeBounds.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/ScriptFileNames.h"

namespace qv::loader {

namespace {

class MemoryGuardedScripts : public Ogre::ScriptLoader {
public:
    void take(Ogre::ScriptLoader* compiler) {
        inner = compiler;
        order = compiler->getLoadingOrder();
    }
    const Ogre::StringVector& getScriptPatterns() const override { return inner->getScriptPatterns(); }
    Ogre::Real getLoadingOrder() const override { return order; }
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override {
        // Taken before the parse for the report; a null stream gives an empty name and a size of
        // 0.
        const std::string file = stream ? scriptFileSaid(stream->getName()) : std::string();
        const std::size_t size = stream ? stream->size() : 0;
        try {
            inner->parseScript(stream, groupName);
        } catch (const std::bad_alloc&) {
            qv::core::reportDataError(file, qv::platform::memoryRanOutText("OGRE's compiler parsed its " +
                                                                           std::to_string(size) + " bytes") +
                                                "; what it defined before stays, the rest is not read");
        }
    }

private:
    Ogre::ScriptLoader* inner = nullptr;
    // Kept: OGRE asks it again when the guard is taken out, perhaps after
    // the compiler is gone.
    Ogre::Real order = 0;
};

}  // namespace

void installScriptParseMemoryGuard() {
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    // Without a ResourceGroupManager there is nowhere to register, so nothing is installed.
    if (!groups) return;
    // The compiler's own scripts, and the overlays' and fonts', whose
    // managers hand them to it.
    static MemoryGuardedScripts guards[3];
    Ogre::ScriptLoader* const loaders[3] = {Ogre::ScriptCompilerManager::getSingletonPtr(),
                                            Ogre::OverlayManager::getSingletonPtr(),
                                            Ogre::FontManager::getSingletonPtr()};
    for (std::size_t at = 0; at < 3; ++at) {
        // A manager that does not exist yet is skipped, and its guard stays unregistered.
        if (!loaders[at]) continue;
        // Taken out first so that a second install does not register the same guard twice.
        groups->_unregisterScriptLoader(&guards[at]);
        // The loader itself is removed so that its scripts reach it only through the guard.
        groups->_unregisterScriptLoader(loaders[at]);
        guards[at].take(loaders[at]);
        groups->_registerScriptLoader(&guards[at]);
    }
}

}  // namespace qv::loader
