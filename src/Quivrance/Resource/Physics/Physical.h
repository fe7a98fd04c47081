#pragma once
#include <memory>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Core/ResourceAlloc.h"
#include "Quivrance/Resource/Physics/AbstractCollisionable.h"
#include "Quivrance/Resource/Physics/PhysicalController.h"
#include "Quivrance/Resource/Physics/PhysicsTemplates.h"

class btGeneric6DofConstraint;

namespace qv::resource {

// A dynamic rigid body moved by the simulation under gravity, contacts,
// forces and impulses. Six-degree-of-freedom limits against a fixed anchor
// at the world origin can pin its translation and rotation axis by axis:
// translations along the world's axes (the origin's coordinate), rotations
// about them (the turn from the world's axes). Taken out of the world, it
// is driven through its controller.
//
// The limits are two six-degree-of-freedom constraints, not one, because no
// single one holds both halves so in Bullet (3.24, Debian 12's):
// - it measures and holds the linear limits along the first body's axes,
//   whatever its useLinearReferenceFrameA argument says: only its obsolete
//   solving path reads that argument, and that path holds nothing. With the
//   body first, a translation lock held the origin along the object's own
//   turning axes, throwing a spinning object off its plane; only with the
//   anchor first are the axes the world's.
// - with the body first, the angular limits hold the object's turn about
//   the world's axes, in the sense of those axes; with the anchor first each
//   holds the opposite turn ((0, 0.5) lets it turn by -0.5 only), and on an
//   object already turned about one axis, another axis's limit counts about
//   the object's own turned axis.
// So the rotations' constraint has the body first, the translations' the
// anchor first; each leaves the other half free, and both are in the world
// or out of it together.
//
// Active constraints stay in the world while the body is out of it, but
// hold nothing then: Bullet would still solve them, with the island that
// the body's last place in the world names (another body's, once one took
// that place), and pull the velocity the controller gives a disabled object
// towards its locks. The anchor never joins the world, which cannot take a
// body without a shape, so the world's count of objects holds no anchors.
class Physical : public qv::core::ReferenceCounted<Physical>, public AbstractCollisionable, public ResourceAlloc {
public:
    explicit Physical(const PhysicalTemplate& model);
    ~Physical() override;

    int getCollisionableType() const override { return CT_PHYSICAL; }

    // Into the world: the controller lets go, the body is woken.
    void enable();
    // Out of the world: the controller takes over.
    void disable();
    PhysicalController* controller() const { return mController.get(); }

    void activateConstraint(bool active);
    bool isConstraintActive() const { return mConstraintActive; }
    // axis 0..2 = x, y, z; a pair (lower, upper) per axis. Angular limits
    // (radians) are held to -pi to pi, the angles Bullet can keep; a pair
    // whose lower limit is above its upper one frees the axis whatever its
    // values (kept as (1, 0) when both lie past the same bound).
    void setLinearLimit(int axis, float lower, float upper);
    void setAngularLimit(int axis, float lower, float upper);
    void getLinearLimit(int axis, float& lower, float& upper) const;
    void getAngularLimit(int axis, float& lower, float& upper) const;

    static void registerLuaClass();

private:
    qv::core::Handle<PhysicalController> mController;
    std::unique_ptr<btRigidBody> mAnchor;
    // Rotation limits, body first; translations free.
    std::unique_ptr<btGeneric6DofConstraint> mConstraint;
    // Translation limits, anchor first; rotations free.
    std::unique_ptr<btGeneric6DofConstraint> mLinearConstraint;
    bool mConstraintActive = false;

    // The constraints hold only while the body is in the world.
    void holdOnlyInWorld();
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::Physical, "class qv::resource::Physical")
