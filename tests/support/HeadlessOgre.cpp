/*
 * Starts an OGRE root with no render system and adds only the parts asked for, in an order where
 * each step finds the managers it needs already made.
 */
#include "tests/support/HeadlessOgre.h"

#include "tests/support/HeadlessBufferManager.h"
#include "tests/support/OgreTestLog.h"

#include <Ogre.h>
#include <Overlay/OgreOverlaySystem.h>

namespace qvtest {

Ogre::Root& startHeadlessOgre(const std::string& logName, const HeadlessOgreParts& parts) {
    // A running root is returned as it is, so parts asked for by a later call are not added.
    if (Ogre::Root* running = Ogre::Root::getSingletonPtr()) return *running;
    startOgreTestLog(logName);
    auto* root = new Ogre::Root("", "", "");
    // These objects are not kept or deleted here; they live on as OGRE's singletons.
    if (parts.overlays) new Ogre::OverlaySystem();
    if (parts.particles) new Ogre::DefaultTextureManager();
    if (parts.hardwareBuffers) new HeadlessBufferManager();
    if (parts.particles) root->loadPlugin(std::string(QV_OGRE_PLUGIN_DIR) + "/Plugin_ParticleFX");
    // The particle plug-in needs the default material, which initialising the material manager
    // makes.
    if (parts.defaultMaterial || parts.particles) Ogre::MaterialManager::getSingleton().initialise();
    if (parts.particles) Ogre::ParticleSystemManager::getSingleton()._initialise();
    if (parts.defaultScene)
        root->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME, "default");
    return *root;
}

}  // namespace qvtest
