// The visual manager's flat walk over the animators: idle animators' states
// advance in one loop, busy animators run in their place, and whatever a
// Lua action changes mid-frame (visuals destroyed, animators paused or sped
// up) is honoured in that same frame, exactly as a walk of one update per
// animator would.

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

class AnimatorScheduleTest : public ::testing::Test {
protected:
    Handle<Visual> make(const std::string& name) {
        Handle<Visual> visual = VisualManager::getInstance()->createVisual(qvtest::kCharacter, name, qvtest::scene());
        visuals.push_back(visual);
        return visual;
    }
    static void loop(Animator* animator, const char* animation) {
        animator->beginSequence();
        animator->enable(animation, Animator::LOOP_MODE);
        animator->endBlock();
    }
    static float walkTime(const Handle<Visual>& visual) {
        return visual->entity()->getAnimationState("Walk")->getTimePosition();
    }
    void TearDown() override {
        visuals.clear();
        qvtest::luaResult("collectgarbage('collect')");
    }

    std::vector<Handle<Visual>> visuals;
};

TEST_F(AnimatorScheduleTest, IdleStatesAdvanceByTheirSpeedBusyAndPausedAnimatorsKeepTheirRules) {
    VisualManager* manager = VisualManager::getInstance();
    Handle<Visual> fast = make("scheduleFast");
    Handle<Visual> busy = make("scheduleBusy");
    Handle<Visual> paused = make("schedulePaused");
    loop(fast->animator(), "Walk");
    fast->animator()->setSpeedFactor(2);
    loop(paused->animator(), "Walk");
    busy->animator()->beginSequence();
    busy->animator()->enable("Walk", Animator::LOOP_MODE);
    busy->animator()->wait(0.25);
    busy->animator()->enable("Idle", Animator::LOOP_MODE);
    busy->animator()->endBlock();

    manager->advance(0.1);  // every program starts (animators run one by one)
    paused->animator()->pause();
    manager->advance(0.1);
    EXPECT_GE(manager->schedule().stateSteps(), 1u);
    EXPECT_GE(manager->schedule().animatorSteps(), 1u) << "the busy animator runs as one step";
    EXPECT_NEAR(walkTime(fast), 0.4, 1e-5);
    EXPECT_NEAR(walkTime(busy), 0.2, 1e-5);
    EXPECT_NEAR(walkTime(paused), 0.1, 1e-5);

    manager->advance(0.1);  // the wait ends: Idle starts and the animator becomes idle
    manager->advance(0.1);
    EXPECT_EQ(busy->animator()->queuedCommandCount(), 0u);
    EXPECT_NEAR(walkTime(busy), 0.4, 1e-5);
    EXPECT_NEAR(busy->entity()->getAnimationState("Idle")->getTimePosition(), 0.2, 1e-5);

    paused->animator()->resume();
    fast->animator()->setSpeedFactor(0.5);
    manager->advance(0.1);
    EXPECT_NEAR(walkTime(paused), 0.2, 1e-5);
    EXPECT_NEAR(walkTime(fast), 0.85, 1e-5);
}

TEST_F(AnimatorScheduleTest, ClampedStateLeavesTheWalkAtItsEnd) {
    VisualManager* manager = VisualManager::getInstance();
    Handle<Visual> once = make("scheduleOnce");
    once->animator()->beginSequence();
    once->animator()->enable("Walk", Animator::AUTO_MODE);
    once->animator()->endBlock();
    manager->advance(0.4);
    manager->advance(0.4);
    EXPECT_EQ(once->animator()->activeStates().size(), 1u);
    manager->advance(0.4);  // Walk lasts 1 s
    EXPECT_TRUE(once->animator()->activeStates().empty());
    once->entity()->getAnimationState("Walk")->setTimePosition(0.5f);
    manager->advance(0.1);
    EXPECT_NEAR(walkTime(once), 0.5, 1e-5) << "an ended clamped state is no longer advanced";
}

// An action of an earlier animator reaches the later ones before their turn
// in the same frame: a destroyed visual is skipped (its states are gone),
// a paused one stands still, a sped-up one runs at its new speed.
TEST_F(AnimatorScheduleTest, ActionsChangingLaterAnimatorsTakeEffectInTheSameFrame) {
    VisualManager* manager = VisualManager::getInstance();
    lua_State* L = qvtest::lua();
    Handle<Visual> actor = make("scheduleActor");
    Handle<Visual> bystander = make("scheduleBystander");  // after the actor in the walk
    {
        Handle<Visual> doomed = manager->createVisual(qvtest::kCharacter, "scheduleDoomed", qvtest::scene());
        loop(doomed->animator(), "Walk");
        qv::core::luaPushHandle(doomed, L);
        lua_setglobal(L, "scheduleDoomed");
    }
    Handle<Visual> paused = make("scheduleToPause");
    Handle<Visual> sped = make("scheduleToSpeed");
    for (const Handle<Visual>& v : {bystander, paused, sped}) loop(v->animator(), "Walk");
    qv::core::luaPushHandle(paused, L);
    lua_setglobal(L, "scheduleToPause");
    qv::core::luaPushHandle(sped, L);
    lua_setglobal(L, "scheduleToSpeed");
    manager->advance(0.1);
    manager->advance(0.1);  // all idle: one flat walk
    ASSERT_EQ(manager->schedule().animatorSteps(), 0u);

    qvtest::luaResult(
        "function scheduleMeddle() scheduleDoomed = nil; collectgarbage('collect');"
        " scheduleToPause:animator():pause(); scheduleToSpeed:animator():setSpeedFactor(3) end");
    actor->animator()->beginSequence();
    lua_getglobal(L, "scheduleMeddle");
    actor->animator()->action(L);
    actor->animator()->endBlock();
    const size_t count = manager->animatorCount();
    manager->advance(0.1);
    EXPECT_FALSE(qvtest::scene()->hasEntity("scheduleDoomed"));
    EXPECT_EQ(manager->animatorCount(), count - 1);
    EXPECT_NEAR(walkTime(bystander), 0.3, 1e-5);
    EXPECT_NEAR(walkTime(paused), 0.2, 1e-5);
    EXPECT_NEAR(walkTime(sped), 0.5, 1e-5);
    manager->advance(0.1);
    EXPECT_NEAR(walkTime(bystander), 0.4, 1e-5) << "advanced once per frame";
    EXPECT_NEAR(walkTime(sped), 0.8, 1e-5);
    qvtest::luaResult("scheduleToPause = nil; scheduleToSpeed = nil");
}

}  // namespace
