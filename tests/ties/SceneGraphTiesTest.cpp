// Scene-graph ties: a visual following a visual or a bone, cut by scripts,
// by the destruction of either side and by the loss of the last handle.
#include <OGRE/OgreEntity.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreSceneNode.h>
#include <OGRE/OgreTagPoint.h>

#include "Quivrance/Core/Statistics.h"
#include "Quivrance/Resource/Ties/TieManager.h"
#include "TiesTestEnvironment.h"

using namespace tiestest;
using physicstest::run;
using qv::resource::TieManager;
using qv::resource::Visual;

namespace {

using SceneGraphTiesTest = TiesTest;

// Compares by distance with a 1e-4 tolerance, because derived positions come from float quaternion
// and scale arithmetic; on failure both vectors are printed.
void expectNear(const Ogre::Vector3& actual, const Ogre::Vector3& expected) {
    EXPECT_LT(actual.distance(expected), 1e-4f) << actual << " != " << expected;
}

// _getDerivedPosition refreshes the node's cached world transform from its parents when it is out
// of date, so this reads the world position.
Ogre::Vector3 world(const qv::core::Handle<Visual>& visual) { return visual->node()->_getDerivedPosition(); }

// What a rendered frame does to the scene graph before anything is drawn.
void updateScene() { scene()->getRootSceneNode()->_update(true, false); }

// Runs the same steps once without and once with inherited orientation; each pass makes fresh
// visuals and drops every Lua reference at its end, so the next pass starts with no ties.
TEST_F(SceneGraphTiesTest, AFollowerKeepsItsPlaceWhenTiedAndThenMovesWithTheLeader) {
    for (bool inherit : {false, true}) {
        SCOPED_TRACE(inherit ? "inherit orientation" : "own orientation");
        auto leader = makeVisual("leader", "cube", Ogre::Vector3(1, 0, 0));
        auto follower = makeVisual("follower", "cube", Ogre::Vector3(3, 0, 0));
        // Scaling and turning the leader gives it a transform of its own, so the checks below show
        // the follower keeps its world place (3,0,0) and its own orientation once tied.
        leader->node()->setScale(2, 2, 2);
        leader->node()->yaw(Ogre::Degree(30));
        follower->node()->roll(Ogre::Degree(10));
        const Ogre::Quaternion ownOrientation = follower->node()->_getDerivedOrientation();
        expose("a", leader);
        expose("b", follower);
        // The third argument selects inherited orientation. The chunk returns isCut() as text, and
        // "false" means the tie is live.
        EXPECT_EQ(run(std::string("T.t = TM.tieVisualVisual(T.a, T.b, ") + (inherit ? "true" : "false") +
                      ") return T.t:isCut()"),
                  "false");
        expectNear(world(follower), Ogre::Vector3(3, 0, 0));
        EXPECT_TRUE(follower->node()->_getDerivedOrientation().equals(ownOrientation, Ogre::Degree(0.1f)));

        // The leader moves 5 along Z and turns a quarter about Y around its own place.
        leader->node()->translate(0, 0, 5);
        leader->node()->yaw(Ogre::Degree(90));
        updateScene();
        // Worked numbers: the follower sits 2 units along +X from the leader. After the leader
        // moves to (1,0,5) and turns 90° about Y, that offset becomes (0,0,-2), so the follower is
        // expected at (1,0,3) in both passes.
        Ogre::Vector3 expected = Ogre::Vector3(1, 0, 5) + Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Y) *
                                                            Ogre::Vector3(2, 0, 0);
        expectNear(world(follower), expected);
        // With inheritance the quarter turn is applied on top of the follower's own orientation.
        // Without it the orientation stays as it was when tied, although the position still swings
        // round the leader.
        const Ogre::Quaternion turned = Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Y) * ownOrientation;
        EXPECT_TRUE(follower->node()->_getDerivedOrientation().equals(inherit ? turned : ownOrientation,
                                                                      Ogre::Degree(0.1f)));
        // The second cut must change nothing. A cut tie reports a zero offset and a zero angle.
        EXPECT_EQ(run("T.t:cut() T.t:cut() return T.t:isCut(), v(T.t:getOffsetPos()), T.t:getOffsetOrientAngle()"),
                  "true,0.000 0.000 0.000,0");
        // Cut: back under the root where it stood.
        EXPECT_EQ(follower->node()->getParent(), scene()->getRootSceneNode());
        expectNear(world(follower), expected);
        // Dropping every reference and collecting destroys this pass's tie and visuals before the
        // next pass reuses the names.
        run("T.a = nil T.b = nil T.t = nil collectgarbage()");
    }
}

