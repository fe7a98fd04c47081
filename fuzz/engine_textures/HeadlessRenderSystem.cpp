/*
 * Builds this render system's capability set once at construction and deletes it at destruction;
 * the current set points at the same object as the real one.
 */
#include "fuzz/engine_textures/HeadlessRenderSystem.h"

#include <OgreRenderSystemCapabilities.h>

namespace qvfuzz {

HeadlessRenderSystem::HeadlessRenderSystem() {
    mRealCapabilities = createRenderSystemCapabilities();
    // Both pointers share one object, so only the real one is deleted below.
    mCurrentCapabilities = mRealCapabilities;
}

HeadlessRenderSystem::~HeadlessRenderSystem() {
    delete mRealCapabilities;
    // Both are cleared because they pointed at the one object just deleted.
    mRealCapabilities = mCurrentCapabilities = nullptr;
}

const Ogre::String& HeadlessRenderSystem::getName() const {
    static const Ogre::String name = "Headless Rendering Subsystem";
    return name;
}

Ogre::RenderSystemCapabilities* HeadlessRenderSystem::createRenderSystemCapabilities() const {
    auto* caps = new Ogre::RenderSystemCapabilities();
    caps->setRenderSystemName(getName());
    caps->setNumTextureUnits(16);
    // Each listed capability is switched on; any capability not listed keeps whatever the new
    // object starts with.
    for (Ogre::Capabilities capability :
         {Ogre::RSC_FIXED_FUNCTION, Ogre::RSC_AUTOMIPMAP_COMPRESSED, Ogre::RSC_TEXTURE_COMPRESSION,
          Ogre::RSC_TEXTURE_COMPRESSION_DXT, Ogre::RSC_NON_POWER_OF_2_TEXTURES, Ogre::RSC_TEXTURE_FLOAT,
          Ogre::RSC_TEXTURE_3D, Ogre::RSC_TEXTURE_2D_ARRAY, Ogre::RSC_TEXTURE_1D, Ogre::RSC_ANISOTROPY,
          Ogre::RSC_HWSTENCIL})
        caps->setCapability(capability);
    return caps;
}

}  // namespace qvfuzz
