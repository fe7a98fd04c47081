// Physical objects under gravity, forces and impulses, their constraint
// against the world origin, and their controllers.
#include <tuple>

#include <btBulletDynamicsCommon.h>

#include "PhysicsTestEnvironment.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Resource/Physics/Physical.h"

using namespace physicstest;

namespace {

class PhysicsPhysicalTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        archive().add("ball", 10,
                      "<physicalTemplate><radius>0.5</radius><mass>2</mass><group>1</group></physicalTemplate>");
        archive().add("flat", 10,
                      "<physicalTemplate><radius>0.5</radius><constraints>true</constraints>"
                      "<translateZ>true</translateZ></physicalTemplate>");
        run("I = InteractionsManager T = {}"
            " function v(x) return string.format('%.2f %.2f %.2f', x.x + 0, x.y + 0, x.z + 0) end");
    }
    qv::resource::Physical& object(const char* name) {
        lua_State* L = lua();
        lua_getglobal(L, "T");
        lua_getfield(L, -1, name);
        qv::resource::Physical* physical = qv::core::luaToHandle<qv::resource::Physical>(L, -1).get();
        lua_pop(L, 2);
        return *physical;
    }
    btRigidBody& body(const char* name) { return *object(name).getBody(); }
};

TEST_F(PhysicsPhysicalTest, AnObjectFallsOnlyOnceEnabled) {
    run("T.p = I.instantiatePhysicalFromTemplate('ball')");
    EXPECT_EQ(run("return T.p:getCollisionableType(), T.p:getGroup() == I.getCollisionGroup(1)"), "CT_PHYSICAL,true");
    frames(30);
    EXPECT_EQ(run("return v(T.p:getTranslationInWorld())"), "0.00 0.00 0.00");
    run("T.p:enable()");
    frames(60);
    // One second of free fall at g = 10 in sixtieth steps (semi-implicit Euler).
    EXPECT_NEAR(body("p").getWorldTransform().getOrigin().y(), -5.08f, 0.01f);
    EXPECT_EQ(body("p").getActivationState(), DISABLE_DEACTIVATION);
}

TEST_F(PhysicsPhysicalTest, ForcesActDuringTheNextStepAndImpulsesAtOnce) {
    run("I.setGravity(0) T.p = I.instantiatePhysicalFromTemplate('ball') T.p:enable()");
    run("T.p:applyForceInWorldAtPosRelative(Vector3.new(12, 0, 0), Vector3.new(0, 0, 0))");
    frames(1);
    // a = F / m for one sixtieth; no torque from a force at the centre.
    EXPECT_NEAR(body("p").getLinearVelocity().x(), 12.0f / 2 / 60, 1e-5f);
    EXPECT_EQ(body("p").getAngularVelocity().length(), 0.0f);
    // Forces are cleared after each step, also one that ran no sub-step.
    run("T.p:applyForceInWorldAtPosRelative3f(12, 0, 0, 0, 0, 0)");
    manager().update(0.001f);
    frames(1);
    EXPECT_NEAR(body("p").getLinearVelocity().x(), 12.0f / 2 / 60, 1e-5f);
    run("T.p:applyForceImpulseInWorldAtPosRelative3f(0, 4, 0, 0, 0, 0)");
    EXPECT_NEAR(body("p").getLinearVelocity().y(), 2.0f, 1e-5f);
    // An off-centre impulse also spins the body.
    run("T.p:applyForceImpulseInWorldAtPosRelative(Vector3.new(0, 0, 1), Vector3.new(1, 0, 0))");
    EXPECT_LT(body("p").getAngularVelocity().y(), 0.0f);
    run("T.p:applyTorqueImpulseInWorld3f(0, 0, 0.1)");
    EXPECT_GT(body("p").getAngularVelocity().z(), 0.0f);
}

TEST_F(PhysicsPhysicalTest, ALockedAxisHoldsTheOriginToTheWorldOrigin) {
    run("T.f = I.instantiatePhysicalFromTemplate('flat') T.c = T.f:disableAndGetController()"
        " T.c:setTranslationInWorld3f(0, 0, 3) T.f:enable()");
    EXPECT_TRUE(object("f").isConstraintActive());
    frames(120);
    EXPECT_NEAR(body("f").getWorldTransform().getOrigin().z(), 0.0f, 0.05f);
    EXPECT_LT(body("f").getWorldTransform().getOrigin().y(), -1.0f);
}

