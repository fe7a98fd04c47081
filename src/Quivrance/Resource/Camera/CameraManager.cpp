/*
 * Creates OGRE-backed cameras and keeps them in one table by identifier, where a separate key also
 * holds the current camera. The default camera is built on first request and shown in the game
 * window's main viewport; animated cameras are built from a file and rolled back when reading
 * fails. In MODE_LRE OGRE's vertical angle is used as given; otherwise the manager converts to and
 * from a reference aspect, and a mode or aspect change reconverts every camera. An overlay
 * viewport at z-order 1 uses visibility masks to draw objects flagged 4 over the main view.
 */
#include "Quivrance/Resource/Camera/CameraManager.h"

#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Loader/AnimatedCameraLoader.h"
#include "Quivrance/Resource/Camera/AnimableFOVValue.h"
#include "Quivrance/Resource/Effects/PostFXManager.h"

#include <Ogre.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qv::resource {

using qv::core::Handle;

namespace {

// Destroys the animations (and their states) named after the camera that did
// not exist before a failed load.
void destroyNewAnimations(Ogre::SceneManager* sceneManager, const std::vector<std::string>& names,
                          const std::vector<bool>& existedBefore) {
    // existedBefore runs parallel to names; only animations absent before the load are removed,
    // each state before its animation, so a failure never destroys one that was already there.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (existedBefore[i]) continue;
        if (sceneManager->hasAnimationState(names[i])) sceneManager->destroyAnimationState(names[i]);
        if (sceneManager->hasAnimation(names[i])) sceneManager->destroyAnimation(names[i]);
    }
}

// Reads an animated-camera file into the camera (animation states, takes and
// the field-of-view track on fovValue). A file that cannot be found or parsed
// throws std::runtime_error after destroying any animation the reader created
// for this camera, so a failed link leaves nothing behind.
void readAnimatedCameraFile(Camera& camera, const std::string& fileName, const std::string& group,
                            Ogre::SceneManager* sceneManager, const Ogre::AnimableValuePtr& fovValue) {
    Ogre::Camera* ogreCamera = camera.ogreCamera();
    if (!ogreCamera || !sceneManager) throw std::runtime_error("Animated camera '" + fileName + "' has no OGRE camera");
    const std::vector<std::string> names = {ogreCamera->getName(), ogreCamera->getName() + "FOV"};
    std::vector<bool> existedBefore;
    // Recorded before loading, so the rollback can tell the animations the loader made from ones
    // already present.
    for (const std::string& name : names) existedBefore.push_back(sceneManager->hasAnimation(name));

    qv::loader::AnimatedCameraLoader loader(sceneManager);
    std::vector<Ogre::AnimationState*> states;
    try {
        states = loader.load(group, ogreCamera, fovValue, fileName);
    } catch (...) {
        destroyNewAnimations(sceneManager, names, existedBefore);
        throw;
    }
    // A load that returns without having read the document counts as a failure too, with the same
    // rollback.
    if (!loader.documentRead()) {
        destroyNewAnimations(sceneManager, names, existedBefore);
        throw std::runtime_error("Animated camera file '" + fileName + "' cannot be read as XML");
    }
    // States and takes reach the camera only after a successful read.
    camera.setAnimationStates(states);
    camera.takes() = loader.takes;
}

// Null when there is no OGRE root, no render system or no window under kGameWindowName; callers
// then skip all viewport work.
Ogre::RenderTarget* gameWindow() {
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    Ogre::RenderSystem* rs = root ? root->getRenderSystem() : nullptr;
    return rs ? rs->getRenderTarget(PostFXManager::kGameWindowName) : nullptr;
}

Ogre::ColourValue backgroundColour() {
    // 0xRRGGBBAA: read as a number, since a red byte of 0x80 and more is past
    // the largest int; a negative value keeps its 32-bit pattern.
    double number = qv::core::configNumber("backgroundColour");
    if (std::isnan(number)) number = 0;
    // Example: 0xFF000080 arrives as 4278190208 and yields red 1, green 0, blue 0, alpha 128/255;
    // -1 becomes 0xFFFFFFFF, all channels 1. Out-of-range values are clamped first, and NaN was
    // set to 0, giving transparent black.
    const auto rgba = static_cast<std::uint32_t>(
        static_cast<std::int64_t>(std::clamp(number, double(INT32_MIN), double(UINT32_MAX))));
    const float k = 1.0f / 255.0f;
    return Ogre::ColourValue(float((rgba >> 24) & 0xFF) * k, float((rgba >> 16) & 0xFF) * k,
                             float((rgba >> 8) & 0xFF) * k, float(rgba & 0xFF) * k);
}