TEST_F(SceneGraphTiesTest, ASecondTieOnAFollowerOrAcrossScenesIsInvalidAndHarmless) {
    auto a = makeVisual("a", "cube", Ogre::Vector3(0, 0, 0));
    auto b = makeVisual("b", "cube", Ogre::Vector3(0, 4, 0));
    auto c = makeVisual("c", "cube", Ogre::Vector3(0, 0, 9));
    auto elsewhere = makeVisual("elsewhere", "cube", Ogre::Vector3(7, 0, 0), otherScene());
    expose("a", a);
    expose("b", b);
    expose("c", c);
    expose("x", elsewhere);
    // b already follows a, so the tie c→b is refused. The tie a→x is refused because x lives in
    // another scene manager. Both come back already cut: their setters are ignored and cutting
    // them does nothing. The first tie's offset reads (0,4,0), which is b's place relative to a at
    // the origin.
    EXPECT_EQ(run("T.first = TM.tieVisualVisual(T.a, T.b, false)"
                  " local again = TM.tieVisualVisual(T.c, T.b, true)"
                  " local across = TM.tieVisualVisual(T.a, T.x, false)"
                  " local wasCut = again:isCut()"
                  " again:setOffsetPos(Vector3.new(1, 1, 1)) again:setOffsetOrient(Vector3.new(0, 1, 0), 1)"
                  " again:cut() across:cut()"
                  " return wasCut, v(again:getOffsetPos()), v(again:getOffsetOrientAxis()),"
                  " v(across:getOffsetPos()), v(T.first:getOffsetPos())"),
              "false,0.000 0.000 0.000,0.000 0.000 0.000,0.000 0.000 0.000,0.000 4.000 0.000");
    EXPECT_EQ(b->node()->getParent(), a->node());
    EXPECT_EQ(elsewhere->node()->getParent(), otherScene()->getRootSceneNode());
    // tiesLedBy counts live ties per leader: c leads none because the refused tie was never
    // recorded, and a leads only the first tie.
    EXPECT_EQ(TieManager::getInstance()->tiesLedBy(c.get()), 0u);
    EXPECT_EQ(TieManager::getInstance()->tiesLedBy(a.get()), 1u);
}

TEST_F(SceneGraphTiesTest, DestroyingEitherSideCutsItsTiesAndFollowersStayPut) {
    {
        // The C++ handle ends with this block, so only T.l keeps the leader alive, and setting T.l
        // to nil later destroys it.
        auto leader = makeVisual("leader", "cube", Ogre::Vector3(0, 1, 0));
        expose("l", leader);
    }
    for (int i = 0; i < 3; ++i) expose("f" + std::to_string(i), makeVisual("f" + std::to_string(i), "cube",
                                                                          Ogre::Vector3(float(i), 0, 2)));
    // The leader moves from (0,1,0) to the origin and takes its followers 1 unit down: f2 goes
    // from (2,0,2) to (2,-1,2).
    run("T.t0 = TM.tieVisualVisual(T.l, T.f0, false) T.t1 = TM.tieVisualVisual(T.l, T.f1, false)"
        " T.t2 = TM.tieVisualVisual(T.l, T.f2, true) T.l:setPosition(Vector3.new(0, 0, 0))");
    EXPECT_EQ(run("return v(T.f2:getTranslationInWorld())"), "2.000 -1.000 2.000");
    // Collecting the leader cuts all three ties. f2 stays at its world place, and its cut tie
    // reports a zero offset.
    EXPECT_EQ(run("T.l = nil collectgarbage() return T.t0:isCut(), T.t1:isCut(), T.t2:isCut(),"
                  " v(T.f2:getTranslationInWorld()), v(T.t2:getOffsetPos())"),
              "true,true,true,2.000 -1.000 2.000,0.000 0.000 0.000");
    // A null visual is never reported as a follower.
    EXPECT_EQ(TieManager::getInstance()->isFollower(nullptr), false);
    // f0 is back under the root at y -1, where the leader had carried it.
    EXPECT_EQ(run("return T.f0:getPosition().y + 0"), "-1");

    // The follower goes: the leader's set loses the tie and disappears.
    auto leader = makeVisual("leader2", "cube", Ogre::Vector3(0, 0, 0));
    expose("l", leader);
    run("T.t = TM.tieVisualVisual(T.l, T.f0, false)");
    EXPECT_EQ(TieManager::getInstance()->tiesLedBy(leader.get()), 1u);
    // This time the follower is collected: the tie is cut, the leader's count drops to zero and
    // its node keeps no child.
    EXPECT_EQ(run("T.f0 = nil collectgarbage() return T.t:isCut(), v(T.t:getOffsetPos())"),
              "true,0.000 0.000 0.000");
    EXPECT_EQ(TieManager::getInstance()->tiesLedBy(leader.get()), 0u);
    EXPECT_EQ(leader->node()->numChildren(), 0u);
}

