#pragma once
// The movie manager's one render-queue listener, added to the scene managers
// "default" and "overlaySceneManager": when OGRE starts its overlay queue in
// a viewport that shows overlays, the manager draws its movies there (only
// the subtitles in the cut-scene overlay scene).

#include <OGRE/OgreRenderQueueListener.h>

namespace qv::resource {

class FMoviesManager;

class FMoviesRenderQueueListener : public Ogre::RenderQueueListener {
public:
    static constexpr const char* kOverlayScene = "overlaySceneManager";

    explicit FMoviesRenderQueueListener(FMoviesManager& manager) : mManager(manager) {}

    void renderQueueStarted(Ogre::uint8 queueGroupId, const Ogre::String& invocation, bool& skipThisInvocation) override;

private:
    FMoviesManager& mManager;
};

}  // namespace qv::resource
