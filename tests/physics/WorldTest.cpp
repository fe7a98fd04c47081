// The world: configuration, fixed sub-steps, pause, gravity, the broadphase
// limit, collision groups and ray tests.
#include <LinearMath/btPoolAllocator.h>
#include <btBulletDynamicsCommon.h>

#include "PhysicsTestEnvironment.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Game/GameServices.h"
#include "Quivrance/Resource/Physics/Collisional.h"
#include "Quivrance/Resource/Physics/Physical.h"

using namespace physicstest;
using qv::resource::InteractionsManager;

namespace {

const char* kBall = "<physicalTemplate><shapeType>sphere</shapeType><radius>0.5</radius>"
                    "<mass>2</mass><group>1</group></physicalTemplate>";
// The crate's box is 2 on each axis, so when centred at z = -10 its near face lies at z = -9,
// which is where the ray test below expects its hit and normal.
const char* kCrate = "<collisionalTemplate><shapeType>box</shapeType><x>2</x><y>2</y><z>2</z>"
                     "<group>2</group></collisionalTemplate>";

class PhysicsWorldTest : public PhysicsTest {
protected:
    // Registers both templates under the names that every instantiate call in these tests uses;
    // the base SetUp runs first so the archive exists.
    void SetUp() override {
        PhysicsTest::SetUp();
        archive().add("ball", 10, kBall);
        archive().add("crate", 9, kCrate);
    }
    // A ball enabled at the origin, returned for inspection (kept in T.ball).
    btRigidBody& enabledBall() {
        EXPECT_EQ(run("T = {} T.ball = InteractionsManager.instantiatePhysicalFromTemplate('ball') T.ball:enable()"), "");
        lua_State* L = lua();
        lua_getglobal(L, "T");
        // Stack: T, then T.ball on top. The handle is read from the top, and both values are
        // popped so later Lua calls see a balanced stack.
        lua_getfield(L, -1, "ball");
        btRigidBody* body = qv::core::luaToHandle<qv::resource::Physical>(L, -1)->getBody();
        lua_pop(L, 2);
        return *body;
    }
};

TEST_F(PhysicsWorldTest, FramesStepInFixedSubStepsOfASixtiethAtMostThree) {
    btRigidBody& ball = enabledBall();
    // Half a sub-step: nothing runs yet, Bullet keeps the time.
    manager().update(1.0f / 120.0f);
    EXPECT_FLOAT_EQ(ball.getLinearVelocity().y(), 0.0f);
    // The other half completes one sub-step: v = -g / 60.
    manager().update(1.0f / 120.0f);
    EXPECT_NEAR(ball.getLinearVelocity().y(), -10.0f / 60.0f, 1e-4f);
    // A slow frame of 0.1 s runs three sub-steps, not six.
    manager().update(0.1f);
    // Three sub-steps run after the first one, four in all: -10 × 4 / 60 ≈ -0.667. Running all six
    // sub-steps that 0.1 s holds would give -70/60 ≈ -1.167.
    EXPECT_NEAR(ball.getLinearVelocity().y(), -10.0f * 4 / 60.0f, 1e-4f);
}

// None of a zero delta, a negative delta or ten paused frames may move the ball. One unpaused
// frame afterwards then shows the world was never stuck.
TEST_F(PhysicsWorldTest, ZeroNegativeAndPausedFramesMoveNothing) {
    btRigidBody& ball = enabledBall();
    manager().update(0.0f);
    manager().update(-1.0f);
    manager().setPaused(true);
    frames(10);
    EXPECT_EQ(ball.getWorldTransform().getOrigin(), btVector3(0, 0, 0));
    manager().setPaused(false);
    frames(1);
    EXPECT_LT(ball.getWorldTransform().getOrigin().y(), 0.0f);
}

// The game services reach the same manager: setPhysicsPaused is visible through isPaused, and
// updateInteractions steps the world only while it is not paused.
TEST_F(PhysicsWorldTest, TheGameLoopStepsAndPausesTheWorldThroughItsServices) {
    btRigidBody& ball = enabledBall();
    qv::game::gameServices().setPhysicsPaused(true);
    EXPECT_TRUE(manager().isPaused());
    qv::game::gameServices().updateInteractions(0.1f);
    EXPECT_EQ(ball.getWorldTransform().getOrigin(), btVector3(0, 0, 0));
    qv::game::gameServices().setPhysicsPaused(false);
    // Exactly one sub-step, enough for the ball to drop below y = 0.
    qv::game::gameServices().updateInteractions(1.0f / 60.0f);
    EXPECT_LT(ball.getWorldTransform().getOrigin().y(), 0.0f);
}

TEST_F(PhysicsWorldTest, GravityComesFromConfigAndScripts) {
    // getGravity reports a magnitude: the default is 10, and a config vector of { 0, -2, 0 } reads
    // back as 2.
    EXPECT_EQ(run("return InteractionsManager.getGravity()"), "10");
    EXPECT_EQ(run("InteractionsManager.setGravity(9.5) return InteractionsManager.getGravity()"), "9.5");
    // The config is read when the world is created, so the manager is destroyed before a new
    // config is set; the next call builds a fresh world from it.
    destroyManager();
    run("config = { bullet_gravity = { 0, -2, 0 } }");
    EXPECT_EQ(run("return InteractionsManager.getGravity()"), "2");
    EXPECT_EQ(run("InteractionsManager.setDeactivationTime(0.5) return InteractionsManager.getDeactivationTime()"),
              "0.5");
}

TEST_F(PhysicsWorldTest, ANonNumberIntegerKeyIsAClearErrorAndMakesNoWorld) {
    run("config = { bullet_maxProxies = 'many' }");
    // getInstance builds the world on demand and throws on a bad key, while peekInstance only
    // reports the current world without building one, so nullptr shows the failed build left
    // nothing behind.
    EXPECT_THROW(InteractionsManager::getInstance(), std::runtime_error);
    EXPECT_EQ(InteractionsManager::peekInstance(), nullptr);
    // So is a vector key that is not a table.
    run("config = { bullet_gravity = 3 }");
    EXPECT_THROW(InteractionsManager::getInstance(), std::runtime_error);
    EXPECT_EQ(InteractionsManager::peekInstance(), nullptr);
}

// The broadphase counts its handles' edges in 16 bits: more handles than it
// can count wrapped that count and corrupted the heap when the world was
// built. Gravity a body cannot fall by, a world box of no size (the
// broadphase divides by it) and pools Bullet cannot allocate are refused the
// same way, naming the key.
TEST_F(PhysicsWorldTest, KeysTheWorldCannotBeBuiltWithAreConfigurationErrorsAndMakeNoWorld) {
    // Vector indices in the messages count from 1, so [2] is y and [3] is z. For the NaN row only
    // the prefix is checked, so the exact rendering of the value is not pinned down.
    const struct {
        std::string config;
        std::string message;
    } cases[] = {
        {"bullet_maxProxies = 65535", "config.bullet_maxProxies is 65535: it must be a whole number from 1 to 32766"},
        {"bullet_maxProxies = -1", "config.bullet_maxProxies is -1: it must be a whole number from 1 to 32766"},
        {"bullet_maxProxies = 0", "config.bullet_maxProxies is 0: it must be a whole number from 1 to 32766"},
        {"bullet_maxProxies = 32767", "config.bullet_maxProxies is 32767: it must be a whole number from 1 to 32766"},
        {"bullet_maxProxies = 2.5", "config.bullet_maxProxies is 2.5: it must be a whole number from 1 to 32766"},
        {"bullet_gravity = { 0, 1e10, 0 }", "config.bullet_gravity[2] is 10000000000: it must be a number from -1000000000 "
                                            "to 1000000000"},
        {"bullet_worldAabbMin = { -1, 0/0, -1 }", "config.bullet_worldAabbMin[2] is "},
        {"bullet_worldAabbMax = { 1, 1, 1e39 }", "config.bullet_worldAabbMax[3] is 1e+39: it must be a number from "
                                                 "-1e+18 to 1e+18"},
        {"bullet_worldAabbMin = { 0, 0, 0 }, bullet_worldAabbMax = { 1, 0, 1 }",
         "config.bullet_worldAabbMax must be above config.bullet_worldAabbMin on every axis; on y it is not"},
        {"bullet_defaultMaxPersistentManifoldPoolSize = -1",
         "config.bullet_defaultMaxPersistentManifoldPoolSize is -1: it must be a whole number from 1 to 1048576"},
        {"bullet_defaultMaxCollisionAlgorithmPoolSize = 2e9",
         "config.bullet_defaultMaxCollisionAlgorithmPoolSize is 2000000000: it must be a whole number from 1 to "
         "1048576"},
    };
    // Each row starts from no world, so its config is the one read when getInstance builds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        destroyManager();
        run("config = { " + c.config + " }");
        try {
            InteractionsManager::getInstance();
            ADD_FAILURE() << "a world was made";
        } catch (const std::runtime_error& e) {
            // rfind with position 0 returns 0 only when the message starts with the expected text;
            // any other result, including npos, fails.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        EXPECT_EQ(InteractionsManager::peekInstance(), nullptr);
    }
    destroyManager();
    // 32766 is the top of the allowed range and must still build a world, so the limit is
    // inclusive.
    run("config = { bullet_maxProxies = 32766 }");
    EXPECT_NE(manager().world(), nullptr);
}

// The configuration made ahead at start-up has the default pool sizes; a
// game whose keys ask for others gets its own.
TEST_F(PhysicsWorldTest, AConfigurationMadeAheadServesOnlyTheDefaultPoolSizes) {
    // The expected maximum counts of the manifold pool and the collision-algorithm pool for one
    // config.
    struct Case {
        const char* config;
        int manifolds, algorithms;
    };
    const Case cases[] = {
        {"config = {}", 4096, 4096},
        {"config = { bullet_defaultMaxPersistentManifoldPoolSize = 64 }", 64, 4096},
        {"config = { bullet_defaultMaxCollisionAlgorithmPoolSize = 32 }", 4096, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        destroyManager();
        // The configuration is prepared before the config script runs. Rows that ask for other
        // pool sizes show that the world built afterwards does not reuse it and gets its own pools
        // instead.
        InteractionsManager::prepareCollisionConfiguration();
        run(c.config);
        // The world exposes only a base dispatcher, so it is cast down to reach the collision
        // configuration that owns the pools.
        auto* configuration = static_cast<btDefaultCollisionConfiguration*>(
            static_cast<btCollisionDispatcher*>(manager().world()->getDispatcher())->getCollisionConfiguration());
        EXPECT_EQ(configuration->getPersistentManifoldPool()->getMaxCount(), c.manifolds);
        EXPECT_EQ(configuration->getCollisionAlgorithmPool()->getMaxCount(), c.algorithms);
    }
}

TEST_F(PhysicsWorldTest, AFullBroadphaseRefusesTheNextObjectInsteadOfCorruptingIt) {
    // Room for two broadphase entries. Crates at x = 5 and x = 10 do not overlap, so the first two
    // enables must succeed.
    run("config = { bullet_maxProxies = 2 }");
    EXPECT_EQ(run("T = {} for i = 1, 2 do T[i] = InteractionsManager.instantiateCollisionalFromTemplate('crate', '', '')"
                  " T[i]:setTranslationInWorld3f(i * 5, 0, 0) T[i]:enable() end"),
              "");
    const std::string error =
        run("T[3] = InteractionsManager.instantiateCollisionalFromTemplate('crate', '', '') T[3]:enable()");
    // The error names the key together with its configured value.
    EXPECT_NE(error.find("bullet_maxProxies (2)"), std::string::npos) << error;
    frames(2);
    // The refused third crate never joined the world, even after stepping.
    EXPECT_EQ(manager().world()->getNumCollisionObjects(), 2);
}

TEST_F(PhysicsWorldTest, AnObjectThatOutlivesItsWorldLeavesTheNextOneAlone) {
    run("T = {} T.old = InteractionsManager.instantiateCollisionalFromTemplate('crate', '', '') T.old:enable()");
    // The manager is deleted while T.old still refers to an object in it; the next manager() call
    // builds a new world.
    delete InteractionsManager::peekInstance();
    run("T.new = InteractionsManager.instantiateCollisionalFromTemplate('crate', '', '') T.new:enable()");
    EXPECT_NE(run("T.old:enable()").find("belongs to a physics world that was released"), std::string::npos);
    btCollisionShape* shape = manager().getCollisionalTemplate("crate").shape;
    EXPECT_EQ(manager().shapeUseCount(shape), 2u);
    run("T.old = nil collectgarbage()");
    // Collecting the stale object leaves the new world's shape use count as it was, so an object
    // from the released world never touches the new one.
    EXPECT_EQ(manager().shapeUseCount(shape), 2u);
    // Only T.new is in the new world.
    EXPECT_EQ(manager().world()->getNumCollisionObjects(), 1);
}

TEST_F(PhysicsWorldTest, GroupsAreSixteenAndCompareByIdentity) {
    // Valid group numbers are 0 to 15; out-of-range numbers give nil. Multiple results come back
    // from run joined with commas.
    EXPECT_EQ(run("return InteractionsManager.getCollisionGroup(-1), InteractionsManager.getCollisionGroup(16)"),
              "nil,nil");
    EXPECT_EQ(run("return InteractionsManager.getCollisionGroup(3) == InteractionsManager.getCollisionGroup(3),"
                  " InteractionsManager.getCollisionGroup(3) == InteractionsManager.getCollisionGroup(4)"),
              "true,false");
}

// A group number outside 0 to 15 names no group; anything that is no group
// where one is needed (a misspelt variable, a group's number) is an argument
// error, not a call that declares nothing. Every mask stays as it was.
TEST_F(PhysicsWorldTest, MistypedGroupsAreArgumentErrorsThatChangeNoMask) {
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"return I.getCollisionGroup(2^32) == nil, I.getCollisionGroup('1') == b", "true,true"},
        {"return I.getCollisionGroup(nil)", "error: [string \"test\"]:1: bad argument #1 to 'getCollisionGroup' (number expected, got nil)"},
        {"return I.getCollisionGroup('one')", "error: [string \"test\"]:1: bad argument #1 to 'getCollisionGroup' (number expected, got string)"},
        {"I.declareCollision(nil, b)", "error: [string \"test\"]:1: bad argument #1 to 'declareCollision' (CollisionGroup expected, got nil)"},
        {"I.declareCollision('x', b)", "error: [string \"test\"]:1: bad argument #1 to 'declareCollision' (CollisionGroup expected, got string)"},
        {"I.declareCollision(b, 1)", "error: [string \"test\"]:1: bad argument #2 to 'declareCollision' (CollisionGroup expected, got number)"},
        {"I.removeCollision(b, I.getCollisionGroup(16))", "error: [string \"test\"]:1: bad argument #2 to 'removeCollision' (CollisionGroup expected, got nil)"},
        {"I.setSelfCollision(I.nosuch, true)", "error: [string \"test\"]:1: bad argument #1 to 'setSelfCollision' (CollisionGroup expected, got nil)"},
        // A ray without a group tests nothing; one with something else is refused.
        {"return select('#', I.rayCollisionTest(Vector3.new(0, 0, 0), Vector3.new(0, 0, -1)))", "0"},
        {"I.rayCollisionTest(Vector3.new(0, 0, 0), Vector3.new(0, 0, -1), 2)", "error: [string \"test\"]:1: bad argument #3 to 'rayCollisionTest' (CollisionGroup expected, got number)"},
    };
    run("I = InteractionsManager b = I.getCollisionGroup(1)");
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.call), c.result) << c.call;
        // After every case, each of the 16 masks must still be 0, so a failed call changes
        // nothing.
        for (int group = 0; group < 16; ++group) EXPECT_EQ(manager().getCollisionGroup(group)->mask, 0) << c.call;
    }
}

