#pragma once
// One particle effect in a scene: an OGRE particle system made from the
// particle-system template that an emitter template names, hanging from a
// scene node of its own. Scripts place it and switch its emission; the
// manager corrects its particles' start velocity for its motion.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"
#include "Quivrance/Resource/ResourceTypeIds.h"

#include <OgreVector.h>
#include <OgreQuaternion.h>

#include <string>
#include <vector>

namespace Ogre {
class ParticleSystem;
class SceneNode;
class TagPoint;
}  // namespace Ogre

namespace qv::resource {

class ParticleEmitterManager;

class ParticleEmitter : public qv::core::ReferenceCounted<ParticleEmitter>, public ResourceAlloc {
public:
    static constexpr TypeId kTypeId = TypeIds::ParticleEmitter;
    static const char* typeName() { return "ParticleEmitter"; }

    // A linked particle emitter template: the OGRE particle-system template
    // to instantiate and how much of the emitter's motion the particles keep.
    class Template : public qv::core::ReferenceCounted<Template>, public ResourceAlloc {
    public:
        const std::string& particleSystemName() const { return mParticleSystemName; }
        void setParticleSystemName(const std::string& name) { mParticleSystemName = name; }
        double compensation() const { return mCompensation; }
        void setCompensation(float compensation) { mCompensation = compensation; }

    private:
        std::string mParticleSystemName;
        double mCompensation = 0.0;  // no description value: no compensation
    };

    ~ParticleEmitter() override;

    // ---- operations of the Lua class
    void setVisible(bool visible, bool cascade);
    bool isVisible() const;
    void setRotationInWorld(const Ogre::Vector3& axis, float angle);
    void setPosition(const Ogre::Vector3& position);
    Ogre::Vector3 getPosition() const;
    void setDirection(const Ogre::Vector3& direction);
    void setUpInWorld(const Ogre::Vector3& direction);
    void setRightInWorld(const Ogre::Vector3& direction);
    Ogre::Quaternion getOrientation() const;
    void setOrientation(const Ogre::Quaternion& orientation);

    // Emit for the impulse duration, once.
    void start();
    // Emit for the current duration, again after every loop delay.
    void startLoop();
    // End emission; live particles stay.
    void stop();
    // Remove every live particle.
    void clear();
    bool isEmitting() const;
    void setImpulseDuration(float seconds) { mImpulseDuration = seconds; }
    float getImpulseDuration() const { return mImpulseDuration; }

    // ---- for the manager, the tie manager and cut-scenes
    Ogre::ParticleSystem* particleSystem() const { return mParticleSystem; }
    Ogre::SceneNode* node() const { return mNode; }
    Ogre::TagPoint* boneAttachmentPoint() const { return mBoneAttachmentPoint; }
    // Set by the tie to a bone of a visual (null unties).
    void setBoneAttachmentPoint(Ogre::TagPoint* tagPoint) { mBoneAttachmentPoint = tagPoint; }
    float compensation() const { return mCompensation; }
    float loopDelay() const { return mLoopDelay; }
    const std::vector<float>& baseSpeeds() const { return mBaseSpeeds; }
    const std::vector<Ogre::Vector3>& baseDirections() const { return mBaseDirections; }
    const qv::core::Handle<Template>& emitterTemplate() const { return mTemplate; }

    // The engine emitter behind an OGRE particle system (null for others).
    static ParticleEmitter* ofParticleSystem(const Ogre::ParticleSystem* system);

    static void registerLuaClass();

private:
    friend class ParticleEmitterManager;
    explicit ParticleEmitter(const qv::core::Handle<Template>& emitterTemplate);

    // Position used by the motion compensation: the tag point's when tied
    // to a bone, else the node's; both relative to their parent.
    Ogre::Vector3 compensationPosition() const;
    // One compensation step with the velocity v.
    void compensate(const Ogre::Vector3& velocity);

    Ogre::ParticleSystem* mParticleSystem = nullptr;
    Ogre::SceneNode* mNode = nullptr;
    Ogre::TagPoint* mBoneAttachmentPoint = nullptr;
    float mImpulseDuration = 0.05f;
    float mCompensation = 0.0f;
    float mLoopDelay = 0.0f;
    std::vector<float> mBaseSpeeds;
    std::vector<Ogre::Vector3> mBaseDirections;
    Ogre::Vector3 mLastPosition = Ogre::Vector3::ZERO;
    qv::core::Handle<Template> mTemplate;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::ParticleEmitter, "class qv::resource::ParticleEmitter")
QV_LUA_TYPENAME(qv::resource::ParticleEmitter::Template, "class qv::resource::ParticleEmitter::Template")