double fovOf(const Ogre::Camera* camera) { return camera->getFOVy().valueRadians(); }

void setFov(Ogre::Camera* camera, double fovy) { camera->setFOVy(Ogre::Radian(Ogre::Real(fovy))); }

int luaGetDefaultCamera(lua_State* L) {
    qv::core::luaPushHandle(CameraManager::getInstance()->getDefaultCamera(), L);
    return 1;
}

// The handle is taken before the stack is cleared and keeps the camera alive for the call.
int luaSetCurrentCamera(lua_State* L) {
    Handle<Camera> camera = qv::core::luaCheckHandle<Camera>(L, 1);
    lua_settop(L, 0);
    CameraManager::getInstance()->setCurrentCamera(camera);
    return 0;
}

int luaGetCurrentCamera(lua_State* L) {
    qv::core::luaPushHandle(CameraManager::getInstance()->getCurrentCamera(), L);
    return 1;
}

}  // namespace

// The scene manager named "default" must exist when the manager is constructed; it serves the
// default camera and animated cameras given no scene manager.
CameraManager::CameraManager() { mSceneManager = Ogre::Root::getSingleton().getSceneManager("default"); }

CameraManager::~CameraManager() = default;

// Skips the current-camera entry, so the current camera is not converted a second time, and skips
// empty handles and cameras without an OGRE camera.
template <class F> void CameraManager::forEachCamera(F f) {
    for (auto& entry : mCameras) {
        if (entry.first == kCurrentKey || !entry.second || !entry.second->ogreCamera()) continue;
        f(entry.second->ogreCamera());
    }
}