// Each row: a script on groups a (1) and b (2), then the masks expected.
struct MaskCase {
    const char* script;
    std::uint16_t maskA, maskB;
};

TEST_F(PhysicsWorldTest, MaskOperationsFollowTheirRules) {
    // Group n has bit 1 << n, so a (1) is 2 and b (2) is 4. declareCollision(a, b) puts b's bit
    // into a's mask and a's bit into b's mask, giving 4 and 2. Self-collision puts a group's own
    // bit into its mask.
    const MaskCase cases[] = {
        {"", 0, 0},
        {"I.setSelfCollision(a, true)", 2, 0},
        {"I.setSelfCollision(a, false)", 0, 0},
        {"I.setSelfCollision(a, true) I.setSelfCollision(a, false)", 0, 0},
        {"I.declareCollision(a, b)", 4, 2},
        {"I.declareCollision(a, a)", 2, 0},
        // Removing clears the bits: a pair never declared stays apart.
        {"I.removeCollision(a, b)", 0, 0},
        {"I.declareCollision(a, b) I.removeCollision(a, b)", 0, 0},
        {"I.declareCollision(a, b) I.removeCollision(a, b) I.removeCollision(a, b)", 0, 0},
        {"I.setSelfCollision(a, true) I.declareCollision(a, b) I.removeCollision(a, b)", 2, 0},
        {"I.setSelfCollision(a, true) I.removeCollision(a, a)", 0, 0},
    };
    for (const MaskCase& c : cases) {
        // Masks persist in the manager, so every row starts from a fresh one with all masks at 0.
        destroyManager();
        run(std::string("I = InteractionsManager a = I.getCollisionGroup(1) b = I.getCollisionGroup(2) ") + c.script);
        EXPECT_EQ(manager().getCollisionGroup(1)->mask, c.maskA) << c.script;
        EXPECT_EQ(manager().getCollisionGroup(2)->mask, c.maskB) << c.script;
        // Group 2's own bit is 1 << 2 = 4 whatever the script did.
        EXPECT_EQ(manager().getCollisionGroup(2)->group, 4);
    }
}

