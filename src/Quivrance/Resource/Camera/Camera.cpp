#include "Quivrance/Resource/Camera/Camera.h"

#include <Ogre.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace qv::resource {

Camera::~Camera() { destroyOgreObjects(); }

void Camera::setOgreObjects(Ogre::SceneManager* sceneManager, Ogre::Camera* camera, Ogre::SceneNode* node) {
    mSceneManager = sceneManager;
    mSceneManagerName = sceneManager ? sceneManager->getName() : std::string();
    mOgreCamera = camera;
    mCameraNode = node;
}

bool Camera::sceneManagerAlive() const {
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (!root || !mSceneManager) return false;
    const auto& managers = root->getSceneManagers();
    auto it = managers.find(mSceneManagerName);
    return it != managers.end() && it->second == mSceneManager;
}

bool Camera::hasOgreObjects() const {
    return mOgreCamera && mCameraNode && sceneManagerAlive() && mSceneManager->hasCamera(mName) &&
           mSceneManager->getCamera(mName) == mOgreCamera && mSceneManager->hasSceneNode(mName) &&
           mSceneManager->getSceneNode(mName) == mCameraNode;
}

void Camera::destroyOgreObjects() {
    // A destructor must not throw: every step checks that OGRE still has the
    // object, since the scene may have been cleared before the last handle went.
    if (sceneManagerAlive()) {
        for (const std::string& animation : mAnimationNames)
            if (mSceneManager->hasAnimation(animation)) mSceneManager->destroyAnimation(animation);
        // Both objects carry the camera's name; a pointer is used only once
        // the name lookup proved that OGRE still has that very object.
        if (mOgreCamera && mSceneManager->hasCamera(mName) && mSceneManager->getCamera(mName) == mOgreCamera) {
            if (mOgreCamera->isAttached()) mOgreCamera->detachFromParent();
            mSceneManager->destroyCamera(mOgreCamera);
        }
        if (mCameraNode && mSceneManager->hasSceneNode(mName) && mSceneManager->getSceneNode(mName) == mCameraNode)
            mSceneManager->destroySceneNode(mCameraNode);
    }
    mAnimationStates.clear();
    mAnimationNames.clear();
    mOgreCamera = nullptr;
    mCameraNode = nullptr;
    mFovValue.reset();
    mTakes.clear();
}

void Camera::setAnimationStates(const std::vector<Ogre::AnimationState*>& states) {
    mAnimationStates = states;
    mAnimationNames.clear();
    for (Ogre::AnimationState* state : states) mAnimationNames.push_back(state->getAnimationName());
}

Ogre::Vector3 Camera::getTranslation() const {
    return mCameraNode->getOrientation().Inverse() * mCameraNode->getPosition();
}

void Camera::setTranslation(const Ogre::Vector3& v) {
    mCameraNode->setPosition(Ogre::Vector3::ZERO);
    mCameraNode->translate(v, Ogre::Node::TS_LOCAL);
}

void Camera::setTranslationInWorld(const Ogre::Vector3& v) {
    mCameraNode->setPosition(Ogre::Vector3::ZERO);
    mCameraNode->translate(v, Ogre::Node::TS_WORLD);
}

Ogre::Vector3 Camera::worldToScreen(const Ogre::Vector3& point) const {
    Ogre::Matrix4 m = mOgreCamera->getProjectionMatrix() * Ogre::Matrix4(mOgreCamera->getViewMatrix(true));
    Ogre::Vector3 p = m * point;
    return Ogre::Vector3((p.x + 1) * 0.5f, (p.y + 1) * 0.5f, (p.z + 1) * 0.5f);
}

}  // namespace qv::resource

// The files after this one in a unity batch keep the warning.
#pragma GCC diagnostic pop
