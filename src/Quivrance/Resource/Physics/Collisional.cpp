/*
 * Builds kinematic rigid bodies from a collisional template and gives them a Lua class. The
 * constructor records the current world's id, makes a massless body on the template's shape, flags
 * it kinematic and counts one more use of the shape with the manager. The destructor undoes each
 * of these through the manager, but only if that same world is still live. enable and disable put
 * the body into the world and take it out again. The Lua class gets its transform entries through
 * CollisionalAccess, plus the shared collisionable entries and the parent-name accessors.
 */
#include "Quivrance/Resource/Physics/Collisional.h"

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

Collisional::Collisional(const CollisionalTemplate& model, const std::string& parentStructName,
                         const std::string& parentFieldName)
    : mParentStructName(parentStructName), mParentFieldName(parentFieldName) {
    // Every later call goes through ofWorld with this id, which yields null once this world is
    // released or replaced by a new manager, so a body that outlives its world never touches
    // another.
    worldId = InteractionsManager::getInstance()->worldId();
    // Mass and local inertia are zero and there is no motion state, so the body's transform is set
    // directly and the solver never integrates it.
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, model.shape, btVector3(0, 0, 0));
    body = new btRigidBody(info);
    // gatherCollisions and rayCollisionTest map a Bullet object back to its collisionable through
    // this pointer.
    body->setUserPointer(asUserPointer());
    group = model.group;
    // Bullet marks a zero-mass body static; this swaps that flag for kinematic and keeps every
    // other flag.
    body->setCollisionFlags((body->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                            btCollisionObject::CF_KINEMATIC_OBJECT);
    body->setFriction(model.friction);
    body->setRestitution(model.bounce);
    // One use per live object: notify counts objects as uses minus the template's own, and the
    // destructor gives this use back with releaseShape.
    InteractionsManager::getInstance()->addShapeUse(model.shape);
}

Collisional::~Collisional() {
    // A tie's motion state must leave the body before the body goes.
    if (TieManager* ties = TieManager::peekInstance()) ties->cutTiesOf(this);
    // When the world was released, release already took this body out and dropped the shape's
    // uses, so nothing is done here beyond deleting the body.
    if (InteractionsManager* manager = InteractionsManager::ofWorld(worldId)) {
        // This runs before the removal so that thread registrations, gathered records and any
        // delivery in progress that name this object are dropped, and no Lua thread is handed a
        // pointer to it.
        manager->forgetCollisionable(*this);
        manager->removeCollisionable(*this);
        manager->releaseShape(body->getCollisionShape());
    }
    delete body;
    body = nullptr;
    group = nullptr;
}

void Collisional::enable() {
    InteractionsManager* manager = InteractionsManager::ofWorld(worldId);
    // enable throws when the world is gone because the body has nowhere to go, while disable does
    // nothing in that case; adding a body already in the world is a no-op.
    if (!manager) throw std::runtime_error("this collision object belongs to a physics world that was released");
    manager->addCollisionable(*this);
    body->activate(true);
}

void Collisional::disable() {
    if (InteractionsManager* manager = InteractionsManager::ofWorld(worldId)) manager->removeCollisionable(*this);
}

// Only the no-contact-response bit changes, so the kinematic flag set by the constructor survives
// both calls.
void Collisional::setTriggerMode(bool trigger) {
    int flags = body->getCollisionFlags();
    if (trigger)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    else
        flags &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    body->setCollisionFlags(flags);
}

qv::core::Handle<Collisional> InteractionsManager::instantiateCollisionalFromTemplate(const std::string& identifier,
                                                                           const std::string& parentStructName,
                                                                           const std::string& parentFieldName) {
    const CollisionalTemplate& model = getInstance()->getCollisionalTemplate(identifier);
    // A template can exist without a shape; it is refused here rather than building a body on a
    // null shape.
    if (!model.shape)
        throw std::runtime_error("collisional template " + identifier +
                                 " has no collision shape (its description is not in XML form)");
    return qv::core::Handle<Collisional>(new Collisional(model, parentStructName, parentFieldName));
}

// ---- Lua ----------------------------------------------------------------------

