// The animator's command tree on the real animation states of the demo
// character ("Walk" 1 s, "Idle" 2 s): sequences, parallel blocks, waits,
// weight and time blends, rush and kill, masks, and Lua actions, including
// one that destroys its own visual.

#include "VisualsTestEnvironment.h"

#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Resource/Visual/Animator.h"
#include "Quivrance/Resource/Visual/VisualManager.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::core::Handle;
using qv::resource::Animator;
using qv::resource::Visual;
using qv::resource::VisualManager;

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The visual is named after the running test, so each test adds an entity of its own name
        // to the shared scene. The animator and state pointers below come from this visual, which
        // the handle keeps for the length of the test.
        visual = VisualManager::getInstance()->createVisual(
            qvtest::kCharacter, ::testing::UnitTest::GetInstance()->current_test_info()->name(), qvtest::scene());
        animator = visual->animator();
        walk = visual->entity()->getAnimationState("Walk");
        idle = visual->entity()->getAnimationState("Idle");
    }

    Handle<Visual> visual;
    Animator* animator = nullptr;
    Ogre::AnimationState* walk = nullptr;
    Ogre::AnimationState* idle = nullptr;
};

// The inner parallel block's endBlock does not start anything; only closing the outer sequence
// lets update run the program. LOOP_MODE is expected to set the state's loop flag, while
// MANUAL_MODE leaves it off.
TEST_F(AnimatorTest, NothingRunsBeforeTheOutermostBlockEnds) {
    animator->beginSequence();
    animator->enable("Walk", Animator::LOOP_MODE);
    animator->beginParallel();
    animator->enable("Idle", Animator::MANUAL_MODE);
    animator->endBlock();
    // The outer sequence is still open here, so this update must leave Walk disabled.
    animator->update(0.1);
    EXPECT_FALSE(walk->getEnabled());
    animator->endBlock();
    animator->update(0.1);
    EXPECT_TRUE(walk->getEnabled());
    EXPECT_TRUE(walk->getLoop());
    EXPECT_TRUE(idle->getEnabled());
    EXPECT_FALSE(idle->getLoop());
    EXPECT_EQ(animator->queuedCommandCount(), 0u) << "instant commands complete in the frame they start";
}

// The speed factor and the durations a script gives are the script's own
// numbers, not rounded to OGRE's 32-bit reals: 0.3 as a float is above 0.3,
// and the wait would not end in an update of 0.3 s.
TEST_F(AnimatorTest, SpeedFactorAndDurationsFromLuaKeepTheirValue) {
    lua_State* L = qvtest::lua();
    qv::core::luaPushHandle(visual, L);
    lua_setglobal(L, "timed");
    // The speed factor is put back to 1, so the updates that follow are not scaled.
    EXPECT_EQ(qvtest::luaResult("local a = timed:animator() a:setSpeedFactor(0.1) local f = a:speedFactor()"
                                " a:setSpeedFactor(1) return f == 0.1"),
              "true");
    qvtest::luaResult("local a = timed:animator() a:beginSequence() a:wait(0.3) a:enable('Walk', 'LoopMode')"
                      " a:endSequence()");
    // One update of exactly 0.3 s has to finish the wait and also run the enable queued after it,
    // all in the same call.
    animator->update(0.3);
    EXPECT_TRUE(walk->getEnabled());
    // The global is dropped and collected, so that Lua no longer holds a handle to this test's
    // visual.
    qvtest::luaResult("timed = nil collectgarbage('collect')");
}

// The 1 s wait is used up by 0.5 + 0.49 + 0.01. The weight blend from 1 to 0 over 0.5 s then runs
// on whatever is left of each update.
TEST_F(AnimatorTest, WaitThenWeightBlendReachesTargetExactly) {
    walk->setWeight(1);
    animator->beginSequence();
    animator->enable("Walk", Animator::LOOP_MODE);
    animator->wait(1);
    animator->setWeight("Walk", 0, 0.5);
    animator->endBlock();
    animator->update(0.5);
    animator->update(0.49);
    EXPECT_FLOAT_EQ(walk->getWeight(), 1.0f) << "still waiting";
    animator->update(0.01);   // the wait completes; the blend starts with the same 0.01 s
    animator->update(0.25);
    // The blend has had 0.01 + 0.25 = 0.26 s of its 0.5 s, so the weight is 1 - 0.26 / 0.5 = 0.48.
    EXPECT_NEAR(walk->getWeight(), 0.48f, 1e-4);
    animator->update(0.25);
    // After 0.51 s the blend has passed its 0.5 s and lands exactly on its target of 0. Nothing is
    // then left in the queue.
    EXPECT_EQ(walk->getWeight(), 0.0f);
    EXPECT_EQ(animator->queuedCommandCount(), 0u);
}

