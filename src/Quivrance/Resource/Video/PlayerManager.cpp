/*
 * Keeps one video handle and shows that video's render texture on an OGRE overlay panel. The
 * constructor builds the overlay and its panel, and the destructor destroys them. setVideo
 * rewrites the first pass of one shared material so that it samples the video's texture, and
 * points the panel at that material. play shows the overlay before starting the video, and stop
 * hides it after stopping. The Lua functions in the anonymous namespace each forward to the
 * manager's instance; registerLuaClass exposes them.
 */
#include "Quivrance/Resource/Video/PlayerManager.h"

#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/Overlay/OgreOverlay.h>
#include <OGRE/Overlay/OgreOverlayContainer.h>
#include <OGRE/Overlay/OgreOverlayManager.h>

#include <stdexcept>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Resource/Video/Video.h"

namespace qv::resource {

namespace {

// Shared by every setVideo call: createOrRetrieve hands back the same material each time, so its
// pass is rewritten rather than a new material made.
const char* const kMaterial = "VideoMaterial";

PlayerManager* manager() { return PlayerManager::getInstance(); }

int luaSetVideo(lua_State* L) {
    manager()->setVideo(qv::core::luaCheckHandle<Video>(L, 1));
    return 0;
}
int luaReleaseVideo(lua_State*) {
    manager()->releaseVideo();
    return 0;
}
int luaPlay(lua_State*) {
    manager()->play();
    return 0;
}
int luaPause(lua_State*) {
    manager()->pause();
    return 0;
}
int luaStop(lua_State*) {
    manager()->stop();
    return 0;
}
int luaChangeViewport(lua_State* L) {
    // Shares of the screen; the panel may stand partly outside it.
    using qv::core::kWindowPoint;
    using qv::core::luaCheckedFloat;
    // Shares of the screen with y counted upwards; changeViewport converts y to OGRE's downward
    // overlay coordinates.
    const float x = luaCheckedFloat(L, 1, kWindowPoint), y = luaCheckedFloat(L, 2, kWindowPoint);
    const float width = luaCheckedFloat(L, 3, kWindowPoint), height = luaCheckedFloat(L, 4, kWindowPoint);
    manager()->changeViewport(x, y, width, height);
    return 0;
}
int luaSetZOrder(lua_State* L) {
    // OGRE asserts (ending the process) on an overlay z-order above 650;
    // -1 would wrap to 65535 on the way.
    static constexpr qv::core::LuaNumberRange kZOrder{0, 650, "z-order out of range (0 to 650)"};
    // The range check lets the cast fit unsigned short; a fraction is truncated, so 12.7 becomes
    // z-order 12.
    const lua_Number zOrder = qv::core::luaRequiredNumber(L, 1, kZOrder);
    manager()->setZOrder(static_cast<unsigned short>(zOrder));
    return 0;
}
int luaGetZOrder(lua_State* L) {
    lua_pushinteger(L, manager()->getZOrder());
    return 1;
}
int luaSetVisible(lua_State* L) {
    // A missing argument or nil reads as false, so setVisible() with no argument hides the
    // overlay.
    manager()->setVisible(lua_toboolean(L, 1) != 0);
    return 0;
}
int luaIsVisible(lua_State* L) {
    lua_pushboolean(L, manager()->isVisible());
    return 1;
}

}  // namespace

PlayerManager::PlayerManager() {
    // getSingleton cannot be used without a manager, so the check comes first and construction
    // fails with a message instead.
    if (!Ogre::OverlayManager::getSingletonPtr())
        throw std::runtime_error("PlayerManager: OGRE's overlay system is not set up");
    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    mOverlay = overlays.create("PlayerOverlay");
    mPanel = static_cast<Ogre::OverlayContainer*>(overlays.createOverlayElement("Panel", "PlayerPanel"));
    mOverlay->add2D(mPanel);
}

PlayerManager::~PlayerManager() {
    releaseVideo();
    // At shutdown the overlay manager may already be gone; the overlay and panel are then not
    // destroyed here.
    if (auto* overlays = Ogre::OverlayManager::getSingletonPtr()) {
        mOverlay->remove2D(mPanel);
        overlays->destroyOverlayElement(mPanel);
        overlays->destroy(mOverlay);
    }
}

void PlayerManager::setVideo(const qv::core::Handle<Video>& video) {
    // The new holder replaces any previous one, which drops the old handle.
    mVideo = std::make_unique<qv::core::Handle<Video>>(video);
    const std::string& group = Ogre::ResourceGroupManager::getSingleton().getWorldResourceGroupName();
    Ogre::MaterialPtr material = Ogre::static_pointer_cast<Ogre::Material>(Ogre::MaterialManager::getSingleton()
                                     .createOrRetrieve(kMaterial, group)
                                     .first);
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    // Clears the previous video's texture unit; with a null handle no unit is added, and the panel
    // shows the material without a texture.
    pass->removeAllTextureUnitStates();
    if (video) {
        // getTexture creates the render texture on its first call.
        Ogre::TextureUnitState* unit = pass->createTextureUnitState(video->getTexture()->getName(), 0);
        unit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
    }
    mPanel->setMaterialName(kMaterial, group);
}

void PlayerManager::releaseVideo() { mVideo.reset(); }

void PlayerManager::play() {
    // With no holder or a null handle nothing happens, and the overlay keeps its visibility.
    if (!mVideo || !*mVideo) return;
    mOverlay->show();
    (*mVideo)->play();
}

void PlayerManager::pause() {
    // Pausing leaves the overlay shown, so the paused frame stays on screen.
    if (mVideo && *mVideo) (*mVideo)->pause();
}

void PlayerManager::stop() {
    if (!mVideo || !*mVideo) return;
    (*mVideo)->stop();
    mOverlay->hide();
}

void PlayerManager::changeViewport(float x, float y, float width, float height) {
    mPanel->setDimensions(width, height);
    // Converts the bottom-up y to OGRE's top-down position: y 0.1 with height 0.3 puts the panel's
    // top at 1 − 0.1 − 0.3 = 0.6.
    mPanel->setPosition(x, 1 - y - height);
}

void PlayerManager::setZOrder(unsigned short zOrder) { mOverlay->setZOrder(zOrder); }
unsigned short PlayerManager::getZOrder() const { return mOverlay->getZOrder(); }

void PlayerManager::setVisible(bool visible) {
    if (visible) mOverlay->show();
    else mOverlay->hide();
}

bool PlayerManager::isVisible() const { return mOverlay->isVisible(); }

// Only the video is dropped here; the overlay and panel live on until the destructor.
bool PlayerManager::release() {
    releaseVideo();
    return true;
}

void PlayerManager::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<PlayerManager>(), "PlayerManager");
    registrar.method<&luaSetVideo>("setVideo")
        .method<&luaReleaseVideo>("releaseVideo")
        .method<&luaPlay>("play")
        .method<&luaPause>("pause")
        .method<&luaStop>("stop")
        .method<&luaChangeViewport>("changeViewport")
        .method<&luaSetZOrder>("setZOrder")
        .method<&luaGetZOrder>("getZOrder")
        .method<&luaSetVisible>("setVisible")
        .method<&luaIsVisible>("isVisible");
    // Called after all methods are chained, so the class is published with all ten of them.
    registrar.publish();
}

}  // namespace qv::resource
