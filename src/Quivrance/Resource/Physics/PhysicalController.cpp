/*
 * Exposes a PhysicalController to Lua as transform and velocity methods that act on the body of
 * the object it is attached to. Each Lua method instantiates TransformEntries over
 * ControllerAccess. ControllerAccess fetches the body through the controller handle in argument 1
 * and does nothing after a change. A detached controller therefore ignores every setter and
 * answers zero to every getter. Most operations are registered twice: once reading a Vector3, and
 * once reading three numbers under a name ending in 3f.
 */
#include "Quivrance/Resource/Physics/PhysicalController.h"

#include <btBulletDynamicsCommon.h>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/Physics/Physical.h"
#include "Quivrance/Resource/Physics/TransformLua.h"

namespace qv::resource {

// Follows the raw pointer set by attach; once detach clears it, every Lua entry here sees a null
// body.
btRigidBody* PhysicalController::body() const { return mPhysical ? mPhysical->getBody() : nullptr; }

namespace controllerlua {

using namespace physicslua;
namespace bt = bodytransform;

// The object is out of the world while its controller is attached: nothing
// is activated here, `enable` does that.
struct ControllerAccess {
    // Argument 1 must be the controller; the body comes back null when it is detached, and
    // TransformEntries then skips the change.
    static btRigidBody* body(lua_State* L) { return qv::core::luaCheckHandle<PhysicalController>(L, 1)->body(); }
    static void changed(btRigidBody&) {}
};
using E = TransformEntries<ControllerAccess>;

// Axis is the body's own axis that bt::aimAxis turns towards direction: 2 for setDirectionInWorld,
// 1 for setUpInWorld and 0 for setRightInWorld.
template <int Axis>
void aim(btRigidBody& body, const btVector3& direction) {
    bt::aimAxis(body, Axis, direction);
}
// Velocities hold what the physics world's rates hold.
constexpr const qv::core::LuaNumberRange* kVelocity = &kPhysicsRate;
// Velocities are set directly with no wake-up, since ControllerAccess::changed is empty; the
// placement check in apply finds the transform unchanged.
void linearVelocity(btRigidBody& body, const btVector3& v) { body.setLinearVelocity(v); }
void angularVelocity(btRigidBody& body, const btVector3& v) { body.setAngularVelocity(v); }

}  // namespace controllerlua

void PhysicalController::registerLuaClass() {
    namespace bt = bodytransform;
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    auto r = qv::core::LuaClassRegistrar::forHandleClass<PhysicalController>(L, "PhysicalController");
    r.method<&controllerlua::E::getTranslation>("getTranslation");
    r.method<&controllerlua::E::getTranslationInWorld>("getTranslationInWorld");
    r.method<&controllerlua::E::withVector<&bt::setTranslation>>("setTranslation");
    r.method<&controllerlua::E::withVector3f<&bt::setTranslation>>("setTranslation3f");
    r.method<&controllerlua::E::withVector<&bt::setTranslationInWorld>>("setTranslationInWorld");
    r.method<&controllerlua::E::withVector3f<&bt::setTranslationInWorld>>("setTranslationInWorld3f");
    r.method<&controllerlua::E::withVector<&bt::translate>>("translate");
    r.method<&controllerlua::E::withVector3f<&bt::translate>>("translate3f");
    r.method<&controllerlua::E::withVector<&controllerlua::aim<2>>>("setDirectionInWorld");
    r.method<&controllerlua::E::withVector3f<&controllerlua::aim<2>>>("setDirectionInWorld3f");
    r.method<&controllerlua::E::withVector<&controllerlua::aim<1>>>("setUpInWorld");
    r.method<&controllerlua::E::withVector3f<&controllerlua::aim<1>>>("setUpInWorld3f");
    r.method<&controllerlua::E::withVector<&controllerlua::aim<0>>>("setRightInWorld");
    r.method<&controllerlua::E::withVector3f<&controllerlua::aim<0>>>("setRightInWorld3f");
    r.method<&controllerlua::E::withVector<&bt::translateInWorld>>("translateInWorld");
    r.method<&controllerlua::E::withVector3f<&bt::translateInWorld>>("translateInWorld3f");
    r.method<&controllerlua::E::getRotationAxisInWorld>("getRotationAxisInWorld");
    r.method<&controllerlua::E::getRotationAngleInWorld>("getRotationAngleInWorld");
    r.method<&controllerlua::E::withAxis<&bt::setRotationInWorld>>("setRotationInWorld");
    r.method<&controllerlua::E::withAxis3f<&bt::setRotationInWorld>>("setRotationInWorld3f");
    // turn<Axis> rotates by argument 2 about the unit axis it builds, so yaw turns about (0, 1,
    // 0), pitch about (1, 0, 0) and roll about (0, 0, 1).
    r.method<&controllerlua::E::turn<1>>("yaw");
    r.method<&controllerlua::E::turn<0>>("pitch");
    r.method<&controllerlua::E::turn<2>>("roll");
    r.method<&controllerlua::E::withAxis<&bt::rotate>>("rotate");
    r.method<&controllerlua::E::withAxis3f<&bt::rotate>>("rotate3f");
    r.method<&controllerlua::E::withAxis<&bt::rotateInWorld>>("rotateInWorld");
    r.method<&controllerlua::E::withAxis3f<&bt::rotateInWorld>>("rotateInWorld3f");
    using controllerlua::kVelocity;
    // Velocity arguments are checked against kVelocity instead of the default finite-number range;
    // the 3f form reads its three numbers from argument 2 on.
    r.method<&controllerlua::E::withVector<&controllerlua::linearVelocity, kVelocity>>("setLinearVelocityInWorld");
    r.method<&controllerlua::E::withVector3f<&controllerlua::linearVelocity, kVelocity>>("setLinearVelocityInWorld3f");
    r.method<&controllerlua::E::withVector<&controllerlua::angularVelocity, kVelocity>>("setAngularVelocityInWorld");
    r.method<&controllerlua::E::withVector3f<&controllerlua::angularVelocity, kVelocity>>("setAngularVelocityInWorld3f");
    r.publish();
}

}  // namespace qv::resource
