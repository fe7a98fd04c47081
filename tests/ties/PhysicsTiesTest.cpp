// Physics ties: collisionals following visuals and bones inside the world
// step, visuals following collisionals and physicals through motion states,
// and the node activators that wake bodies driven by a moving node.
#include <btBulletDynamicsCommon.h>

#include <OGRE/OgreEntity.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>

#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Resource/Physics/Collisional.h"
#include "Quivrance/Resource/Physics/Physical.h"
#include "Quivrance/Resource/Ties/MotionStates.h"
#include "Quivrance/Resource/Ties/TieManager.h"
#include "TiesTestEnvironment.h"

using namespace tiestest;
using physicstest::archive;
using physicstest::lua;
using physicstest::run;
using qv::resource::AbstractCollisionable;
using qv::resource::QvMotionActivator;

namespace {

class PhysicsTiesTest : public TiesTest {
protected:
    void SetUp() override {
        TiesTest::SetUp();
        archive().add("crate", 9,
                      "<collisionalTemplate><shapeType>box</shapeType><x>1</x><y>1</y><z>1</z>"
                      "<group>4</group></collisionalTemplate>");
        archive().add("ball", 10, "<physicalTemplate><radius>0.5</radius><mass>2</mass><group>1</group></physicalTemplate>");
        run("I = InteractionsManager");
    }
    // The body of the collisionable stored as T[name].
    btRigidBody* body(const char* name) {
        // Reads T[name] through the Lua stack and pops both T and the field, so the stack is left
        // as it was. Returns null when the value is not a collisionable.
        lua_State* L = lua();
        lua_getglobal(L, "T");
        lua_getfield(L, -1, name);
        AbstractCollisionable* object = qv::resource::luaToCollisionable(L, -1);
        lua_pop(L, 2);
        return object ? object->getBody() : nullptr;
    }
    // Copies the Bullet body's world origin into an OGRE vector so it can be compared with node
    // positions.
    static Ogre::Vector3 origin(btRigidBody* body) {
        const btVector3& o = body->getWorldTransform().getOrigin();
        return Ogre::Vector3(o.x(), o.y(), o.z());
    }
};

// A looser tolerance than the emitter tests, since these positions pass through Bullet's
// transforms.
void expectNear(const Ogre::Vector3& actual, const Ogre::Vector3& expected) {
    EXPECT_LT(actual.distance(expected), 1e-3f) << actual << " != " << expected;
}

TEST_F(PhysicsTiesTest, AVisualFollowsACollisionalWithItsOffsetsAndNeverMovesIt) {
    auto visual = makeVisual("v", "cube", Ogre::Vector3(0, 0, 0));
    expose("v", visual);
    run("T.c = I.instantiateCollisionalFromTemplate('crate', 'Owner', 'crate') T.c:setTranslationInWorld3f(0, 5, 0)"
        " T.t = TM.tieCollisionalVisual(T.c, T.v)");
    // At once, without a step.
    expectNear(visual->node()->getPosition(), Ogre::Vector3(0, 5, 0));
    // Tying installs a motion state on the collisional's body, and cutting removes it again.
    EXPECT_NE(body("c")->getMotionState(), nullptr);

    // The offset (1, 0, 0) turned a quarter about Y becomes (0, 0, -1). Added to the body at (0,
    // 0, 7), that gives the (0, 0, 6) expected below.
    run("T.t:setOffsetPos(Vector3.new(1, 0, 0)) T.t:setOffsetOrient(Vector3.new(0, 1, 0), math.pi / 2)"
        " T.c:enable() T.c:setTranslationInWorld3f(0, 0, 7)");
    frames(1);
    // Offset rotated by the combined orientation: a quarter about Y turns +X into -Z.
    expectNear(visual->node()->getPosition(), Ogre::Vector3(0, 0, 6));
    // Moving the follower's node by hand must not feed back into the leader: the body stays at (0,
    // 0, 7) after the next frame.
    visual->node()->setPosition(100, 0, 0);
    frames(1);
    expectNear(origin(body("c")), Ogre::Vector3(0, 0, 7));

    // Cutting resets both offsets to zero, which v formats as "0.000 0.000 0.000", and the angle
    // to 0.
    EXPECT_EQ(run("T.t:cut() return v(T.t:getOffsetPos()), T.t:getOffsetOrientAngle()"), "0.000 0.000 0.000,0");
    EXPECT_EQ(body("c")->getMotionState(), nullptr);
}

TEST_F(PhysicsTiesTest, AVisualFollowsAPhysicalAfterTheStepThatMovesIt) {
    auto visual = makeVisual("v", "cube", Ogre::Vector3(0, 0, 0));
    expose("v", visual);
    run("T.p = I.instantiatePhysicalFromTemplate('ball')");
    // The origin is set straight on the Bullet body, so the tie has seen no motion yet and the
    // visual stays at the origin until a step runs.
    body("p")->getWorldTransform().setOrigin(btVector3(0, 10, 0));
    ASSERT_EQ(run("T.t = TM.tiePhysicalVisual(T.p, T.v) T.t:setOffsetPos(Vector3.new(0, 0, 2))"), "");
    expectNear(visual->node()->getPosition(), Ogre::Vector3(0, 0, 0));
    run("T.p:enable()");
    // Thirty frames of gravity take the enabled ball from y = 10 to below 9.5.
    frames(30);
    const Ogre::Vector3 ball = origin(body("p"));
    EXPECT_LT(ball.y, 9.5f);
    // Bullet hands over the transform interpolated to the frame's time, which
    // may trail the last sub-step by one step's motion.
    const Ogre::Vector3 shown = visual->node()->getPosition();
    EXPECT_LT(shown.y, 9.5f);
    EXPECT_NEAR(shown.y, ball.y, 0.1f);
    // The offset (0, 0, 2) shows up unchanged in z, since nothing rotated the ball in a straight
    // fall.
    EXPECT_FLOAT_EQ(shown.z, 2.0f);
    EXPECT_FLOAT_EQ(shown.x, 0.0f);

    // The physical goes: the tie is cut before its body, and the visual stays.
    EXPECT_EQ(run("T.p = nil collectgarbage() return T.t:isCut()"), "true");
    // Collecting the physical cuts the tie, and the visual keeps the last place it was given,
    // exactly.
    EXPECT_EQ(visual->node()->getPosition(), shown);
}

TEST_F(PhysicsTiesTest, ACollisionalFollowsAVisualInsideTheStepAndIsWokenWhenTheNodeMoves) {
    auto visual = makeVisual("v", "cube", Ogre::Vector3(3, 0, 0));
    expose("v", visual);
    // Tying a collisional to a visual moves its body to the node at once: (3, 0, 0) before any
    // step.
    run("T.c = I.instantiateCollisionalFromTemplate('crate', 'Owner', 'crate') T.t = TM.tieVisualCollisional(T.v, T.c)");
    btRigidBody* crate = body("c");
    expectNear(origin(crate), Ogre::Vector3(3, 0, 0));

    Ogre::SceneNode* node = visual->node();
    // The tie hangs an activator on the node as its listener; the test reaches it through a
    // dynamic cast.
    auto* activator = dynamic_cast<QvMotionActivator*>(node->getListener());
    ASSERT_NE(activator, nullptr);
    // This update comes before the body is put to sleep, so the unmoved update after it has
    // nothing new to report.
    node->_update(true, false);
    crate->setActivationState(ISLAND_SLEEPING);
    node->_update(true, false);  // the node has not moved
    EXPECT_EQ(crate->getActivationState(), ISLAND_SLEEPING);
    node->translate(0, 1, 0);
    node->_update(true, false);
    // Translating the node and updating it wakes the sleeping body, so ACTIVE_TAG is the state to
    // expect.
    EXPECT_EQ(crate->getActivationState(), ACTIVE_TAG);

    // Once the body is enabled in the world, the node's new place (0, 0, -4) reaches it within one
    // frame's step.
    run("T.c:enable()");
    node->setPosition(0, 0, -4);
    node->_update(true, false);
    frames(1);
    expectNear(origin(crate), Ogre::Vector3(0, 0, -4));
}

TEST_F(PhysicsTiesTest, CollisionalsOnOneVisualShareAnActivatorThatGoesWithTheLastTie) {
    auto visual = makeVisual("v", "cube", Ogre::Vector3(0, 0, 0));
    expose("v", visual);
    run("T.c1 = I.instantiateCollisionalFromTemplate('crate', 'Owner', 'a')"
        " T.c2 = I.instantiateCollisionalFromTemplate('crate', 'Owner', 'b')"
        " T.t1 = TM.tieVisualCollisional(T.v, T.c1) T.t2 = TM.tieVisualCollisional(T.v, T.c2)");
    auto* activator = dynamic_cast<QvMotionActivator*>(visual->node()->getListener());
    ASSERT_NE(activator, nullptr);
    // Both collisionals are counted on the one activator, not on one activator each.
    EXPECT_EQ(activator->collisionableCount(), 2u);
    run("T.t1:cut()");
    // Cutting one of two ties keeps the same listener on the node and only lowers its count to 1.
    EXPECT_EQ(visual->node()->getListener(), activator);
    EXPECT_EQ(activator->collisionableCount(), 1u);
    // The visual goes first: its ties are cut and the listener leaves the node.
    run("T.t2 = nil T.t1 = nil collectgarbage()");
    // With the last tie gone the node has no listener, and neither body keeps a motion state.
    EXPECT_EQ(visual->node()->getListener(), nullptr);
    EXPECT_EQ(body("c1")->getMotionState(), nullptr);
    EXPECT_EQ(body("c2")->getMotionState(), nullptr);
}

TEST_F(PhysicsTiesTest, OrientationOffsetsAreNormalisedAndASecondTieIsInvalid) {
    auto visual = makeVisual("v", "cube", Ogre::Vector3(0, 0, 0));
    expose("v", visual);
    // The axis (0, 0, 2) comes back normalised to (0, 0, 1), and pi/2 prints as 1.5708. Tying the
    // already-following visual again raises no error: it returns a tie that reads as not cut, with
    // zero offsets.
    EXPECT_EQ(run("T.c = I.instantiateCollisionalFromTemplate('crate', 'Owner', 'crate')"
                  " T.t = TM.tieCollisionalVisual(T.c, T.v) T.t:setOffsetOrient(Vector3.new(0, 0, 2), math.pi / 2)"
                  " local again = TM.tiePhysicalVisual(I.instantiatePhysicalFromTemplate('ball'), T.v)"
                  " return v(T.t:getOffsetOrientAxis()), string.format('%.4f', T.t:getOffsetOrientAngle()),"
                  " again:isCut(), v(again:getOffsetPos())"),
              "0.000 0.000 1.000,1.5708,false,0.000 0.000 0.000");
}

TEST_F(PhysicsTiesTest, ACollisionalFollowsABoneAndBadBonesOrSkeletonsAreRefused) {
    auto rig = makeVisual("rig", "rigged", Ogre::Vector3(5, 0, 0));
    auto plain = makeVisual("plain", "cube", Ogre::Vector3(0, 0, 0));
    expose("r", rig);
    expose("p", plain);
    run("T.c = I.instantiateCollisionalFromTemplate('crate', 'Owner', 'crate')");
    // 'tail' names no bone of the rig and 'plain' has no skeleton. Both give an error result and
    // leave the body without a motion state.
    EXPECT_EQ(run("TM.tieVisualBoneCollisional(T.r, 'tail', T.c)").rfind("error: ", 0), 0u);
    EXPECT_EQ(run("TM.tieVisualBoneCollisional(T.p, 'hand', T.c)").rfind("error: ", 0), 0u);
    EXPECT_EQ(body("c")->getMotionState(), nullptr);

    run("T.t = TM.tieVisualBoneCollisional(T.r, 'hand', T.c) T.c:enable()");
    // The rig sits at (5, 0, 0) and the hand is 2 above it, so the body starts at (5, 2, 0).
    // Moving the rig 3 along Z then gives (5, 2, 3).
    expectNear(origin(body("c")), Ogre::Vector3(5, 2, 0));
    rig->node()->translate(0, 0, 3);
    rig->node()->_update(true, false);
    frames(1);
    expectNear(origin(body("c")), Ogre::Vector3(5, 2, 3));
    // The leader goes: the tie is cut and the body keeps no motion state.
    rig.release();
    EXPECT_EQ(run("T.r = nil collectgarbage() return T.t:isCut()"), "true");
    EXPECT_EQ(body("c")->getMotionState(), nullptr);
    // One more frame shows the world steps on with the cut body.
    frames(1);
}

}  // namespace

