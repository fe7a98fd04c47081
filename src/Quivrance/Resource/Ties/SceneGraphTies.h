#pragma once
// Ties that re-parent the follower in OGRE's scene graph once: its scene node
// goes under the leader's node, or its movable onto a bone of the leader's
// entity. OGRE then carries it along; the tie has no per-frame work.

#include "Quivrance/Resource/Ties/Tie.h"

#include <string>

namespace Ogre {
class Node;
class SceneManager;
class SceneNode;
class TagPoint;
}  // namespace Ogre

namespace qv::resource {

class ParticleEmitter;
class Visual;

// Offsets are the carrying node's local transform.
template <class N>
class TieBaseOgre : public Tie {
public:
    void setOffsetPos(const Ogre::Vector3& position) override;
    Ogre::Vector3 getOffsetPos() const override;
    void setOffsetOrient(const Ogre::Vector3& axis, double angle) override;
    AxisAngle getOffsetOrient() const override;
    Ogre::Node* offsetNode() const override;

protected:
    void cutLink() override {
        untie();
        mNode = nullptr;
    }
    // Undoes the re-parenting; runs on cut and in the destructor.
    virtual void untie() = 0;

    N* mNode = nullptr;
};

// A follower scene node re-parented under a leader node (visual, decor).
class TieOgreNode : public TieBaseOgre<Ogre::SceneNode> {
public:
    TieOgreNode(Ogre::SceneNode* leaderNode, Ogre::SceneNode* followerNode, bool inheritOrientation);
    ~TieOgreNode() override;

protected:
    void untie() override;

private:
    // The follower node may have gone with a cleared scene before the cut.
    bool followerNodeAlive() const;
    Ogre::SceneManager* mScene;
    std::string mSceneName;
    std::string mNodeName;
};

class TieOgreVisualVisual final : public TieOgreNode {
public:
    TieOgreVisualVisual(Visual* leader, Visual* follower, bool inheritOrientation);
};

class TieOgreDecorVisual final : public TieOgreNode {
public:
    TieOgreDecorVisual(Ogre::SceneNode* decorNode, Visual* follower, bool inheritOrientation);
};

class TieOgreVisualParticleEmitter final : public TieOgreNode {
public:
    TieOgreVisualParticleEmitter(Visual* leader, ParticleEmitter* follower, bool inheritOrientation);
};

// A follower's entity on a bone of the leader visual's entity. Built inert
// (no node, every operation a no-op) when the meshes are not loaded yet.
class TieOgreVisualBoneVisual final : public TieBaseOgre<Ogre::TagPoint> {
public:
    TieOgreVisualBoneVisual(Visual* leader, const std::string& bone, Visual* follower, bool atBone,
                            bool inheritOrientation);
    ~TieOgreVisualBoneVisual() override;

protected:
    void untie() override;

private:
    Visual* mLeader = nullptr;
    Visual* mFollower = nullptr;
};

// A particle emitter's particle system on a bone of the leader visual's entity.
class TieOgreVisualBoneParticleEmitter final : public TieBaseOgre<Ogre::TagPoint> {
public:
    TieOgreVisualBoneParticleEmitter(Visual* leader, const std::string& bone, ParticleEmitter* follower,
                                     bool atBone, bool inheritOrientation);
    ~TieOgreVisualBoneParticleEmitter() override;

protected:
    void untie() override;

private:
    Visual* mLeader = nullptr;
    ParticleEmitter* mFollower = nullptr;
};

}  // namespace qv::resource
