#pragma once
// One linked decor: the node under which its .scene file was loaded, the
// lights and node animations that file brought, the ambient light and fog it
// recorded and, when collideable, one static body of the physics world.
// A decor plays its animations every frame, is shown and hidden as a whole
// and destroys everything it created when its last reference goes, also
// what its scene attached to a node another decor made.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Loader/DotSceneLoader.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"
#include "Quivrance/Resource/Physics/AbstractCollisionable.h"
#include "Quivrance/Resource/ResourceTypeIds.h"

#include <OgreColourValue.h>
#include <OgreCommon.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>
#include <OgreFrameListener.h>

#include <vector>

namespace Ogre {
class AnimationState;
class Light;
class SceneNode;
}  // namespace Ogre

namespace qv::resource {

class DecorManager;

class Decor : public qv::core::ReferenceCounted<Decor>,
              public AbstractCollisionable,
              public ResourceAlloc,
              public Ogre::FrameListener {
public:
    static constexpr TypeId kTypeId = TypeIds::Decor;

    ~Decor() override;

    int getCollisionableType() const override { return CT_DECOR; }

    // Shown while the node has a parent. Showing attaches the node and
    // restarts the animations; showing a shown decor only re-applies its
    // ambient light.
    void setVisible(bool visible);
    bool isShown() const;

    // Advances the animations by the frame time (above 0.5 s counts as 1/30 s).
    void advanceAnimations(float dt);

    // The collision body's triangles are taken where the node stands when the
    // body is made; the body then follows the node: moved, turned and scaled
    // as the node is from that place. The manager notes the place when it
    // makes the body; following is checked every frame and after every move
    // a script makes through the decor.
    void noteBodyOrigin();
    void followNodeWithBody();
    bool frameStarted(const Ogre::FrameEvent& event) override;

    Ogre::SceneNode* node() const { return mNode; }
    const std::vector<Ogre::Light*>& lights() const { return mLights; }
    const std::vector<Ogre::AnimationState*>& animationStates() const { return mAnimationStates; }
    const Ogre::ColourValue& ambientLight() const { return mAmbientLight; }

    // The class tables of decors (the Lua name "Decor") and of the manager.
    static void registerLuaClass();

private:
    friend class DecorManager;
    Decor();

    // Puts the body into the world and its group (when it is not there yet).
    void addBodyToWorld();
    void removeBodyFromWorld();
    void destroyBody();

    Ogre::SceneNode* mNode = nullptr;
    std::vector<Ogre::Light*> mLights;
    // What the scene attached to another decor's node of the same name: shown,
    // hidden and destroyed with this decor all the same.
    std::vector<qv::loader::DotSceneLoader::JoinedObject> mJoinedObjects;
    Ogre::ColourValue mAmbientLight = Ogre::ColourValue(1, 1, 1, 1);
    std::vector<Ogre::AnimationState*> mAnimationStates;
    Ogre::FogMode mFogMode = Ogre::FOG_NONE;
    Ogre::ColourValue mFogColour = Ogre::ColourValue(1, 1, 1, 1);
    double mFogDensity = 0.001;
    double mFogStart = 0.0;
    double mFogEnd = 1.0;

    // The node's place when the body was made, and the place the body last
    // followed it to.
    Ogre::Vector3 mBodyOriginPosition = Ogre::Vector3::ZERO;
    Ogre::Quaternion mBodyOriginOrientation = Ogre::Quaternion::IDENTITY;
    Ogre::Vector3 mBodyOriginScale = Ogre::Vector3::UNIT_SCALE;
    Ogre::Vector3 mFollowedPosition = Ogre::Vector3::ZERO;
    Ogre::Quaternion mFollowedOrientation = Ogre::Quaternion::IDENTITY;
    Ogre::Vector3 mFollowedScale = Ogre::Vector3::UNIT_SCALE;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::Decor, "class qv::resource::Decor")