// With speed factor 2, an update of 0.4 gives a scaled step of 0.8. Walk, active in AUTO_MODE,
// moves by that full step. The sequence's Idle blend, toward 2 over 2 s, gets only the capped
// 1/30: that is a fraction (1/30) / 2 of the blend, so a position of 2 * (1/30) / 2.
TEST_F(AnimatorTest, SequenceClampsLongFramesParallelBlocksAndStatesDoNot) {
    animator->setSpeedFactor(2);
    animator->beginSequence();
    animator->enable("Walk", Animator::AUTO_MODE);
    animator->setTimePosition("Idle", 2, 2);
    animator->endBlock();
    animator->beginParallel();
    animator->setTimePosition("Idle", 2, 2);  // runs after the sequence, in another frame
    animator->endBlock();
    animator->update(0.4);  // a = 0.8
    EXPECT_NEAR(walk->getTimePosition(), 0.8f, 1e-5) << "active states advance by a";
    EXPECT_NEAR(idle->getTimePosition(), (1.0 / 30.0) / 2 * 2, 1e-5) << "a sequence caps its step at 1/30";
}

// Without a sequence around it, the blend gets the whole scaled step of 0.8. That is 0.8 / 2 of
// the way to 2, so 0.8.
TEST_F(AnimatorTest, ParallelBlockAdvancesChildrenByTheFullStep) {
    animator->setSpeedFactor(2);
    animator->beginParallel();
    animator->setTimePosition("Idle", 2, 2);
    animator->endBlock();
    animator->update(0.4);
    EXPECT_NEAR(idle->getTimePosition(), 0.8f, 1e-5);
}

// rush(total) spreads what is left of the queued program over total seconds:
// 0 completes it at the next update, a longer total keeps each part's share.
TEST_F(AnimatorTest, RushFitsWhatIsLeftOfTheProgramIntoTheTotal) {
    // After 0.1 s, 9.9 s of the 10 s wait remain. rush(0) ends them at the next update, so the
    // enable runs even in an update of 0.01.
    animator->beginSequence();
    animator->wait(10);
    animator->enable("Walk", Animator::MANUAL_MODE);
    animator->endBlock();
    animator->update(0.1);
    animator->rush(0);
    animator->update(0.01);
    EXPECT_TRUE(walk->getEnabled());

    // A wait of 4 s of which 2 are gone, then a parallel block whose longest
    // part is 4 s: 6 s left, rushed into 3 s.
    idle->setWeight(1);
    animator->beginSequence();
    animator->wait(4);
    animator->enable("Idle", Animator::MANUAL_MODE);
    animator->beginParallel();
    animator->setWeight("Idle", 0, 4);
    animator->wait(2);
    animator->endBlock();
    animator->endBlock();
    // Each call is split into updates of at most 0.5 s, followed by one last update for the
    // remainder.
    auto run = [&](double seconds) {  // in frames a sequence takes whole
        for (; seconds > 0.5; seconds -= 0.5) animator->update(0.5);
        animator->update(seconds);
    };
    run(2);
    animator->rush(3);
    run(0.99);
    // The 2 s wait left after run(2) is halved by rush(3), so after 0.99 s it is still running and
    // Idle keeps its weight of 1.
    EXPECT_FLOAT_EQ(idle->getWeight(), 1.0f) << "the wait's 2 s left became 1 s";
    run(0.02);  // the blend starts with the same step
    run(1);
    EXPECT_NEAR(idle->getWeight(), 0.49f, 1e-4) << "the 4 s blend became 2 s";
    run(0.97);
    // Just before the rushed blend ends, the program is still queued. The next 0.01 s finishes it
    // and empties the queue.
    EXPECT_GT(animator->queuedCommandCount(), 0u);
    run(0.01);
    EXPECT_EQ(idle->getWeight(), 0.0f);
    EXPECT_EQ(animator->queuedCommandCount(), 0u);
}

// kill drops the queued wait and the Idle enable that follows it. Walk was already enabled as a
// loop, so it keeps advancing by each update step: 0.2 here.
TEST_F(AnimatorTest, KillEmptiesTheQueueButLoopsGoOn) {
    animator->beginSequence();
    animator->enable("Walk", Animator::LOOP_MODE);
    animator->wait(5);
    animator->enable("Idle", Animator::MANUAL_MODE);
    animator->endBlock();
    animator->update(0.1);
    animator->kill();
    EXPECT_EQ(animator->queuedCommandCount(), 0u);
    double before = walk->getTimePosition();
    animator->update(0.2);
    EXPECT_NEAR(walk->getTimePosition() - before, 0.2, 1e-5);
    EXPECT_FALSE(idle->getEnabled());
}

