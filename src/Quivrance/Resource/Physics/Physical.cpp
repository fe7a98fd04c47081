/*
 * Wraps a Bullet rigid body built from a physical template, together with a shapeless anchor body
 * and two six-degree constraints that apply the template's linear and angular limits relative to
 * the world origin. The constraints only act while the body is in the world, and they join the
 * world only when activated. Each object records the id of its world at construction. Once the
 * manager has released that world, the destructor and disable skip every world call, and enable
 * refuses. The constructor adds a use to the template's shape and the destructor takes it back, so
 * a template stays linked while objects made from it live. The Lua half binds transforms, forces,
 * sleeping thresholds, axis locks and rotation limits; disabling the object hands its motion to a
 * PhysicalController.
 */
#include "Quivrance/Resource/Physics/Physical.h"

#include <stdexcept>

#include <btBulletDynamicsCommon.h>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/Physics/CollisionableLua.h"
#include "Quivrance/Resource/Physics/InteractionsManager.h"
#include "Quivrance/Resource/Physics/TransformLua.h"
#include "Quivrance/Resource/Ties/TieManager.h"

namespace qv::resource {

Physical::Physical(const PhysicalTemplate& model) : mController(new PhysicalController()) {
    worldId = InteractionsManager::getInstance()->worldId();
    // No motion state is given; a template mass of 0 gives Bullet a static body.
    btRigidBody::btRigidBodyConstructionInfo info(model.mass, nullptr, model.shape, model.localInertia);
    body = new btRigidBody(info);
    // Bullet keeps this pointer on the body, so code that only has the btRigidBody can find the
    // object again.
    body->setUserPointer(asUserPointer());
    group = model.group;

    // The anchor has no shape and never joins collision detection: it only
    // gives the constraint a fixed frame at the world origin.
    mAnchor = std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, nullptr, btVector3(0, 0, 0)));
    mConstraint = std::make_unique<btGeneric6DofConstraint>(*body, *mAnchor, btTransform::getIdentity(),
                                                            btTransform::getIdentity(), false);
    mLinearConstraint = std::make_unique<btGeneric6DofConstraint>(*mAnchor, *body, btTransform::getIdentity(),
                                                                  btTransform::getIdentity(), true);
    // Each holds only its own half: Bullet's pairs start locked for
    // translations and free for rotations.
    for (int axis = 0; axis < 3; ++axis) {
        // A lower limit above the upper one, such as (1, 0), is what Bullet reads as a free axis.
        // Axes 0 to 2 are translations and 3 to 5 rotations.
        mConstraint->setLimit(axis, 1.0f, 0.0f);
        mLinearConstraint->setLimit(axis + 3, 1.0f, 0.0f);
    }
    const AxisLimits& linear = model.linearLimits;
    const AxisLimits& angular = model.angularLimits;
    setLinearLimit(0, linear.lowerX, linear.upperX);
    setLinearLimit(1, linear.lowerY, linear.upperY);
    setLinearLimit(2, linear.lowerZ, linear.upperZ);
    setAngularLimit(0, angular.lowerX, angular.upperX);
    setAngularLimit(1, angular.lowerY, angular.upperY);
    setAngularLimit(2, angular.lowerZ, angular.upperZ);
    // The constraints join the world only when the template asks for them, and only if the world
    // is still there.
    if (model.constraints) activateConstraint(true);
    // holdOnlyInWorld enables or disables both constraints according to whether the body is in the
    // world now.
    holdOnlyInWorld();

    body->setFriction(model.friction);
    body->setRestitution(model.bounce);
    body->setDamping(model.linearDamping, model.angularDamping);
    // This use is taken back by releaseShape in the destructor.
    InteractionsManager::getInstance()->addShapeUse(model.shape);
}

Physical::~Physical() {
    // A tie's motion state must leave the body before the body goes.
    if (TieManager* ties = TieManager::peekInstance()) ties->cutTiesOf(this);
    mController->detach();
    // The manager is null once the world of this id is released. The object is then already
    // outside any world, and only the local objects are freed.
    if (InteractionsManager* manager = InteractionsManager::ofWorld(worldId)) {
        manager->forgetCollisionable(*this);
        // The constraints leave the world before the body they join does.
        activateConstraint(false);
        manager->removeCollisionable(*this);
        manager->releaseShape(body->getCollisionShape());
    }
    // The constraints hold references to the body and the anchor, so they are destroyed before
    // either one.
    mConstraint.reset();
    mLinearConstraint.reset();
    delete body;
    body = nullptr;
    group = nullptr;
    mAnchor.reset();
}

