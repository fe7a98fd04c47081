/*
 * Checks that unloadUnreferenced unloads only loaded resources that nothing outside OGRE still
 * holds, and returns how many it unloaded. A minimal resource type and manager, registered with
 * OGRE's resource group manager for the manager's lifetime, supply the resources.
 */
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreResourceManager.h>

#include "ResourceTestEnvironment.h"
#include "OgreChanges/ResourceGroups.h"
#include "OgreChanges/UnreferencedSweep.h"

namespace {

class PlainResource : public Ogre::Resource {
public:
    using Ogre::Resource::Resource;

protected:
    void loadImpl() override {}
    void unloadImpl() override {}
};

class PlainManager : public Ogre::ResourceManager {
public:
    // Registers in the constructor and unregisters in the destructor, so the manager can live on
    // the test's stack.
    PlainManager() {
        mResourceType = "QvTestPlain";
        mLoadOrder = 1000;
        Ogre::ResourceGroupManager::getSingleton()._registerResourceManager(mResourceType, this);
    }
    ~PlainManager() override { Ogre::ResourceGroupManager::getSingleton()._unregisterResourceManager(mResourceType); }

protected:
    Ogre::Resource* createImpl(const Ogre::String& name, Ogre::ResourceHandle handle, const Ogre::String& group,
                               bool isManual, Ogre::ManualResourceLoader* loader,
                               const Ogre::NameValuePairList*) override {
        return new PlainResource(this, name, handle, group, isManual, loader);
    }
};

TEST(UnreferencedSweepTest, OnlyResourcesNothingButOgreUsesAreUnloaded) {
    qvtest::ensureEngine();
    qv::ogre::ensureResourceGroup("SweepGroup");
    PlainManager manager;
    Ogre::ResourcePtr kept = manager.createResource("kept", "SweepGroup");
    // Only the manager holds "dropped" after this line, while the test keeps its own pointer to
    // "kept".
    manager.createResource("dropped", "SweepGroup")->load();
    kept->load();

    EXPECT_EQ(qv::ogre::unloadUnreferenced(manager), 1u);
    EXPECT_TRUE(kept->isLoaded());
    EXPECT_FALSE(manager.getResourceByName("dropped", "SweepGroup")->isLoaded());

    kept.reset();
    // Once the test drops its pointer, "kept" is swept too. "dropped" is already unloaded and is
    // not counted, so the result is again 1.
    EXPECT_EQ(qv::ogre::unloadUnreferenced(manager), 1u);
    // Removes the resources before the manager is destroyed at the end of the scope.
    manager.removeAll();
}

}  // namespace