// Walk lasts 1 s. After 0.6 s it is still active; at 1.2 s it has ended and leaves the active
// list. It stays enabled and hasEnded reports true.
TEST_F(AnimatorTest, AutoModeStatesLeaveTheListAtTheirEnd) {
    animator->beginSequence();
    animator->enable("Walk", Animator::AUTO_MODE);
    animator->endBlock();
    animator->update(0.6);
    EXPECT_EQ(animator->activeStates().size(), 1u);
    animator->update(0.6);
    EXPECT_TRUE(animator->activeStates().empty());
    EXPECT_TRUE(walk->getEnabled()) << "the state stays enabled at its end";
    EXPECT_TRUE(animator->hasEnded("Walk"));
}

// Enabling and then disabling in the same frame leaves Walk disabled and out of the active list.
TEST_F(AnimatorTest, DisableEndsAndLeavesTheList) {
    animator->beginSequence();
    animator->enable("Walk", Animator::LOOP_MODE);
    animator->disable("Walk");
    animator->endBlock();
    animator->update(0.1);
    EXPECT_FALSE(walk->getEnabled());
    EXPECT_TRUE(animator->activeStates().empty());
}

// Queries on an unknown name give neutral answers: it counts as ended, with weight 0, not enabled.
// enable on it still returns true and adds nothing. wait and endBlock without an open block return
// false.
TEST_F(AnimatorTest, QueriesAndUnknownNames) {
    EXPECT_NEAR(animator->durationOf("Walk"), 1.0, 1e-6);
    EXPECT_TRUE(animator->hasEnded("Nope"));
    EXPECT_EQ(animator->getWeight("Nope"), 0.0);
    EXPECT_FALSE(animator->getEnabled("Nope"));
    animator->beginSequence();
    EXPECT_TRUE(animator->enable("Nope", Animator::AUTO_MODE)) << "an unknown name adds nothing, silently";
    animator->endBlock();
    EXPECT_FALSE(animator->wait(1)) << "no open block";
    EXPECT_FALSE(animator->endBlock());
}

// maskBone gives the state a blend mask with only the named bone at 0. maskAllBones zeroes every
// entry, and unmaskBone puts one bone back to 1. An unknown bone name changes nothing.
TEST_F(AnimatorTest, MaskBoneKeepsOtherBonesAtOne) {
    animator->maskBone("Walk", "Spine");
    ASSERT_TRUE(walk->hasBlendMask());
    unsigned short spine = visual->entity()->getSkeleton()->getBone("Spine")->getHandle();
    unsigned short root = visual->entity()->getSkeleton()->getBone("Root")->getHandle();
    EXPECT_EQ(walk->getBlendMaskEntry(spine), 0.0f);
    EXPECT_EQ(walk->getBlendMaskEntry(root), 1.0f);
    animator->maskAllBones("Walk");
    EXPECT_EQ(walk->getBlendMaskEntry(root), 0.0f);
    animator->unmaskBone("Walk", "Root");
    EXPECT_EQ(walk->getBlendMaskEntry(root), 1.0f);
    animator->maskBone("Walk", "NoSuchBone");  // ignored
}

// Each action call takes the value just pushed on the Lua stack. The non-callable 5 fails without
// stopping the program. The counting action runs once across two updates, and the enable after it
// runs in the first update.
TEST_F(AnimatorTest, LuaActionsRunOnceAndFailuresAreIgnored) {
    lua_State* L = qvtest::lua();
    qvtest::luaResult("actionCount = 0");
    animator->beginSequence();
    lua_pushnumber(L, 5);  // not callable: fails, ignored
    animator->action(L);
    qvtest::luaResult("function countAction() actionCount = actionCount + 1 end");
    lua_getglobal(L, "countAction");
    animator->action(L);
    animator->enable("Walk", Animator::MANUAL_MODE);
    animator->endBlock();
    animator->update(0.1);
    animator->update(0.1);
    EXPECT_EQ(qvtest::luaResult("return actionCount"), "1");
    EXPECT_TRUE(walk->getEnabled()) << "the commands after the actions ran in the same frame";
}

