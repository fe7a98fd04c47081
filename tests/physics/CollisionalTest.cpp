// Collision objects: made outside the world, placed and turned by scripts,
// grouped, enabled, and handed back by ray tests and struct fields.
#include <btBulletDynamicsCommon.h>

#include "PhysicsTestEnvironment.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Entity/EngineObjectFactories.h"
#include "Quivrance/Entity/StructFieldType.h"
#include "Quivrance/Resource/Physics/Collisional.h"
#include "Quivrance/Resource/Physics/PhysicsModule.h"

using namespace physicstest;

namespace {

// The crate template is a 1x1x1 box in group 4 with friction 0.6 and bounce 0.1. It is
// instantiated with 'Owner' and 'crate' as its parent struct and field names. v and q format
// vectors and quaternions to three decimals, w first for quaternions, so results can be compared
// as text.
class PhysicsCollisionalTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        archive().add("crate", 9,
                      "<collisionalTemplate><shapeType>box</shapeType><x>1</x><y>1</y><z>1</z>"
                      "<group>4</group><friction>0.6</friction><bounce>0.1</bounce></collisionalTemplate>");
        run("I = InteractionsManager T = {} T.c = I.instantiateCollisionalFromTemplate('crate', 'Owner', 'crate')"
            " function v(x) return string.format('%.3f %.3f %.3f', x.x + 0, x.y + 0, x.z + 0) end"
            " function q(x) return string.format('%.3f %.3f %.3f %.3f', x.w + 0, x.x + 0, x.y + 0, x.z + 0) end");
    }
    // The reference comes from the handle held in T.c, so it is only good while T.c still refers
    // to the crate.
    qv::resource::Collisional& crate() {
        lua_State* L = lua();
        lua_getglobal(L, "T");
        lua_getfield(L, -1, "c");
        qv::resource::Collisional* object = qv::core::luaToHandle<qv::resource::Collisional>(L, -1).get();
        lua_pop(L, 2);
        return *object;
    }
};

// A new body is kinematic rather than static, carries the template's friction and restitution, and
// points back to its AbstractCollisionable. It stays out of the world until enabled. Enabling or
// disabling twice prints nothing, and group 4's member set follows world membership.
TEST_F(PhysicsCollisionalTest, ABodyIsKinematicWithItsTemplatesValuesAndOutsideTheWorld) {
    btRigidBody* body = crate().getBody();
    EXPECT_TRUE(body->isKinematicObject());
    EXPECT_FALSE(body->isStaticObject());
    EXPECT_FLOAT_EQ(body->getFriction(), 0.6f);
    EXPECT_FLOAT_EQ(body->getRestitution(), 0.1f);
    EXPECT_EQ(body->getUserPointer(), static_cast<qv::resource::AbstractCollisionable*>(&crate()));
    EXPECT_FALSE(crate().isInWorld());
    EXPECT_EQ(run("return T.c:getCollisionableType(), T.c:getGroup() == I.getCollisionGroup(4)"), "CT_COLLISIONAL,true");
    EXPECT_EQ(run("T.c:enable() T.c:enable()"), "");
    EXPECT_TRUE(crate().isInWorld());
    // Once enabled, the body is kept from deactivating, so Bullet never puts it to sleep.
    EXPECT_EQ(body->getActivationState(), DISABLE_DEACTIVATION);
    EXPECT_EQ(manager().getCollisionGroup(4)->members.count(body), 1u);
    EXPECT_EQ(run("T.c:disable() T.c:disable()"), "");
    EXPECT_FALSE(crate().isInWorld());
    EXPECT_EQ(manager().getCollisionGroup(4)->members.count(body), 0u);
}

// At (1,0,0) and yawed by pi/2, the world offset reads (0,0,1) in the object's own axes. Setting
// that own translation back after moving to (5,5,5) restores (1,0,0). Moving 1 along own z then
// moves 1 along world x, giving (2,0,0), and a world z move gives (2,0,1).
TEST_F(PhysicsCollisionalTest, TranslationsInOwnAndWorldAxes) {
    EXPECT_EQ(run("T.c:setTranslationInWorld3f(1, 0, 0) T.c:yaw(math.pi / 2)"
                  " local own = T.c:getTranslation() T.c:setTranslationInWorld3f(5, 5, 5) T.c:setTranslation(own)"
                  " return v(own), v(T.c:getPosition())"),
              "0.000 0.000 1.000,1.000 0.000 0.000");
    EXPECT_EQ(run("T.c:translate3f(0, 0, 1) return v(T.c:getTranslationInWorld())"), "2.000 0.000 0.000");
    EXPECT_EQ(run("T.c:translateInWorld(Vector3.new(0, 0, 1)) return v(T.c:getTranslationInWorld())"),
              "2.000 0.000 1.000");
}