// A translation lock holds the origin's coordinate along the world's axis,
// however the object turns: one made away from the plane and turned, then
// spinning while it slides, comes to the plane and stays in it, its sliding
// along the world untouched. Measured along the object's own turned axes,
// the lock threw it off the plane as it spun.
TEST_F(PhysicsPhysicalTest, ATranslationLockHoldsAlongTheWorldsAxesWhileTheObjectTurns) {
    struct Case {
        const char* make;  // made out of the world, T.c its controller
        int held;          // the locked world axis
        int slid;          // the axis of its velocity of 2
    } cases[] = {
        {"T.p = I.instantiatePhysicalFromTemplate('flat') T.c = T.p:disableAndGetController()"
         " T.c:setTranslationInWorld3f(0, 0, 3) T.c:yaw(1) T.c:setAngularVelocityInWorld3f(0, 1, 0)",
         2, 0},
        {"T.p = I.instantiatePhysicalFromTemplate('ball') T.p:setXTranslationLocked(true) T.p:activateConstraint(true)"
         " T.c = T.p:disableAndGetController() T.c:setTranslationInWorld3f(3, 0, 0) T.c:roll(1)"
         " T.c:setAngularVelocityInWorld3f(0, 0, 1)",
         0, 1},
    };
    run("I.setGravity(0)");
    for (const Case& c : cases) {
        run(c.make);
        btVector3 velocity(0, 0, 0);
        velocity[c.slid] = 2;
        run("T.c:setLinearVelocityInWorld3f(" + std::to_string(velocity.x()) + ", " + std::to_string(velocity.y()) +
            ", " + std::to_string(velocity.z()) + ") T.p:enable()");
        frames(180);
        const btVector3& origin = body("p").getWorldTransform().getOrigin();
        EXPECT_NEAR(origin[c.held], 0.0f, 0.05f) << c.make;
        EXPECT_NEAR(origin[c.slid], 6.0f, 0.05f) << c.make;
        EXPECT_GT(body("p").getAngularVelocity().length(), 0.9f) << c.make;
        run("T.p = nil T.c = nil collectgarbage()");
    }
}

// A rotation limit holds the turn about the world's axis, in the sense of
// that axis: (0, 0.5) lets a torque along the axis turn the object half a
// radian and one against it nothing, also on an object already turned a
// quarter about world z, whose limit on x still counts about world x.
// With the anchor first (the one constraint that holds translations along
// the world's axes) each limit held the opposite turn, and on the turned
// object about its own axis.
TEST_F(PhysicsPhysicalTest, ARotationLimitHoldsTheTurnAboutTheWorldsAxis) {
    archive().add("cube", 10,
                  "<physicalTemplate><shapeType>box</shapeType><x>1</x><y>1</y><z>1</z></physicalTemplate>");
    struct Case {
        int axis;           // limited to (0, 0.5); the others locked
        bool quarterTurned; // made a quarter turned about z, z free
        float torque;       // along the axis
        float turned;       // the turn about the world axis it ends with
    } cases[] = {
        {0, false, 2, 0.5f}, {0, false, -2, 0}, {1, false, 2, 0.5f}, {1, false, -2, 0},
        {2, false, 2, 0.5f}, {2, false, -2, 0}, {0, true, 2, 0.5f},  {0, true, -2, 0},
    };
    const char* axisNames[] = {"X", "Y", "Z"};
    run("I.setGravity(0)");
    for (const Case& c : cases) {
        const std::string name = std::string(axisNames[c.axis]) + (c.quarterTurned ? " turned " : " ") +
                                 std::to_string(c.torque);
        run(std::string("T.p = I.instantiatePhysicalFromTemplate('cube') T.p:setXYZTranslationsLocked(true)"
                        " T.p:setXYZRotationsLocked(true) T.p:set") +
            axisNames[c.axis] + "RotationLimited(0, 0.5)" + (c.quarterTurned ? " T.p:setZRotationLocked(false)" : "") +
            " T.p:activateConstraint(true) T.c = T.p:disableAndGetController()" +
            (c.quarterTurned ? " T.c:rotateInWorld3f(0, 0, 1, math.pi / 2)" : "") + " T.p:enable()");
        const btQuaternion start = body("p").getWorldTransform().getRotation();
        btVector3 axis(0, 0, 0);
        axis[c.axis] = 1;
        const std::string push = "T.p:applyTorqueInWorld3f(" + std::to_string(axis.x() * c.torque) + ", " +
                                 std::to_string(axis.y() * c.torque) + ", " + std::to_string(axis.z() * c.torque) + ")";
        for (int i = 0; i < 90; ++i) {
            run(push);
            frames(1);
        }
        const btQuaternion expected = btQuaternion(axis, c.turned) * start;
        EXPECT_LT(body("p").getWorldTransform().getRotation().angleShortestPath(expected), 0.02f) << name;
        run("T.p = nil T.c = nil collectgarbage()");
    }
}

