/*
 * Sends OGRE's overlay render queue to the movie manager: each time that queue starts in a
 * viewport with overlays enabled, the manager draws, keeping to the subtitles when the camera's
 * scene is the cut-scene overlay scene.
 */
#include "Quivrance/Resource/FMovies/FMoviesRenderQueueListener.h"

#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreViewport.h>

#include "Quivrance/Resource/FMovies/FMoviesManager.h"

namespace qv::resource {

void FMoviesRenderQueueListener::renderQueueStarted(Ogre::uint8 queueGroupId, const Ogre::String&, bool&) {
    if (queueGroupId != Ogre::RENDER_QUEUE_OVERLAY) return;
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    Ogre::RenderSystem* renderSystem = root ? root->getRenderSystem() : nullptr;
    Ogre::Viewport* viewport = renderSystem ? renderSystem->_getViewport() : nullptr;
    if (!viewport || !viewport->getOverlaysEnabled()) return;
    // A viewport with no camera, or a camera with no scene manager, counts as the main scene and
    // gets every overlay.
    Ogre::SceneManager* scene = viewport->getCamera() ? viewport->getCamera()->getSceneManager() : nullptr;
    mManager.drawOverlays(scene && scene->getName() == kOverlayScene);
}

}  // namespace qv::resource