namespace {

// A cleared scene takes the OGRE objects of tied visuals first; stepping the
// world and then dropping everything must not touch what OGRE destroyed
// (run under valgrind or ASan to see a fault here).
TEST_F(PhysicsTiesTest, TiesOutliveAClearedSceneWithoutTouchingItsObjects) {
    // Five visuals cover every kind of tie here: visual to visual, visual to collisional,
    // collisional to visual, and bone to both visual and collisional.
    auto a = makeVisual("a", "cube", Ogre::Vector3(0, 0, 0));
    auto b = makeVisual("b", "cube", Ogre::Vector3(0, 1, 0));
    auto rig = makeVisual("rig", "rigged", Ogre::Vector3(0, 0, 3));
    auto d = makeVisual("d", "cube", Ogre::Vector3(0, 0, 0));
    auto e = makeVisual("e", "cube", Ogre::Vector3(0, 0, 0));
    expose("a", a);
    expose("b", b);
    expose("r", rig);
    expose("d", d);
    expose("e", e);
    ASSERT_EQ(run("T.c1 = I.instantiateCollisionalFromTemplate('crate', 'Owner', 'a')"
                  " T.c2 = I.instantiateCollisionalFromTemplate('crate', 'Owner', 'b')"
                  " T.c3 = I.instantiateCollisionalFromTemplate('crate', 'Owner', 'c')"
                  " T.t1 = TM.tieVisualVisual(T.a, T.b, true) T.t2 = TM.tieVisualCollisional(T.a, T.c1)"
                  " T.t3 = TM.tieCollisionalVisual(T.c2, T.e) T.t4 = TM.tieVisualBoneVisual(T.r, 'hand', T.d, true, true)"
                  " T.t5 = TM.tieVisualBoneCollisional(T.r, 'hand', T.c3)"
                  " T.c1:enable() T.c2:enable() T.c3:enable()"),
              "");
    // One frame runs the ties before clearScene destroys the OGRE objects behind every visual.
    frames(1);
    scene()->clearScene();
    // The ties stay alive through these frames while their visuals' OGRE objects are already gone.
    frames(2);
    // The C++ handles go first and the Lua references next, so the collection below is what
    // removes the visuals and cuts each tie.
    a.release();
    b.release();
    rig.release();
    d.release();
    e.release();
    EXPECT_EQ(run("T.a = nil T.b = nil T.r = nil T.d = nil T.e = nil collectgarbage()"
                  " return T.t1:isCut(), T.t2:isCut(), T.t3:isCut(), T.t4:isCut(), T.t5:isCut()"),
              "true,true,true,true,true");
    // c1 followed a visual and c3 a bone, so cutting their ties must have taken away their motion
    // states.
    EXPECT_EQ(body("c1")->getMotionState(), nullptr);
    EXPECT_EQ(body("c3")->getMotionState(), nullptr);
    // A last frame runs the world after every tie is cut.
    frames(1);
}

}  // namespace
