#pragma once
// The engine's camera: one OGRE camera carried by its own scene node, plus the
// animation states and takes that an animated-camera file gave it. The camera
// manager creates every camera; scripts hold them as handles.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"

#include <OgreAnimable.h>
#include <OgrePrerequisites.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

namespace qv::resource {

class Camera : public qv::core::ReferenceCounted<Camera>, public ResourceAlloc {
public:
    using Take = std::pair<double, double>;

    Camera() = default;
    ~Camera() override;

    Ogre::Camera* ogreCamera() const { return mOgreCamera; }
    Ogre::SceneNode* cameraNode() const { return mCameraNode; }
    const std::string& name() const { return mName; }
    std::list<Take>& takes() { return mTakes; }
    const std::vector<Ogre::AnimationState*>& animationStates() const { return mAnimationStates; }
    void setAnimationStates(const std::vector<Ogre::AnimationState*>& states);

    // Set by the camera manager while it builds the camera. The scene manager
    // is the one both objects were created in.
    void setOgreObjects(Ogre::SceneManager* sceneManager, Ogre::Camera* camera, Ogre::SceneNode* node);
    void setName(const std::string& name) { mName = name; }
    void setFovValue(const Ogre::AnimableValuePtr& value) { mFovValue = value; }

    // Destroys the states' animations, the OGRE camera and the node (each only
    // when OGRE still has it), then forgets them.
    void destroyOgreObjects();

    // True while OGRE still has the camera and node this camera was built with.
    bool hasOgreObjects() const;

    // Placement helpers shared by the Lua class.
    Ogre::Vector3 getTranslation() const;
    void setTranslation(const Ogre::Vector3& v);
    void setTranslationInWorld(const Ogre::Vector3& v);
    Ogre::Vector3 worldToScreen(const Ogre::Vector3& point) const;

    static void registerLuaClass();

private:
    bool sceneManagerAlive() const;

    std::list<Take> mTakes;
    Ogre::Camera* mOgreCamera = nullptr;
    std::string mName;
    std::vector<Ogre::AnimationState*> mAnimationStates;
    std::vector<std::string> mAnimationNames;  // to destroy them without touching a stale state
    Ogre::SceneNode* mCameraNode = nullptr;
    Ogre::SceneManager* mSceneManager = nullptr;
    std::string mSceneManagerName;
    Ogre::AnimableValuePtr mFovValue;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::Camera, "class qv::resource::Camera")