// Built once: later calls return the stored handle.
Handle<Camera> CameraManager::getDefaultCamera() {
    auto found = mCameras.find(kDefaultKey);
    if (found != mCameras.end()) return found->second;

    // The handle owns what is built so far: if a step throws, the camera's
    // destructor removes the OGRE objects already made.
    Handle<Camera> camera(new Camera());
    camera->setName(kDefaultKey);
    Ogre::Camera* ogreCamera = mSceneManager->createCamera(kDefaultKey);
    // Recorded before the node exists, so if node creation throws, the camera's destructor still
    // destroys the OGRE camera.
    camera->setOgreObjects(mSceneManager, ogreCamera, nullptr);
    Ogre::SceneNode* node = mSceneManager->getRootSceneNode()->createChildSceneNode(
        kDefaultKey, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    camera->setOgreObjects(mSceneManager, ogreCamera, node);
    // A fixed yaw axis keeps lookAt and yaw turning about world +Y, so the default camera does not
    // roll.
    node->setFixedYawAxis(true, Ogre::Vector3::UNIT_Y);
    node->attachObject(ogreCamera);
    ogreCamera->setPosition(Ogre::Vector3::ZERO);
    ogreCamera->setOrientation(Ogre::Quaternion::IDENTITY);
    ogreCamera->setAspectRatio(Ogre::Real(mAspectRatio));
    // A new OGRE camera holds a raw angle, converted here like every other camera in this mode. At
    // aspect 16/9, OGRE's default pi/4 becomes about 0.603 rad, since tan(fov/2) is scaled by 1 /
    // (16/9 * 0.75) = 0.75.
    if (mAnamorphoseMode == MODE_TBC) convertFovForMode(ogreCamera, MODE_TBC);

    if (Ogre::RenderTarget* window = gameWindow()) {
        // The window may already carry a main viewport (opened before the
        // cameras existed): reuse it instead of failing on a second one.
        Ogre::Viewport* viewport = window->hasViewportWithZOrder(0)
                                       ? window->getViewportByZOrder(0)
                                       : window->addViewport(ogreCamera, 0, 0, 0, 1, 1);
        viewport->setCamera(ogreCamera);
        viewport->setBackgroundColour(backgroundColour());
    }
    // Stored under its key before setCurrentCamera adds the current entry, so the table holds the
    // camera twice.
    mCameras[kDefaultKey] = camera;
    setCurrentCamera(camera);
    return camera;
}

// Cached by identifier: a second call returns the same camera even when a different scene manager
// is passed.
Handle<Camera> CameraManager::loadAnimatedCamera(const std::string& identifier, Ogre::SceneManager* sceneManager) {
    auto found = mCameras.find(identifier);
    if (found != mCameras.end()) return found->second;
    if (!sceneManager) sceneManager = mSceneManager;

    // Until the camera is in the table, the local handle is its only owner:
    // a missing file or a failing loader destroys the OGRE camera and node
    // again, so a later call with the same identifier can succeed.
    Handle<Camera> camera(new Camera());
    camera->setName(identifier);
    Ogre::Camera* ogreCamera = sceneManager->createCamera(identifier);
    camera->setOgreObjects(sceneManager, ogreCamera, nullptr);
    Ogre::SceneNode* node = sceneManager->getRootSceneNode()->createChildSceneNode(identifier);
    camera->setOgreObjects(sceneManager, ogreCamera, node);
    node->attachObject(ogreCamera);
    ogreCamera->setPosition(Ogre::Vector3::ZERO);
    ogreCamera->setOrientation(Ogre::Quaternion::IDENTITY);
    // The node takes the camera's zero position and identity orientation.
    node->setPosition(ogreCamera->getPosition());
    node->setOrientation(ogreCamera->getOrientation());
    // The camera keeps the field-of-view animable, so it lives as long as the camera.
    Ogre::AnimableValuePtr fovValue(new AnimableFOVValue(ogreCamera));
    camera->setFovValue(fovValue);

    const std::string group = qv::ogre::findGroupHolding(identifier);
    readAnimatedCameraFile(*camera, identifier, group, sceneManager, fovValue);

    // Aspect and mode conversion come after the file is read, so they apply to the field of view
    // the load left.
    ogreCamera->setAspectRatio(Ogre::Real(mAspectRatio));
    if (mAnamorphoseMode == MODE_TBC) convertFovForMode(ogreCamera, MODE_TBC);
    // Only a fully read camera enters the table.
    mCameras[identifier] = camera;
    return camera;
}

// Empty handles are ignored. Viewport 0 of the game window, when present, switches to this camera;
// then the current entry and post-effects follow.
void CameraManager::setCurrentCamera(const Handle<Camera>& camera) {
    if (!camera) return;
    if (Ogre::RenderTarget* window = gameWindow()) {
        if (window->getNumViewports() > 0) window->getViewport(0)->setCamera(camera->ogreCamera());
    }
    mCameras[kCurrentKey] = camera;
    PostFXManager::setCamera(camera->ogreCamera());
}

// An empty handle when no camera has been made current.
Handle<Camera> CameraManager::getCurrentCamera() const {
    auto found = mCameras.find(kCurrentKey);
    return found == mCameras.end() ? Handle<Camera>() : found->second;
}

// A count above 1 means another handle besides this entry holds the camera (the current-camera
// entry counts), so it stays; otherwise erasing drops the table's reference.
void CameraManager::unlink(const std::string& identifier) {
    auto found = mCameras.find(identifier);
    if (found == mCameras.end()) return;
    if (found->second && found->second->referenceCount() > 1) return;
    mCameras.erase(found);
}

// Identifiers are collected first because unlink erases from the table being iterated. The default
// and current entries are always kept.
void CameraManager::unlinkAllCameras() {
    std::vector<std::string> unused;
    for (const auto& entry : mCameras) {
        if (entry.first == kCurrentKey || entry.first == kDefaultKey) continue;
        if (entry.second && entry.second->referenceCount() == 1) unused.push_back(entry.first);
    }
    for (const std::string& identifier : unused) unlink(identifier);
}

void CameraManager::unlinkAll() {
    // Unused cameras are unlinked first, then every post-effect is removed.
    unlinkAllCameras();
    PostFXManager::removeAll();
}

// The default entry goes first, which lowers the count of a default camera that is also current,
// so unlinking the current entry can then drop it. Cameras other handles still hold stay, and
// release reports true either way.
bool CameraManager::release() {
    mCameras.erase(kDefaultKey);
    std::vector<std::string> identifiers;
    for (const auto& entry : mCameras) identifiers.push_back(entry.first);
    for (const std::string& identifier : identifiers) unlink(identifier);
    return true;
}

void CameraManager::notify(qv::core::Statistics& statistics) {
    // The count is the table's size, so the current-camera entry adds one: the default camera
    // alone, also current, gives 2.
    statistics.child("Quivrance").child("Cameras").setValue(std::uint32_t(mCameras.size()));
}

// Each camera's angle is converted into the new mode before the mode is stored; asking for the
// current mode does nothing.
void CameraManager::setAnamorphoseMode(int mode) {
    if (mode == mAnamorphoseMode) return;
    forEachCamera([&](Ogre::Camera* camera) { convertFovForMode(camera, mode); });
    mAnamorphoseMode = mode;
}

void CameraManager::setAspectRatio(double ratio) {
    if (ratio == mAspectRatio) return;
    if (mAnamorphoseMode == MODE_LRE) {
        forEachCamera([&](Ogre::Camera* camera) { camera->setAspectRatio(Ogre::Real(ratio)); });
    } else {
        forEachCamera([&](Ogre::Camera* camera) {
            // Keeps the horizontal extent: tan(fov/2) is scaled by old / new aspect. From 4/3 to
            // 16/9, fov 0.6 gives tan(0.3) * 0.75 ≈ 0.232, so about 0.456 rad.
            double f = 2 * std::atan(std::tan(fovOf(camera) / 2) * mAspectRatio / ratio);
            camera->setAspectRatio(Ogre::Real(ratio));
            setFov(camera, f);
        });
    }
    // Stored after the loop because the lambda reads the old ratio.
    mAspectRatio = ratio;
}

// In TBC mode the given angle is taken at kReferenceAspect and rescaled so its horizontal extent
// holds at the current aspect: tan(fovy/2) is multiplied by kReferenceAspect / aspect.
void CameraManager::setCameraFOVy(Ogre::Camera* camera, double fovy) {
    if (mAnamorphoseMode == MODE_LRE)
        setFov(camera, fovy);
    else
        setFov(camera, 2 * std::atan(std::tan(fovy / 2) * kReferenceAspect / mAspectRatio));
}

double CameraManager::getCameraFOVy(const Ogre::Camera* camera) const {
    double f = fovOf(camera);
    if (mAnamorphoseMode == MODE_LRE) return f;
    // Scales back by aspect * 0.75: at aspect 16/9 a raw 0.456 rad gives tan(0.228) * 16/9 * 0.75
    // ≈ 0.309, reported as about 0.6 rad.
    return 2 * std::atan(std::tan(f / 2) * mAspectRatio * 0.75);
}

// Uses the camera's own aspect, not the manager's: converting to LRE scales tan(fov/2) by aspect *
// 0.75, converting to TBC by its inverse, so a round trip returns the starting angle.
void CameraManager::convertFovForMode(Ogre::Camera* camera, int targetMode) {
    double a = camera->getAspectRatio();
    double k = targetMode == MODE_LRE ? a * 3 * 0.25 : 1 / (a * 3 * 0.25);
    setFov(camera, 2 * std::atan(std::tan(fovOf(camera) / 2) * k));
}

void CameraManager::showOverlayCamera(const Handle<Camera>& camera) {
    Ogre::RenderTarget* window = gameWindow();
    if (!window || !camera) return;
    // Bit value 4 is cleared from every existing viewport's mask, so objects whose flags are only
    // 4 are drawn just by the overlay viewport.
    for (unsigned short i = 0; i < window->getNumViewports(); ++i) window->getViewport(i)->setVisibilityMask(0xFFFFFFFB);
    // Z-order 1 draws after the main viewport; an existing one is reused.
    Ogre::Viewport* viewport = window->hasViewportWithZOrder(1)
                                   ? window->getViewportByZOrder(1)
                                   : window->addViewport(camera->ogreCamera(), 1, 0, 0, 1, 1);
    viewport->setCamera(camera->ogreCamera());
    viewport->setVisibilityMask(4);
    viewport->setOverlaysEnabled(true);
    // Only depth is cleared, so the main image stays behind the overlay's objects.
    viewport->setClearEveryFrame(true, Ogre::FBT_DEPTH);
}

void CameraManager::hideOverlayCamera() {
    Ogre::RenderTarget* window = gameWindow();
    if (!window) return;
    // Removing z-order 1 and restoring full masks undoes showOverlayCamera; with no overlay
    // viewport only the masks change.
    if (window->hasViewportWithZOrder(1)) window->removeViewport(1);
    for (unsigned short i = 0; i < window->getNumViewports(); ++i) window->getViewport(i)->setVisibilityMask(0xFFFFFFFF);
}

// getDefaultCamera called from Lua builds the default camera on first use, as it does from C++.
void CameraManager::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<CameraManager>(), "CameraManager");
    registrar.method<&luaGetDefaultCamera>("getDefaultCamera");
    registrar.method<&luaSetCurrentCamera>("setCurrentCamera");
    registrar.method<&luaGetCurrentCamera>("getCurrentCamera");
    registrar.publish();
}

}  // namespace qv::resource

// The files after this one in a unity batch keep the warning.
#pragma GCC diagnostic pop
