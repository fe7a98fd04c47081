#pragma once
// A link that makes one placed object (the follower) follow another (the
// leader). Ties are made by the tie manager and reach scripts as "Tie"
// handles; cutting one, destroying one of its objects or dropping its last
// handle undoes it.

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"

#include <OgreVector.h>

namespace Ogre {
class Node;
}

namespace qv::resource {

class Tie : public qv::core::ReferenceCounted<Tie>, public ResourceAlloc {
public:
    struct AxisAngle {
        Ogre::Vector3 axis = Ogre::Vector3::ZERO;
        double angle = 0.0;
    };

    // Unregisters the tie (a tie that is not registered is left alone).
    ~Tie() override;

    virtual void setOffsetPos(const Ogre::Vector3& position) = 0;
    virtual Ogre::Vector3 getOffsetPos() const = 0;
    virtual void setOffsetOrient(const Ogre::Vector3& axis, double angle) = 0;
    virtual AxisAngle getOffsetOrient() const = 0;

    // The node whose own place and turn the offsets set (a scene-graph tie's
    // node while it is tied), or null.
    virtual Ogre::Node* offsetNode() const { return nullptr; }

    bool isCut() const { return mCut; }
    // Unregisters the tie and undoes it, once.
    void cut();

    static void registerLuaClass();

protected:
    Tie() = default;
    // Undoes the link (the tie manager has already let go of the tie).
    virtual void cutLink() = 0;

private:
    friend class TieManager;
    bool mCut = false;
};

// Handed back when no tie can be made: every operation does nothing.
class InvalidTie final : public Tie {
public:
    void setOffsetPos(const Ogre::Vector3&) override {}
    Ogre::Vector3 getOffsetPos() const override { return Ogre::Vector3::ZERO; }
    void setOffsetOrient(const Ogre::Vector3&, double) override {}
    AxisAngle getOffsetOrient() const override { return {}; }

protected:
    void cutLink() override {}
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::Tie, "class qv::resource::Tie")