// The tie made here is never stored in Lua, so the collection cuts it at once: the follower
// returns to the root and no longer moves with the leader.
TEST_F(SceneGraphTiesTest, DroppingTheLastHandleUndoesTheTie) {
    auto leader = makeVisual("leader", "cube", Ogre::Vector3(0, 0, 0));
    auto follower = makeVisual("follower", "cube", Ogre::Vector3(0, 0, 3));
    expose("a", leader);
    expose("b", follower);
    run("TM.tieVisualVisual(T.a, T.b, true) collectgarbage()");
    EXPECT_EQ(follower->node()->getParent(), scene()->getRootSceneNode());
    EXPECT_FALSE(TieManager::getInstance()->isFollower(follower.get()));
    leader->node()->translate(10, 0, 0);
    expectNear(world(follower), Ogre::Vector3(0, 0, 3));
}

// A bone tie moves the follower's entity onto a holder node driven by the bone, separate from the
// visual's own node. With atBone the entity sits on "hand", at (10,0,0)+(0,2,0) = (10,2,0);
// otherwise it stays at (0,0,4).
TEST_F(SceneGraphTiesTest, AVisualOnABoneSitsOnItOrKeepsItsPlaceAndFollowsTheLeader) {
    for (bool atBone : {true, false}) {
        SCOPED_TRACE(atBone ? "at bone" : "where it was");
        auto leader = makeVisual("rig", "rigged", Ogre::Vector3(10, 0, 0));
        auto follower = makeVisual("prop", "cube", Ogre::Vector3(0, 0, 4));
        expose("a", leader);
        expose("b", follower);
        // Arguments: leader, bone name, follower, the at-bone flag, and a fifth boolean passed as
        // false here.
        ASSERT_EQ(run(std::string("T.t = TM.tieVisualBoneVisual(T.a, 'hand', T.b, ") + (atBone ? "true" : "false") +
                      ", false) return T.t:isCut()"),
                  "false");
        Ogre::Node* holder = follower->entity()->getParentNode();
        ASSERT_NE(holder, follower->node());
        const Ogre::Vector3 start = atBone ? Ogre::Vector3(10, 2, 0) : Ogre::Vector3(0, 0, 4);
        expectNear(holder->_getDerivedPosition(), start);
        leader->node()->translate(0, 0, 1);
        updateScene();
        holder->needUpdate();  // an animated entity does this for its tag points every frame
        // Moving the leader 1 along Z carries the holder by the same amount in both cases.
        expectNear(holder->_getDerivedPosition(), start + Ogre::Vector3(0, 0, 1));

        // Cut: the entity is back on its own node, which stays where the bone held it.
        run("T.t:cut()");
        // After the cut the entity is back on its own node, that node keeps the last place the
        // bone gave it, and nothing stays attached to the leader's entity.
        EXPECT_EQ(follower->entity()->getParentNode(), follower->node());
        expectNear(world(follower), start + Ogre::Vector3(0, 0, 1));
        EXPECT_EQ(leader->entity()->getAttachedObjects().size(), 0u);
        run("T.a = nil T.b = nil T.t = nil collectgarbage()");
    }
}