// The axis (0,2,0) used with the 3f setter gives the same turn as the unit (0,1,0) used with the
// vector setter, so only the order of the rotations differs between a and the second orientation.
TEST_F(PhysicsCollisionalTest, RotationsAboutOwnAndWorldAxes) {
    // On an unturned object both turns agree.
    EXPECT_EQ(run("T.c:rotate3f(1, 0, 0, 0.5) local a = q(T.c:getOrientation())"
                  " T.c:setOrientation(Quaternion.new(1, 0, 0, 0)) T.c:rotateInWorld3f(1, 0, 0, 0.5)"
                  " return a == q(T.c:getOrientation())"),
              "true");
    // On a turned one they differ.
    EXPECT_EQ(run("T.c:setRotationInWorld3f(0, 2, 0, math.pi / 2) T.c:rotate(Vector3.new(1, 0, 0), 0.5)"
                  " local a = q(T.c:getOrientation())"
                  " T.c:setRotationInWorld(Vector3.new(0, 1, 0), math.pi / 2) T.c:rotateInWorld3f(1, 0, 0, 0.5)"
                  " return a == q(T.c:getOrientation())"),
              "false");
    // The axis (0,0,3) reads back normalised as (0,0,1), with the angle unchanged at 1.25.
    EXPECT_EQ(run("T.c:setRotationInWorld3f(0, 0, 3, 1.25)"
                  " return v(T.c:getRotationAxisInWorld()), string.format('%.3f', T.c:getRotationAngleInWorld())"),
              "0.000 0.000 1.000,1.250");
    // Facing -z with +y up gives the identity quaternion, so an unturned object looks along -z.
    EXPECT_EQ(run("T.c:setDirectionWithUp(Vector3.new(0, 0, -1), Vector3.new(0, 1, 0)) return q(T.c:getOrientation())"),
              "1.000 0.000 0.000 0.000");
    // Looking along +x: the object's -z axis points along x.
    EXPECT_EQ(run("T.c:setDirectionWithUp(Vector3.new(3, 0, 0), Vector3.new(0, 1, 0))"
                  " T.c:setTranslationInWorld3f(0, 0, 0) T.c:translate3f(0, 0, -1) return v(T.c:getPosition())"),
              "1.000 0.000 0.000");
}

// The body is forced to sleep first, so ACTIVE_TAG afterwards can only come from the translation.
TEST_F(PhysicsCollisionalTest, ChangingATransformWakesTheBody) {
    run("T.c:enable()");
    btRigidBody* body = crate().getBody();
    body->forceActivationState(ISLAND_SLEEPING);
    run("T.c:translate3f(0, 1, 0)");
    EXPECT_EQ(body->getActivationState(), ACTIVE_TAG);
}

// Clearing trigger mode on a body that never had it leaves the flags unchanged. Setting and
// clearing touch only CF_NO_CONTACT_RESPONSE.
TEST_F(PhysicsCollisionalTest, TriggerModeSetsAndClearsOnlyItsFlag) {
    btRigidBody* body = crate().getBody();
    const int before = body->getCollisionFlags();
    run("T.c:setTriggerMode(false)");
    EXPECT_EQ(body->getCollisionFlags(), before);
    run("T.c:setTriggerMode(true)");
    EXPECT_EQ(body->getCollisionFlags(), before | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    run("T.c:setTriggerMode(false)");
    EXPECT_EQ(body->getCollisionFlags(), before);
}

// parent() evaluates the stored struct name as Lua, so 'Owner' resolves to the global table. With
// 'not a name', instantiating prints no 'error', and a later parent() call reports the Lua parse
// message.
TEST_F(PhysicsCollisionalTest, ParentNamesTheOwningStruct) {
    EXPECT_EQ(run("Owner = { name = 'owner' } return T.c:parentStructName(), T.c:parentFieldName(), T.c:parent().name"),
              "Owner,crate,owner");
    EXPECT_EQ(run("T.d = I.instantiateCollisionalFromTemplate('crate', 'not a name', '') return T.d:parent()")
                  .find("error"),
              std::string::npos);
    EXPECT_NE(run("return T.d:parent()").find("'<eof>' expected"), std::string::npos);
}

// The owner expression is split at its last dot: "StructManager.get(ID.main).door" gives the
// struct "StructManager.get(ID.main)" and the field "door". The reference count is 1 while the
// global holds the object. Both globals are cleared and collected at the end so the objects do not
// outlive the test.
TEST_F(PhysicsCollisionalTest, StructFieldsGetObjectsNamedAfterFieldAndOwner) {
    lua_State* L = lua();
    qv::entity::installEngineObjectFactories();
    qv::entity::pushEngineObject(L, qv::entity::FieldCollisional, "crate", "StructManager.get(ID.main).door");
    lua_setglobal(L, "field");
    EXPECT_EQ(run("return field:parentStructName(), field:parentFieldName(), field:referenceCount()"),
              "StructManager.get(ID.main),door,1");
    archive().add("ball", 10, "<physicalTemplate/>");
    qv::entity::pushEngineObject(L, qv::entity::FieldPhysical, "ball", "Owner.ball");
    lua_setglobal(L, "field2");
    EXPECT_EQ(run("return field2:getCollisionableType()"), "CT_PHYSICAL");
    run("field = nil field2 = nil collectgarbage()");
}

// Once the last handle is collected, the body leaves the world and group 4, and the shape's use
// count drops by one.
TEST_F(PhysicsCollisionalTest, TheLastHandleTakesTheBodyOutOfTheWorld) {
    run("T.c:enable()");
    btCollisionShape* shape = crate().getBody()->getCollisionShape();
    EXPECT_EQ(manager().shapeUseCount(shape), 2u);
    EXPECT_EQ(manager().world()->getNumCollisionObjects(), 1);
    run("T.c = nil collectgarbage()");
    EXPECT_EQ(manager().world()->getNumCollisionObjects(), 0);
    EXPECT_EQ(manager().shapeUseCount(shape), 1u);
    EXPECT_TRUE(manager().getCollisionGroup(4)->members.empty());
}

}  // namespace
