// What the engine's movie manager needs of the movie renderer over OGRE:
// bracketing a movie pass, handing the renderer its device, the render
// configuration installed on the loader, and movie images that show OGRE
// textures (the frames of a video).
#pragma once

#include <OGRE/OgreTexture.h>

class GImageInfoBaseImpl;
class GMvRenderConfig;

class AbstractGMvOgreRenderSystemAdapter
{
public:
    virtual ~AbstractGMvOgreRenderSystemAdapter() {}
    // One movie drawing pass, inside OGRE's rendering of a viewport.
    virtual void beginDisplay() = 0;
    virtual void endDisplay() = 0;
    // Gives the renderer its device (once; later calls do nothing).
    virtual void attach() = 0;
    // The render configuration, with a reference for the caller.
    virtual GMvRenderConfig* getRenderConfig() = 0;
    // The image draws whatever the OGRE texture holds from now on.
    virtual void useOgreTexture(GImageInfoBaseImpl* image, Ogre::TexturePtr texture) = 0;
    // The image draws its own pixels again.
    virtual void resetTexture(GImageInfoBaseImpl* image) = 0;
    // Called after the movie manager unlinked its unreferenced templates.
    virtual void onTemplatesUnlinked() = 0;
};