TEST_F(SceneGraphTiesTest, BoneTiesRefuseUnknownBonesAndSkeletonlessLeadersWithoutChangingAnything) {
    auto rigged = makeVisual("rig", "rigged", Ogre::Vector3(0, 0, 0));
    auto plain = makeVisual("plain", "cube", Ogre::Vector3(0, 0, 0));
    auto follower = makeVisual("prop", "cube", Ogre::Vector3(0, 0, 4));
    expose("r", rigged);
    expose("p", plain);
    expose("b", follower);
    // A Lua error comes back from run as text containing "error: ": here it is caused by the
    // unknown bone "tail", and on the next line by a leader whose mesh has no skeleton.
    EXPECT_NE(run("TM.tieVisualBoneVisual(T.r, 'tail', T.b, true, true)").find("error: "), std::string::npos);
    EXPECT_NE(run("TM.tieVisualBoneVisual(T.p, 'hand', T.b, true, true)").find("error: "), std::string::npos);
    EXPECT_FALSE(TieManager::getInstance()->isFollower(follower.get()));
    EXPECT_EQ(follower->entity()->getParentNode(), follower->node());
    EXPECT_EQ(follower->node()->getParent(), scene()->getRootSceneNode());
}

TEST_F(SceneGraphTiesTest, BadArgumentsAreLuaErrors) {
    auto a = makeVisual("a", "cube", Ogre::Vector3(0, 0, 0));
    expose("a", a);
    const char* chunks[] = {
        "TM.tieVisualVisual(nil, T.a, true)",
        "TM.tieVisualVisual(T.a, 5, true)",
        "TM.tieVisualBoneVisual(T.a, nil, T.a, true, true)",
        "TM.tieCollisionalVisual(T.a, T.a)",
        "TM.tiePhysicalVisual({}, T.a)",
        "local t = TM.tieVisualVisual(T.a, T.a, false) t:setOffsetPos(5)",
        "local t = TM.tieVisualVisual(T.a, T.a, false) t:setOffsetOrient(Vector3.new(0, 1, 0))",
        "Tie.cut(T.a)",
    };
    // rfind with start position 0 tests only whether the text begins with "error: ". The chunks
    // cover nil and wrong-typed arguments, a missing bone name, a number or a missing angle given
    // to a setter, and Tie.cut called on a visual.
    for (const char* chunk : chunks) EXPECT_EQ(run(chunk).rfind("error: ", 0), 0u) << chunk;
}

TEST_F(SceneGraphTiesTest, StatisticsCountFollowersAndAResetForgetsTiesThatObjectsStillCut) {
    auto a = makeVisual("a", "cube", Ogre::Vector3(0, 0, 0));
    auto b = makeVisual("b", "cube", Ogre::Vector3(0, 0, 1));
    auto c = makeVisual("c", "cube", Ogre::Vector3(0, 0, 2));
    expose("a", a);
    expose("b", b);
    expose("c", c);
    run("T.t1 = TM.tieVisualVisual(T.a, T.b, false) T.t2 = TM.tieVisualVisual(T.a, T.c, false)");
    qv::core::Statistics statistics;
    TieManager::getInstance()->notify(statistics);
    // notify writes the number of live ties under Quivrance/Ties: two after two ties.
    EXPECT_EQ(statistics.child("Quivrance").child("Ties").value(), 2u);

    // clear forgets the recorded ties, so the count drops to 0, yet the Lua tie objects still read
    // as not cut.
    TieManager::getInstance()->clear();
    qv::core::Statistics after;
    TieManager::getInstance()->notify(after);
    EXPECT_EQ(after.child("Quivrance").child("Ties").value(), 0u);
    EXPECT_EQ(run("return T.t1:isCut()"), "false");
    // The leader goes after the reset: the surviving tie must not act on it later.
    a.release();
    // Once both the C++ handle and T.a are gone, the leader is destroyed. Both surviving ties then
    // read as cut, and b is back under the root.
    EXPECT_EQ(run("T.a = nil collectgarbage() return T.t1:isCut(), T.t2:isCut()"), "true,true");
    EXPECT_EQ(b->node()->getParent(), scene()->getRootSceneNode());
    run("T.t1 = nil T.t2 = nil collectgarbage()");
}

}  // namespace
