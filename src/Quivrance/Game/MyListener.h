#pragma once
#include <OGRE/OgreResourceGroupManager.h>

namespace qv::game {

// Sleeps 1 ms around script parsing and resource loading so that the
// loading-screen and intro threads get the processor while resources load,
// and draws the intro's pending frame there.
class MyListener : public Ogre::ResourceGroupListener {
public:
    void resourceGroupScriptingStarted(const Ogre::String&, size_t) override {}
    void scriptParseStarted(const Ogre::String&, bool&) override;
    void scriptParseEnded(const Ogre::String&, bool) override;
    void resourceGroupScriptingEnded(const Ogre::String&) override {}
    void resourceGroupLoadStarted(const Ogre::String&, size_t) override {}
    void resourceLoadStarted(const Ogre::ResourcePtr&) override;
    void resourceLoadEnded() override;
    void worldGeometryStageStarted(const Ogre::String&) override {}
    void worldGeometryStageEnded() override {}
    void resourceGroupLoadEnded(const Ogre::String&) override {}
};

}  // namespace qv::game