// A paddle hinged about world z at the origin (translation and the other
// turns locked) turns under a torque, a force off its centre or an impulse
// however long it has rested, also after it went out of the world and back
// or its group's collisions changed: bodies in the world never sleep, and
// their sleeping thresholds change nothing.
TEST_F(PhysicsPhysicalTest, ARestingHingedBodyTurnsUnderATorqueForceOrImpulse) {
    archive().add("paddle", 10,
                  "<physicalTemplate><shapeType>box</shapeType><x>2</x><y>0.2</y><z>0.2</z><mass>1</mass>"
                  "<group>1</group><constraints>true</constraints><translateX>true</translateX>"
                  "<translateY>true</translateY><translateZ>true</translateZ><rotateX>locked</rotateX>"
                  "<rotateY>locked</rotateY></physicalTemplate>");
    struct Case {
        const char* rest;  // run once the paddle is in the world, before it rests
        const char* push;  // run before each of the frames that follow the rest
        int pushedFrames;
    } cases[] = {
        {"", "T.p:applyTorqueInWorld3f(0, 0, 1)", 30},
        {"T.p:disable() T.p:enable()", "T.p:applyTorqueInWorld(Vector3.new(0, 0, 1))", 30},
        {"I.setSelfCollision(I.getCollisionGroup(1), true)", "T.p:applyForceInWorldAtPosRelative3f(0, 1, 0, 1, 0, 0)",
         30},
        {"T.p:setSleepingThresholds(5, 5)", "T.p:applyTorqueImpulseInWorld3f(0, 0, 0.2)", 1},
        {"", "T.p:applyForceImpulseInWorldAtPosRelative(Vector3.new(0, 0.2, 0), Vector3.new(1, 0, 0))", 1},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.rest) + " / " + c.push;
        run("T.p = I.instantiatePhysicalFromTemplate('paddle') T.p:enable()");
        run(c.rest);
        // At rest for longer than the deactivation time.
        frames(240);
        ASSERT_NEAR(body("p").getWorldTransform().getRotation().getAngle(), 0.0f, 1e-4f) << name;
        for (int i = 0; i < c.pushedFrames; ++i) {
            run(c.push);
            frames(1);
        }
        frames(30 - c.pushedFrames);
        const btQuaternion turn = body("p").getWorldTransform().getRotation();
        EXPECT_GT(turn.getAngle() * turn.getAxis().z(), 0.1f) << name;
        EXPECT_NEAR(body("p").getWorldTransform().getOrigin().length(), 0.0f, 1e-3f) << name;
        run("T.p = nil collectgarbage()");
    }
}