TEST(AnimatorSafety, ActionThatDestroysItsOwnVisualEndsTheUpdateSafely) {
    VisualManager* manager = VisualManager::getInstance();
    lua_State* L = qvtest::lua();
    {
        // This handle goes out of scope at the closing brace, so only the Lua global keeps the
        // visual alive.
        Handle<Visual> visual = manager->createVisual(qvtest::kCharacter, "selfDestroying", qvtest::scene());
        qv::core::luaPushHandle(visual, L);
        lua_setglobal(L, "doomedVisual");
        Animator* animator = visual->animator();
        qvtest::luaResult("function dropVisual() doomedVisual = nil; collectgarbage('collect') end");
        animator->beginSequence();
        animator->enable("Walk", Animator::LOOP_MODE);
        lua_getglobal(L, "dropVisual");
        animator->action(L);
        animator->enable("Idle", Animator::LOOP_MODE);
        animator->wait(1);
        animator->endBlock();
    }
    // The visual is kept in a local during this collection and then put back, so it survives; the
    // dropVisual action later nils that global during advance.
    qvtest::luaResult("local keep = doomedVisual; doomedVisual = nil; collectgarbage('collect'); doomedVisual = keep");
    size_t before = manager->animatorCount();
    // During this advance the action nils the only reference and collects, destroying the visual
    // mid-walk. The Idle enable and the wait after the action must not run on the destroyed
    // animator, and the manager's animator count falls by one.
    manager->advance(0.1);
    EXPECT_FALSE(qvtest::scene()->hasEntity("selfDestroying"));
    EXPECT_EQ(manager->animatorCount(), before - 1);
    manager->advance(0.1);  // the list holds no trace of it
}

// Visuals created by an action while the manager walks its animators: the
// walk survives the list growing (many at once, so its storage moves) and
// reaches the new animators in the same frame.
std::vector<Handle<Visual>> spawned;

// A C function that Lua calls as an action: it creates 40 visuals, each looping Walk. Naming them
// by spawned.size() keeps every name distinct. The spawned vector keeps their handles alive, and
// returning 0 gives Lua no results.
int spawnVisuals(lua_State*) {
    for (int i = 0; i < 40; ++i) {
        spawned.push_back(VisualManager::getInstance()->createVisual(
            qvtest::kCharacter, "spawned" + std::to_string(spawned.size()), qvtest::scene()));
        Animator* animator = spawned.back()->animator();
        animator->beginSequence();
        animator->enable("Walk", Animator::LOOP_MODE);
        animator->endBlock();
    }
    return 0;
}

TEST(AnimatorSafety, VisualsCreatedByAnActionRunInTheSameFrame) {
    VisualManager* manager = VisualManager::getInstance();
    lua_State* L = qvtest::lua();
    Handle<Visual> spawner = manager->createVisual(qvtest::kCharacter, "spawner", qvtest::scene());
    Animator* animator = spawner->animator();
    animator->beginSequence();
    lua_pushcfunction(L, &spawnVisuals);
    animator->action(L);
    animator->endBlock();
    const size_t before = manager->animatorCount();
    // The action runs during this advance, and each new animator is expected to reach Walk 0.25 in
    // the same frame.
    manager->advance(0.25);
    ASSERT_EQ(spawned.size(), 40u);
    EXPECT_EQ(manager->animatorCount(), before + 40);
    for (const Handle<Visual>& visual : spawned)
        EXPECT_NEAR(visual->entity()->getAnimationState("Walk")->getTimePosition(), 0.25f, 1e-5);
    // Releasing the handles destroys the 40 visuals, so the next advance finds the count back at
    // its starting value.
    spawned.clear();
    manager->advance(0.1);
    EXPECT_EQ(manager->animatorCount(), before);
}

TEST(AnimatorSafety, AnimatorValueOutlivingItsVisualRaises) {
    Handle<Visual> visual =
        VisualManager::getInstance()->createVisual(qvtest::kCharacter, "shortLived", qvtest::scene());
    lua_State* L = qvtest::lua();
    qv::core::luaPushHandle(visual, L);
    lua_setglobal(L, "shortLived");
    // While the visual is alive, the animator kept in Lua answers: Walk lasts 1 s.
    EXPECT_EQ(qvtest::luaResult("keptAnimator = shortLived:animator(); shortLived = nil; return keptAnimator:durationOf('Walk')"), "1");
    // Once the C++ handle is released and Lua collects, the visual and its entity are gone. The
    // kept animator value must then raise the named error rather than act.
    visual.release();
    qvtest::luaResult("collectgarbage('collect')");
    EXPECT_FALSE(qvtest::scene()->hasEntity("shortLived"));
    std::string result = qvtest::luaResult("return keptAnimator:speedFactor()");
    EXPECT_NE(result.find("Animator used after its visual was destroyed"), std::string::npos) << result;
}

