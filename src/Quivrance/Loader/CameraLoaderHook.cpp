/*
 * Installs a loader that reads an animated-camera file into a camera's animation states and takes.
 * Before reading, it notes which of the two animation names (the camera's name, and that name plus
 * "FOV") already exist. It does this so that, on an exception or an unreadable document, only the
 * animations this load created are destroyed before the error goes on.
 */
#include "Quivrance/Loader/CameraLoaderHook.h"

#include "Quivrance/Loader/AnimatedCameraLoader.h"
#include "Quivrance/Resource/Camera/CameraManager.h"

#include <Ogre.h>

#include <stdexcept>

namespace qv::loader {

namespace {

// Destroys the animations (and their states) named after the camera that did
// not exist before the failed load.
void destroyNewAnimations(Ogre::SceneManager* sceneManager, const std::vector<std::string>& names,
                          const std::vector<bool>& existedBefore) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Animations that existed before the load are left in place.
        if (existedBefore[i]) continue;
        if (sceneManager->hasAnimationState(names[i])) sceneManager->destroyAnimationState(names[i]);
        if (sceneManager->hasAnimation(names[i])) sceneManager->destroyAnimation(names[i]);
    }
}

void loadAnimatedCamera(qv::resource::Camera& camera, const std::string& fileName, const std::string& group,
                        Ogre::SceneManager* sceneManager, const Ogre::AnimableValuePtr& fovValue) {
    Ogre::Camera* ogreCamera = camera.ogreCamera();
    if (!ogreCamera || !sceneManager) throw std::runtime_error("Animated camera '" + fileName + "' has no OGRE camera");
    const std::vector<std::string> names = {ogreCamera->getName(), ogreCamera->getName() + "FOV"};
    std::vector<bool> existedBefore;
    // This must be taken before load runs, since load creates animations under these names.
    for (const std::string& name : names) existedBefore.push_back(sceneManager->hasAnimation(name));

    AnimatedCameraLoader loader(sceneManager);
    std::vector<Ogre::AnimationState*> states;
    try {
        states = loader.load(group, ogreCamera, fovValue, fileName);
    } catch (...) {
        destroyNewAnimations(sceneManager, names, existedBefore);
        throw;
    }
    // An unreadable file does not throw from load; it only leaves documentRead false, so it is
    // turned into an error here.
    if (!loader.documentRead()) {
        destroyNewAnimations(sceneManager, names, existedBefore);
        throw std::runtime_error("Animated camera file '" + fileName + "' cannot be read as XML");
    }
    // The camera is changed only after a successful load, so a failure leaves its states and takes
    // as they were.
    camera.setAnimationStates(states);
    camera.takes() = loader.takes;
}

}  // namespace

void installAnimatedCameraLoader() { qv::resource::CameraManager::setAnimatedCameraLoader(&loadAnimatedCamera); }

}  // namespace qv::loader
