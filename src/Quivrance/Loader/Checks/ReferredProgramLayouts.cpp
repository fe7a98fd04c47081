#include "Quivrance/Loader/Checks/ReferredProgramLayouts.h"

#include <OgreGpuProgramManager.h>
#include <OgreResourceGroupManager.h>

#include "OgreChanges/GlslDeclaredArrays.h"
#include "OgreChanges/ResourceGroups.h"

namespace qv::loader {

namespace {

// Tells the layouts of each program OGRE removes or unloads.
class ProgramChanges : public Ogre::Resource::Listener, public Ogre::ResourceGroupListener {
public:
    explicit ProgramChanges(ReferredProgramLayouts& layouts) : mLayouts(layouts) {}
    void unloadingComplete(Ogre::Resource* program) override { mLayouts.drop(program); }
    void resourceRemove(const Ogre::ResourcePtr& resource) override { mLayouts.drop(resource.get()); }

private:
    ReferredProgramLayouts& mLayouts;
};

ProgramChanges& programChanges() {
    // OGRE keeps plain pointers to listeners: these live as long as the process.
    static ProgramChanges* changes = [] {
        auto* watch = new ProgramChanges(referredProgramLayouts());
        qv::ogre::listenToResourceGroups(*watch);
        return watch;
    }();
    return *changes;
}

}  // namespace

Ogre::GpuProgramParametersSharedPtr ReferredProgramLayouts::of(const std::string& program, const std::string& group) {
    const Ogre::GpuProgramPtr made = Ogre::GpuProgramManager::getSingleton().getByName(program, group);
    if (!made || !made->isSupported()) return {};
    ProgramChanges& changes = programChanges();
    {
        std::lock_guard<std::mutex> hold(mLock);
        const auto known = mLayouts.find(made.get());
        // A program once unreadable that OGRE may read now (its source set
        // anew) is laid out again; so is another program at the address of
        // one gone.
        if (known != mLayouts.end() && known->second.parameters && known->second.program.lock() == made)
            return known->second.parameters;
        if (known != mLayouts.end()) mLayouts.erase(known);
    }
    Ogre::GpuProgramParametersSharedPtr layout;
    try {
        layout = made->hasDefaultParameters() ? made->getDefaultParameters() : made->createParameters();
    } catch (const Ogre::Exception&) {
        // its compilation failed: OGRE sets no parameter on it either
    }
    // OGRE reads the program as it lays it out: one it cannot read takes no parameter.
    if (layout && !made->isSupported()) layout.reset();
    // Its arrays as the driver sizes them, before a pass lays them out.
    if (layout) qv::ogre::giveGlslArraysTheirDeclaredSizes(*made, *layout);
    made->addListener(&changes);  // once: OGRE keeps its listeners in a set
    std::lock_guard<std::mutex> hold(mLock);
    ++mLaidOut;
    const Layout& kept = mLayouts[made.get()] = Layout{made, layout};
    return kept.parameters;
}

std::size_t ReferredProgramLayouts::laidOut() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mLaidOut;
}

void ReferredProgramLayouts::drop(const Ogre::Resource* program) {
    std::lock_guard<std::mutex> hold(mLock);
    mLayouts.erase(program);
}

ReferredProgramLayouts& referredProgramLayouts() {
    static ReferredProgramLayouts* layouts = new ReferredProgramLayouts();
    return *layouts;
}

}  // namespace qv::loader