// The same for a finaliser a script calls itself, twice: the value's weak
// reference was released twice, and the value went on working.
TEST(AnimatorSafety, AFinaliserCalledTwiceFreesOnceAndLeavesAnUnusableValue) {
    Handle<Visual> visual = VisualManager::getInstance()->createVisual(qvtest::kCharacter, "gcTwice", qvtest::scene());
    qv::core::luaPushHandle(visual, qvtest::lua());
    lua_setglobal(qvtest::lua(), "gcTwice");
    // After the finaliser has been called twice by hand, the value fails the Animator type check.
    // A fresh animator() from the same visual still answers 1 for Walk.
    const std::string result = qvtest::luaResult(
        "local a = gcTwice:animator(); local gc = getmetatable(a).__gc; gc(a); gc(a)\n"
        "local ok, err = pcall(function() return a:speedFactor() end)\n"
        "return tostring(ok) .. ' ' .. tostring(tostring(err):match('Animator expected')) .. ' ' .. "
        "gcTwice:animator():durationOf('Walk')");
    EXPECT_EQ(result, "false Animator expected 1");
    qvtest::luaResult("gcTwice = nil collectgarbage('collect')");
}

TEST(AnimatorSafety, LuaProgramWithoutOpenBlockIsAnError) {
    Handle<Visual> visual = VisualManager::getInstance()->createVisual(qvtest::kCharacter, "noBlock", qvtest::scene());
    qv::core::luaPushHandle(visual, qvtest::lua());
    lua_setglobal(qvtest::lua(), "noBlock");
    // From Lua, wait without an open block and an unknown mode string are reported as errors with
    // these texts.
    EXPECT_NE(qvtest::luaResult("noBlock:animator():wait(1)").find("no block is open"), std::string::npos);
    EXPECT_NE(qvtest::luaResult("noBlock:animator():beginSequence(); noBlock:animator():enable('Walk', 'FastMode')")
                  .find("invalid option"),
              std::string::npos);
    qvtest::luaResult("noBlock:animator():endSequence(); noBlock = nil; collectgarbage('collect')");
}

}  // namespace

namespace {

// The action kills its own program in the middle of an update. Nothing queued after it runs, so
// Walk stays disabled and the queue is empty.
TEST_F(AnimatorTest, ActionThatKillsItsOwnProgramStopsTheUpdateSafely) {
    lua_State* L = qvtest::lua();
    qv::core::luaPushHandle(visual, L);
    lua_setglobal(L, "killerVisual");
    qvtest::luaResult("function killOwnProgram() killerVisual:animator():kill() end");
    animator->beginSequence();
    lua_getglobal(L, "killOwnProgram");
    animator->action(L);
    animator->enable("Walk", Animator::LOOP_MODE);
    animator->endBlock();
    animator->update(0.1);
    EXPECT_EQ(animator->queuedCommandCount(), 0u);
    EXPECT_FALSE(walk->getEnabled()) << "nothing after the kill ran";
    qvtest::luaResult("killerVisual = nil; collectgarbage('collect')");
}

}  // namespace

namespace {

// "When this move ends, go idle": the kill takes the running program, the
// program ended after it in the same action runs from the next update.
TEST_F(AnimatorTest, ActionThatKillsAndQueuesAProgramRunsTheNewOneFromTheNextUpdate) {
    // The new sequence ends while the killed program is still running. It stays queued, as one
    // command, until the next update enables the Idle loop. The third update adds 0.25 to the 0.1
    // from the second, which gives 0.35.
    lua_State* L = qvtest::lua();
    qv::core::luaPushHandle(visual, L);
    lua_setglobal(L, "idlerVisual");
    qvtest::luaResult(
        "function goIdle() local a = idlerVisual:animator(); a:kill(); a:beginSequence(); "
        "a:enable('Idle', 'LoopMode'); a:endSequence() end");
    animator->beginSequence();
    lua_getglobal(L, "goIdle");
    animator->action(L);
    animator->enable("Walk", Animator::LOOP_MODE);
    animator->endBlock();
    animator->update(0.1);
    EXPECT_FALSE(walk->getEnabled()) << "the rest of the killed program did not run";
    EXPECT_FALSE(idle->getEnabled()) << "the new program waits for the next update";
    EXPECT_EQ(animator->queuedCommandCount(), 1u);
    animator->update(0.1);
    EXPECT_TRUE(idle->getEnabled());
    EXPECT_TRUE(idle->getLoop());
    EXPECT_EQ(animator->queuedCommandCount(), 0u);
    animator->update(0.25);
    EXPECT_NEAR(idle->getTimePosition(), 0.35f, 1e-5) << "the idle loop advances";
    qvtest::luaResult("idlerVisual = nil; collectgarbage('collect')");
}

}  // namespace
