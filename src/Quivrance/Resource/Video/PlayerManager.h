#pragma once
// Shows one video above the 3D scene, full screen or in a rectangle, on an
// OGRE overlay panel whose material shows the video's render texture.

#include <memory>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Core/ReferenceCounted.h"

namespace Ogre {
class Overlay;
class OverlayContainer;
}  // namespace Ogre

namespace qv::resource {

class Video;

class PlayerManager : public qv::core::Manager<PlayerManager> {
public:
    // Creates the overlay "PlayerOverlay" with its panel "PlayerPanel"
    // (needs OGRE's overlay system).
    PlayerManager();
    ~PlayerManager() override;

    void setVideo(const qv::core::Handle<Video>& video);
    void releaseVideo();
    const qv::core::Handle<Video>* video() const { return mVideo.get(); }
    void play();
    void pause();
    void stop();
    // Fractions of the screen; y counts upwards from the bottom edge.
    void changeViewport(float x, float y, float width, float height);
    void setZOrder(unsigned short zOrder);
    unsigned short getZOrder() const;
    void setVisible(bool visible);
    bool isVisible() const;

    bool release() override;

    Ogre::Overlay* overlay() const { return mOverlay; }
    Ogre::OverlayContainer* panel() const { return mPanel; }

    static void registerLuaClass();

private:
    // The current video, held apart so that no video means no holder.
    std::unique_ptr<qv::core::Handle<Video>> mVideo;
    Ogre::Overlay* mOverlay = nullptr;
    Ogre::OverlayContainer* mPanel = nullptr;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::PlayerManager, "class qv::resource::PlayerManager")