void Physical::enable() {
    InteractionsManager* manager = InteractionsManager::ofWorld(worldId);
    // A released world cannot take the body back, so enabling is refused rather than adding it to
    // a newer world.
    if (!manager) throw std::runtime_error("this physical object belongs to a physics world that was released");
    manager->addCollisionable(*this);
    holdOnlyInWorld();
    // The controller lets go once the simulation drives the body again; disable attaches it.
    mController->detach();
    // The body is woken so that one which fell asleep before it was removed starts moving at once.
    body->activate(true);
}

void Physical::disable() {
    if (InteractionsManager* manager = InteractionsManager::ofWorld(worldId)) manager->removeCollisionable(*this);
    holdOnlyInWorld();
    mController->attach(this);
}

void Physical::holdOnlyInWorld() {
    const bool inWorld = isInWorld();
    mConstraint->setEnabled(inWorld);
    mLinearConstraint->setEnabled(inWorld);
}

void Physical::activateConstraint(bool active) {
    // Repeating the current state does nothing. Activating with no world returns before the flag
    // changes, so a later call can try again. Deactivating with no world only clears the flag.
    if (active == mConstraintActive) return;
    InteractionsManager* manager = InteractionsManager::ofWorld(worldId);
    btDiscreteDynamicsWorld* world = manager ? manager->world() : nullptr;
    if (active) {
        if (!world) return;
        world->addConstraint(mConstraint.get(), true);
        world->addConstraint(mLinearConstraint.get(), true);
    } else if (world) {
        world->removeConstraint(mConstraint.get());
        world->removeConstraint(mLinearConstraint.get());
    }
    mConstraintActive = active;
}

void Physical::setLinearLimit(int axis, float lower, float upper) {
    // Linear limits go straight to axes 0 to 2 of the second constraint; translations need no
    // wrapping.
    mLinearConstraint->setLimit(axis, lower, upper);
}

namespace {
// Bullet keeps an angular limit as an angle within -pi to pi, wrapping any
// other: a limit of 4 would become -2.28 (freeing the axis) and 2 pi would
// become 0 (locking it). Held to the nearest bound instead, a limit past a
// half turn stays the widest limit Bullet can hold, and a limited pair wholly
// past one bound holds the axis at that bound.
float heldAngleLimit(float angle) { return btClamped(btScalar(angle), -SIMD_PI, SIMD_PI); }
}  // namespace

void Physical::setAngularLimit(int axis, float lower, float upper) {
    // For example, (5, 4) is held to (pi, pi), which would lock the axis, so it becomes the free
    // pair (1, 0). The pair (4, 5) is not reversed: it is held to (pi, pi), locking the axis at
    // pi. The pair (1, -1) is already free once held and is kept as it is.
    float heldLower = heldAngleLimit(lower), heldUpper = heldAngleLimit(upper);
    // A lower limit above the upper one frees the axis whatever the values;
    // a pair wholly past one bound would meet there once held and lock it,
    // so it is kept as the free pair the lock setters use.
    if (lower > upper && !(heldLower > heldUpper)) {
        heldLower = 1.0f;
        heldUpper = 0.0f;
    }
    mConstraint->setLimit(axis + 3, heldLower, heldUpper);
}

// These read back what Bullet stores. An angular limit therefore comes back as its held value: a
// limit set to 4 reads as pi.
void Physical::getLinearLimit(int axis, float& lower, float& upper) const {
    btVector3 lo, hi;
    mLinearConstraint->getLinearLowerLimit(lo);
    mLinearConstraint->getLinearUpperLimit(hi);
    lower = lo[axis];
    upper = hi[axis];
}

void Physical::getAngularLimit(int axis, float& lower, float& upper) const {
    btVector3 lo, hi;
    mConstraint->getAngularLowerLimit(lo);
    mConstraint->getAngularUpperLimit(hi);
    lower = lo[axis];
    upper = hi[axis];
}