TEST_F(PhysicsPhysicalTest, LimitSettersWriteTheirPairs) {
    run("T.p = I.instantiatePhysicalFromTemplate('ball')");
    float lower = 0, upper = 0;
    run("T.p:setZTranslationLocked(true)");
    object("p").getLinearLimit(2, lower, upper);
    EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(0.0f, 0.0f));
    run("T.p:setZTranslationLocked(false)");
    object("p").getLinearLimit(2, lower, upper);
    EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(1.0f, 0.0f));
    run("T.p:setXYZRotationsLocked(true) T.p:setYRotationLimited(0.5, 0.2)");
    object("p").getAngularLimit(0, lower, upper);
    EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(0.0f, 0.0f));
    object("p").getAngularLimit(1, lower, upper);
    EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(0.5f, 0.2f));
    // A template without constraints: activating applies the limits as set.
    EXPECT_FALSE(object("p").isConstraintActive());
    run("T.p:activateConstraint(true) T.p:activateConstraint(true)");
    EXPECT_TRUE(object("p").isConstraintActive());
    // Its rotations' and its translations' constraints, each once.
    EXPECT_EQ(manager().world()->getNumConstraints(), 2);
    run("T.p:activateConstraint(false)");
    EXPECT_EQ(manager().world()->getNumConstraints(), 0);
    EXPECT_EQ(run("T.p:setSleepingThresholds(0.25, 0.5)"
                  " return T.p:getLinearSleepingThreshold(), T.p:getAngularSleepingThreshold()"),
              "0.25,0.5");
}

// Bullet keeps angular limits within -pi to pi and would wrap any other
// angle (4 to -2.28, which frees the axis; 2 pi to 0, which locks it): a
// limit past a half turn is held to pi, from a script as from a template.
// A pair whose lower limit is above its upper one frees the axis whatever
// its values, also when both lie past the same bound, where held they
// would meet and lock it; a limited pair wholly past one bound holds the
// axis at that bound.
TEST_F(PhysicsPhysicalTest, AngularLimitsPastAHalfTurnAreHeldToPi) {
    const float pi = SIMD_PI;
    struct Case {
        const char* limits;
        float lower, upper;
    } cases[] = {
        {"0, 4", 0.0f, pi},
        {"0, 2 * math.pi", 0.0f, pi},
        {"-4, 4", -pi, pi},
        {"-7, -1", -pi, -1.0f},
        {"4, 0", pi, 0.0f},  // still lower above upper: free
        {"-3, 3", -3.0f, 3.0f},
        {"5, 4", 1.0f, 0.0f},    // free, though both lie past pi
        {"-4, -5", 1.0f, 0.0f},  // free, though both lie past -pi
        {"4, 4", pi, pi},        // limited: held at pi
        {"-5, -4", -pi, -pi},
    };
    run("T.p = I.instantiatePhysicalFromTemplate('ball')");
    for (const Case& c : cases) {
        run(std::string("T.p:setYRotationLimited(") + c.limits + ")");
        float lower = 0, upper = 0;
        object("p").getAngularLimit(1, lower, upper);
        EXPECT_EQ(std::make_pair(lower, upper), std::make_pair(c.lower, c.upper)) << c.limits;
    }

    struct TemplateCase {
        const char* identifier;
        const char* limits;  // of rotateX, rotateY and rotateZ
        std::pair<float, float> expected[3];
    } templates[] = {
        {"wide",
         "<rotateXMin>0</rotateXMin><rotateXMax>4</rotateXMax>"
         "<rotateYMin>0</rotateYMin><rotateYMax>6.2832</rotateYMax>"
         "<rotateZMin>-7</rotateZMin><rotateZMax>0.5</rotateZMax>",
         {{0.0f, pi}, {0.0f, pi}, {-pi, 0.5f}}},
        {"past",
         "<rotateXMin>5</rotateXMin><rotateXMax>4</rotateXMax>"
         "<rotateYMin>-4</rotateYMin><rotateYMax>-5</rotateYMax>"
         "<rotateZMin>4</rotateZMin><rotateZMax>5</rotateZMax>",
         {{1.0f, 0.0f}, {1.0f, 0.0f}, {pi, pi}}},
    };
    for (const TemplateCase& t : templates) {
        archive().add(t.identifier, 10,
                      std::string("<physicalTemplate><radius>0.5</radius><constraints>true</constraints>"
                                  "<rotateX>constrained</rotateX><rotateY>constrained</rotateY>"
                                  "<rotateZ>constrained</rotateZ>") +
                          t.limits + "</physicalTemplate>");
        run(std::string("T.w = I.instantiatePhysicalFromTemplate('") + t.identifier + "')");
        for (int axis = 0; axis < 3; ++axis) {
            float lower = 0, upper = 0;
            object("w").getAngularLimit(axis, lower, upper);
            EXPECT_EQ(std::make_pair(lower, upper), t.expected[axis]) << t.identifier << " axis " << axis;
        }
    }
}