TEST_F(PhysicsWorldTest, RaysHitOnlyWhatTheirGroupAndTheObjectsGroupAllow) {
    // The crate is in group 2 (bit 4) and the ray uses group 5 (bit 32). shoot formats the hit
    // point, the normal and the type, or returns 'miss'.
    run("T = {} T.crate = InteractionsManager.instantiateCollisionalFromTemplate('crate', '', '')"
        " T.crate:setTranslationInWorld3f(0, 0, -10) T.crate:enable()"
        " I = InteractionsManager ray = I.getCollisionGroup(5) crateGroup = I.getCollisionGroup(2)"
        " function shoot() local hit, p, n, o = I.rayCollisionTest(Vector3.new(0, 0, 0), Vector3.new(0, 0, -20), ray)"
        " if not hit then return 'miss' end"
        " return string.format('%g %g %g|%g %g %g|%s', p.x, p.y, p.z, n.x, n.y, n.z, o:getCollisionableType()) end");
    EXPECT_EQ(run("return shoot()"), "miss");
    // Only one direction declared by hand: still nothing.
    manager().getCollisionGroup(5)->mask = 4;
    EXPECT_EQ(run("return shoot()"), "miss");
    // The hit is the crate's near face at z = -9 with normal +z, facing the ray's origin.
    EXPECT_EQ(run("I.declareCollision(ray, crateGroup) return shoot()"), "0 0 -9|0 0 1|CT_COLLISIONAL");
    // A nil group returns no values, which run prints as an empty string.
    EXPECT_EQ(run("return I.rayCollisionTest(Vector3.new(0, 0, 0), Vector3.new(0, 0, -20), nil)"), "");
    // The returned object is not the same Lua value as T.crate but compares equal to it, so
    // scripts must use == rather than rawequal.
    EXPECT_EQ(run("local hit, p, n, o = I.rayCollisionTest(Vector3.new(0, 0, 0), Vector3.new(0, 0, -20), ray)"
                  " return rawequal(o, T.crate), o == T.crate"),
              "false,true");
}

TEST_F(PhysicsWorldTest, StatisticsCountTemplatesObjectsAndUses) {
    // Two crates from one template, only one of them enabled.
    run("T = {} T.a = InteractionsManager.instantiateCollisionalFromTemplate('crate', '', '')"
        " T.b = InteractionsManager.instantiateCollisionalFromTemplate('crate', '', '') T.a:enable()");
    qv::core::Statistics statistics;
    manager().notify(statistics);
    auto& root = statistics.child("Quivrance");
    EXPECT_EQ(root.child("Collisional templates").ownValue(), 1u);
    EXPECT_EQ(root.child("Collisionals").ownValue(), 2u);
    // Only the enabled crate counts as an active object; the disabled one still counts among
    // Collisionals.
    EXPECT_EQ(root.child("Active bullet objects").ownValue(), 1u);
    EXPECT_EQ(statistics.child("Identifier").child("crate").ownValue(), 3u);
}

}  // namespace