// The lookup may throw when the description cannot be opened or parsed. A template left shapeless
// by a non-XML description is refused here, before any body is built.
qv::core::Handle<Physical> InteractionsManager::instantiatePhysicalFromTemplate(const std::string& identifier) {
    const PhysicalTemplate& model = getInstance()->getPhysicalTemplate(identifier);
    if (!model.shape)
        throw std::runtime_error("physical template " + identifier +
                                 " has no collision shape (its description is not in XML form)");
    return qv::core::Handle<Physical>(new Physical(model));
}

// ---- Lua ----------------------------------------------------------------------

namespace physicallua {

using namespace physicslua;

// Argument 1 must be a live Physical handle, or the check raises a Lua error.
Physical& self(lua_State* L) { return *qv::core::luaCheckHandle<Physical>(L, 1); }

struct PhysicalAccess {
    static btRigidBody* body(lua_State* L) { return self(L).getBody(); }
    static void changed(btRigidBody&) {}
};
using E = TransformEntries<PhysicalAccess>;
using C = CollisionableEntries<Physical>;

// The object leaves the world first, so the returned controller is already attached.
int disableAndGetController(lua_State* L) {
    Physical& physical = self(L);
    physical.disable();
    lua_settop(L, 0);
    qv::core::luaPushHandle(qv::core::Handle<PhysicalController>(physical.controller()), L);
    return 1;
}

void torque(btRigidBody& body, const btVector3& v) { body.applyTorque(v); }
void torqueImpulse(btRigidBody& body, const btVector3& v) { body.applyTorqueImpulse(v); }
template <void (*Op)(btRigidBody&, const btVector3&), bool ThreeNumbers>
int applyVector(lua_State* L) {
    btRigidBody* body = self(L).getBody();
    // The "3f" variants read three numbers from index 2; the others read one vector value at index
    // 2.
    Op(*body, ThreeNumbers ? vec3f(L, 2, kPhysicsRate) : vec(L, 2, kPhysicsRate));
    return none(L);
}

// The force (or impulse) at a position relative to the body's centre.
void forceAt(btRigidBody& body, const btVector3& force, const btVector3& position) {
    // A central force plus the torque position × force is the same as the force applied at that
    // offset from the centre.
    body.applyCentralForce(force);
    body.applyTorque(position.cross(force));
}
void impulseAt(btRigidBody& body, const btVector3& impulse, const btVector3& position) {
    body.applyImpulse(impulse, position);
}
template <void (*Op)(btRigidBody&, const btVector3&, const btVector3&), bool ThreeNumbers>
int applyAt(lua_State* L) {
    btRigidBody* body = self(L).getBody();
    // With three numbers, the force takes indices 2 to 4, so the position starts at 5.
    if (ThreeNumbers)
        Op(*body, vec3f(L, 2, kPhysicsRate), vec3f(L, 5, kPhysicsRate));
    else
        Op(*body, vec(L, 2, kPhysicsRate), vec(L, 3, kPhysicsRate));
    return none(L);
}

int setSleepingThresholds(lua_State* L) {
    // Argument 2 is the linear threshold and argument 3 the angular one, in Bullet's order.
    self(L).getBody()->setSleepingThresholds(num(L, 2), num(L, 3));
    return none(L);
}
int getLinearSleepingThreshold(lua_State* L) { return pushNumber(L, self(L).getBody()->getLinearSleepingThreshold()); }
int getAngularSleepingThreshold(lua_State* L) {
    return pushNumber(L, self(L).getBody()->getAngularSleepingThreshold());
}
int activateConstraint(lua_State* L) {
    self(L).activateConstraint(lua_toboolean(L, 2));
    return none(L);
}

// Axes as bits: 1 x, 2 y, 4 z. (0, 0) locks, (1, 0) frees.
template <int Axes, bool Angular>
int setLocked(lua_State* L) {
    Physical& physical = self(L);
    // True gives (0, 0), which locks the axis; false gives (1, 0), which frees it. For example,
    // `setXYTranslationsLocked(true)` has Axes = 3 and locks x and y.
    const float lower = lua_toboolean(L, 2) ? 0.0f : 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        if (!(Axes & (1 << axis))) continue;
        if (Angular)
            physical.setAngularLimit(axis, lower, 0.0f);
        else
            physical.setLinearLimit(axis, lower, 0.0f);
    }
    return none(L);
}
template <int Axis>
int setRotationLimited(lua_State* L) {
    // Arguments 2 and 3 are the lower and upper angles. They pass through setAngularLimit, so
    // limits past a half turn are held to -pi or pi.
    self(L).setAngularLimit(Axis, num(L, 2), num(L, 3));
    return none(L);
}

}  // namespace physicallua