TEST_F(PhysicsPhysicalTest, AControllerDrivesTheObjectOnlyWhileItIsOut) {
    run("T.p = I.instantiatePhysicalFromTemplate('ball') T.c = T.p:disableAndGetController()"
        " T.c:setTranslationInWorld(Vector3.new(1, 2, 3)) T.c:setLinearVelocityInWorld3f(0, 5, 0)");
    EXPECT_EQ(run("return v(T.p:getTranslationInWorld()), v(T.c:getTranslationInWorld())"),
              "1.00 2.00 3.00,1.00 2.00 3.00");
    run("I.setGravity(0) T.p:enable()");
    frames(6);
    // It starts with the velocity set while it was out.
    EXPECT_NEAR(body("p").getWorldTransform().getOrigin().y(), 2.5f, 1e-3f);
    run("T.c:setTranslationInWorld3f(9, 9, 9)");
    EXPECT_NEAR(body("p").getWorldTransform().getOrigin().x(), 1.0f, 1e-5f);
    // Destroyed object: the kept controller answers zero.
    run("T.p = nil collectgarbage()");
    EXPECT_EQ(run("return v(T.c:getTranslationInWorld()), T.c:getRotationAngleInWorld()"), "0.00 0.00 0.00,0");
    EXPECT_EQ(manager().world()->getNumCollisionObjects(), 0);
}

// Taken out of the world with its locks at work, an object keeps the place
// and velocity its controller gives it while other bodies move on, and
// starts with them when enabled; back in the world its locks hold again.
// Its constraints stayed in the world and were solved with the island of
// the body that took its old place there, which pulled it towards the lock
// at tens of units a second.
TEST_F(PhysicsPhysicalTest, ADisabledObjectsLocksLeaveItToItsController) {
    run("T.p = I.instantiatePhysicalFromTemplate('flat') T.p:enable()");
    frames(5);
    run("T.b = I.instantiatePhysicalFromTemplate('ball') T.b:enable() T.c = T.p:disableAndGetController()"
        " T.c:setTranslationInWorld3f(0, 0, 3) T.c:setLinearVelocityInWorld3f(0, 1, 0)");
    frames(60);
    EXPECT_TRUE(object("p").isConstraintActive());
    auto components = [](const btVector3& v) { return std::make_tuple(v.x(), v.y(), v.z()); };
    EXPECT_EQ(components(body("p").getLinearVelocity()), std::make_tuple(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(components(body("p").getWorldTransform().getOrigin()), std::make_tuple(0.0f, 0.0f, 3.0f));
    EXPECT_EQ(manager().world()->getNumConstraints(), 2);
    run("T.p:enable()");
    frames(120);
    EXPECT_NEAR(body("p").getWorldTransform().getOrigin().z(), 0.0f, 0.05f);
}

TEST_F(PhysicsPhysicalTest, AimingAnAxisTurnsItOntoTheDirection) {
    run("T.p = I.instantiatePhysicalFromTemplate('ball') T.c = T.p:disableAndGetController()"
        " T.c:setDirectionInWorld3f(0, 0, 5)");
    EXPECT_EQ(run("return T.p:getRotationAngleInWorld()"), "0");
    // On a turned body the chosen axis still ends along the direction.
    run("T.c:setRotationInWorld3f(1, 1, 0, 1.0) T.c:setUpInWorld(Vector3.new(1, 0, 0))");
    const btVector3 up = body("p").getWorldTransform().getBasis().getColumn(1);
    EXPECT_NEAR(up.distance(btVector3(1, 0, 0)), 0.0f, 1e-4f);
    run("T.c:setRightInWorld3f(0, 0, -2)");
    const btVector3 right = body("p").getWorldTransform().getBasis().getColumn(0);
    EXPECT_NEAR(right.distance(btVector3(0, 0, -1)), 0.0f, 1e-4f);
}

}  // namespace
