#pragma once
#include <string>
#include <vector>

#include <OGRE/OgreRenderTargetListener.h>

namespace Ogre {
class RenderTarget;
class Viewport;
}  // namespace Ogre

namespace qv::game {

// Notes whether a viewport of a watched target was drawn. A viewport's
// compositor chain renders its targets while the viewport is drawn, so in a
// frame that did not draw it (the window hidden or covered by another) none
// of them was rendered.
class ViewportDrawnFlag : public Ogre::RenderTargetListener {
public:
    ViewportDrawnFlag() = default;
    ViewportDrawnFlag(const ViewportDrawnFlag&) = delete;
    ViewportDrawnFlag& operator=(const ViewportDrawnFlag&) = delete;
    ~ViewportDrawnFlag() override;

    // Watches target (once, also when asked again); stops watching the
    // earlier one while it still exists.
    void watch(Ogre::RenderTarget* target);
    // Whether viewport was drawn since the last call, which forgets it.
    bool takeDrawn(const Ogre::Viewport* viewport);

    void postViewportUpdate(const Ogre::RenderTargetViewportEvent& event) override;

private:
    void unwatch();

    Ogre::RenderTarget* mTarget = nullptr;
    // OGRE may have destroyed the target by the time the flag goes: it is
    // looked up by name before it is touched.
    std::string mTargetName;
    std::vector<const Ogre::Viewport*> mDrawn;
};

}  // namespace qv::game