void Physical::registerLuaClass() {
    namespace bt = bodytransform;
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    auto r = qv::core::LuaClassRegistrar::forHandleClass<Physical>(L, "Physical",
                                                                   qv::core::luaTypeName<AbstractCollisionable>());
    r.method<&physicallua::disableAndGetController>("disableAndGetController");
    r.method<&physicallua::C::disable>("disable");
    r.method<&physicallua::C::enable>("enable");
    r.method<&physicallua::C::getCollisionableType>("getCollisionableType");
    r.method<&physicallua::C::getGroup>("getGroup");
    r.method<&physicallua::E::getTranslation>("getTranslation");
    r.method<&physicallua::E::getTranslationInWorld>("getTranslationInWorld");
    r.method<&physicallua::E::getOrientation>("getOrientation");
    r.method<&physicallua::E::getRotationAxisInWorld>("getRotationAxisInWorld");
    r.method<&physicallua::E::getRotationAngleInWorld>("getRotationAngleInWorld");
    r.method<&physicallua::applyVector<&physicallua::torque, false>>("applyTorqueInWorld");
    r.method<&physicallua::applyVector<&physicallua::torque, true>>("applyTorqueInWorld3f");
    r.method<&physicallua::applyAt<&physicallua::forceAt, false>>("applyForceInWorldAtPosRelative");
    r.method<&physicallua::applyAt<&physicallua::forceAt, true>>("applyForceInWorldAtPosRelative3f");
    r.method<&physicallua::applyVector<&physicallua::torqueImpulse, false>>("applyTorqueImpulseInWorld");
    r.method<&physicallua::applyVector<&physicallua::torqueImpulse, true>>("applyTorqueImpulseInWorld3f");
    r.method<&physicallua::applyAt<&physicallua::impulseAt, false>>("applyForceImpulseInWorldAtPosRelative");
    r.method<&physicallua::applyAt<&physicallua::impulseAt, true>>("applyForceImpulseInWorldAtPosRelative3f");
    r.method<&physicallua::setSleepingThresholds>("setSleepingThresholds");
    r.method<&physicallua::activateConstraint>("activateConstraint");
    r.method<&physicallua::setLocked<1, false>>("setXTranslationLocked");
    r.method<&physicallua::setLocked<2, false>>("setYTranslationLocked");
    r.method<&physicallua::setLocked<4, false>>("setZTranslationLocked");
    r.method<&physicallua::setLocked<3, false>>("setXYTranslationsLocked");
    r.method<&physicallua::setLocked<6, false>>("setYZTranslationsLocked");
    r.method<&physicallua::setLocked<5, false>>("setXZTranslationsLocked");
    r.method<&physicallua::setLocked<7, false>>("setXYZTranslationsLocked");
    r.method<&physicallua::setLocked<1, true>>("setXRotationLocked");
    r.method<&physicallua::setLocked<2, true>>("setYRotationLocked");
    r.method<&physicallua::setLocked<4, true>>("setZRotationLocked");
    r.method<&physicallua::setLocked<3, true>>("setXYRotationsLocked");
    r.method<&physicallua::setLocked<6, true>>("setYZRotationsLocked");
    r.method<&physicallua::setLocked<5, true>>("setXZRotationsLocked");
    r.method<&physicallua::setLocked<7, true>>("setXYZRotationsLocked");
    r.method<&physicallua::setRotationLimited<0>>("setXRotationLimited");
    r.method<&physicallua::setRotationLimited<1>>("setYRotationLimited");
    r.method<&physicallua::setRotationLimited<2>>("setZRotationLimited");
    r.method<&physicallua::getLinearSleepingThreshold>("getLinearSleepingThreshold");
    r.method<&physicallua::getAngularSleepingThreshold>("getAngularSleepingThreshold");
    r.publish();
}

}  // namespace qv::resource