namespace collisionallua {

using namespace physicslua;
namespace bt = bodytransform;

Collisional& self(lua_State* L) { return *qv::core::luaCheckHandle<Collisional>(L, 1); }

// TransformEntries reaches the body through this adaptor and calls changed after each transform
// change, which wakes the body.
struct CollisionalAccess {
    static btRigidBody* body(lua_State* L) { return self(L).getBody(); }
    static void changed(btRigidBody& body) { body.activate(true); }
};
using E = TransformEntries<CollisionalAccess>;
using C = CollisionableEntries<Collisional>;

// lua_toboolean makes a missing or nil argument false, so a bare call turns trigger mode off.
int setTriggerMode(lua_State* L) {
    self(L).setTriggerMode(lua_toboolean(L, 2));
    return none(L);
}
int parentStructName(lua_State* L) {
    const std::string name = self(L).parentStructName();
    lua_settop(L, 0);
    qv::core::luaPushString(L, name);
    return 1;
}
int parentFieldName(lua_State* L) {
    const std::string name = self(L).parentFieldName();
    lua_settop(L, 0);
    qv::core::luaPushString(L, name);
    return 1;
}
// The struct that owns the object, as the struct's name denotes it in Lua;
// the error message when that text does not load or run.
int parent(lua_State* L) {
    const std::string name = self(L).parentStructName();
    lua_settop(L, 0);
    // The stored name is run as Lua source, so whatever that expression evaluates to comes back as
    // the parent.
    qv::core::runChunk("parent", "return " + name, L);
    // Only one value is returned; an empty stack gives none.
    return lua_gettop(L) > 0 ? 1 : 0;
}

}  // namespace collisionallua

void Collisional::registerLuaClass() {
    namespace bt = bodytransform;
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    // The class is registered under AbstractCollisionable's type name as its base.
    auto r = qv::core::LuaClassRegistrar::forHandleClass<Collisional>(
        L, "Collisional", qv::core::luaTypeName<AbstractCollisionable>());
    // setPosition is the same world setter as setTranslationInWorld, and getPosition is the same
    // getter as getTranslationInWorld.
    r.method<&collisionallua::E::withVector<&bt::setTranslationInWorld>>("setPosition");
    r.method<&collisionallua::E::getTranslationInWorld>("getPosition");
    r.method<&collisionallua::E::getTranslation>("getTranslation");
    r.method<&collisionallua::E::getTranslationInWorld>("getTranslationInWorld");
    r.method<&collisionallua::E::withVector<&bt::setTranslation>>("setTranslation");
    r.method<&collisionallua::E::withVector3f<&bt::setTranslation>>("setTranslation3f");
    r.method<&collisionallua::E::withVector<&bt::setTranslationInWorld>>("setTranslationInWorld");
    r.method<&collisionallua::E::withVector3f<&bt::setTranslationInWorld>>("setTranslationInWorld3f");
    r.method<&collisionallua::E::withVector<&bt::translate>>("translate");
    r.method<&collisionallua::E::withVector3f<&bt::translate>>("translate3f");
    r.method<&collisionallua::E::withVector<&bt::translateInWorld>>("translateInWorld");
    r.method<&collisionallua::E::withVector3f<&bt::translateInWorld>>("translateInWorld3f");
    r.method<&collisionallua::E::getRotationAxisInWorld>("getRotationAxisInWorld");
    r.method<&collisionallua::E::getRotationAngleInWorld>("getRotationAngleInWorld");
    r.method<&collisionallua::E::withAxis<&bt::setRotationInWorld>>("setRotationInWorld");
    r.method<&collisionallua::E::withAxis3f<&bt::setRotationInWorld>>("setRotationInWorld3f");
    r.method<&collisionallua::setTriggerMode>("setTriggerMode");
    // The index given to turn is 1 for yaw, 0 for pitch and 2 for roll.
    r.method<&collisionallua::E::turn<1>>("yaw");
    r.method<&collisionallua::E::turn<0>>("pitch");
    r.method<&collisionallua::E::turn<2>>("roll");
    r.method<&collisionallua::E::withAxis<&bt::rotate>>("rotate");
    r.method<&collisionallua::E::withAxis3f<&bt::rotate>>("rotate3f");
    r.method<&collisionallua::E::withAxis<&bt::rotateInWorld>>("rotateInWorld");
    r.method<&collisionallua::E::withAxis3f<&bt::rotateInWorld>>("rotateInWorld3f");
    r.method<&collisionallua::C::getCollisionableType>("getCollisionableType");
    r.method<&collisionallua::C::getGroup>("getGroup");
    r.method<&collisionallua::E::setDirectionWithUp>("setDirectionWithUp");
    r.method<&collisionallua::parentStructName>("parentStructName");
    r.method<&collisionallua::parentFieldName>("parentFieldName");
    r.method<&collisionallua::parent>("parent");
    r.method<&collisionallua::C::disable>("disable");
    r.method<&collisionallua::C::enable>("enable");
    r.method<&collisionallua::E::getOrientation>("getOrientation");
    r.method<&collisionallua::E::setOrientation>("setOrientation");
    r.publish();
}

}  // namespace qv::resource
