// Contacts of a physics step reaching the Lua coroutines registered for the
// objects that touched.
#include "PhysicsTestEnvironment.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Resource/Physics/Collisional.h"

using namespace physicstest;

namespace {

// Fixture with two balls of radius 1 in collision group 1, a at x=0 and b at x=1.5. Their centres
// are 1.5 apart and their radii add up to 2, so they overlap by 0.5 and touch on the first step.
// The script turns on self-collision for group 1 so that two members of the same group can touch
// at all.
class PhysicsCollisionEventsTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        // The template must be in the archive before the script below instantiates 'ball' from it.
        archive().add("ball", 9, "<collisionalTemplate><radius>1</radius><group>1</group></collisionalTemplate>");
        // The setup script must print nothing. Each watcher is resumed once right away so that it
        // waits at its first yield; every later resume then hands it self, other, distance, normal
        // and point. tag maps an object back to its key in T by comparing identity. logged sorts
        // the lines, so delivery order does not matter, joins them with '|' and clears the log for
        // the next check.
        ASSERT_EQ(run(R"(
            I = InteractionsManager
            T = {} log = {}
            I.setSelfCollision(I.getCollisionGroup(1), true)
            function make(name, x)
                T[name] = I.instantiateCollisionalFromTemplate('ball', '', '')
                T[name]:setTranslationInWorld3f(x, 0, 0)
                T[name]:enable()
            end
            function tag(o) for k, x in pairs(T) do if x == o then return k end end return '?' end
            -- A coroutine that logs every collision it is resumed with.
            function watcher(name)
                local co = coroutine.create(function()
                    while true do
                        local self, other, d, n, p = coroutine.yield()
                        log[#log + 1] = string.format('%s %s>%s %.2f (%.2f %.2f %.2f) (%.2f %.2f %.2f)', name,
                            tag(self), tag(other), d, n.x + 0, n.y + 0, n.z + 0, p.x + 0, p.y + 0, p.z + 0)
                    end
                end)
                coroutine.resume(co)
                return co
            end
            function logged() table.sort(log) local t = table.concat(log, '|') log = {} return t end
            make('a', 0) make('b', 1.5)
        )"), "");
    }
    // Reads T[name] and pops both T and the field, leaving the Lua stack as it was. Returns 0 when
    // the value is not a Collisional handle, for example after the script cleared it.
    std::size_t threadsOf(const char* name) {
        lua_State* L = lua();
        lua_getglobal(L, "T");
        lua_getfield(L, -1, name);
        auto object = qv::core::luaToHandle<qv::resource::Collisional>(L, -1);
        lua_pop(L, 2);
        return object ? manager().collisionThreadCount(*object) : 0;
    }
};

// Exactly one '|' means exactly two records. The first 14 characters hold the watcher, the pair
// and the distance: 1.5 - 2 = -0.50. The rest, normal and point, must be the same for both
// watchers. '#logged()' is the length of the joined string, so "0" would mean nothing was logged.
TEST_F(PhysicsCollisionEventsTest, BothObjectsGetTheContactWithSelfAndOtherSwapped) {
    run("I.registerCollisionThread(watcher('wa'), T.a) I.registerCollisionThread(watcher('wb'), T.b)");
    frames(1);
    // Overlapping by half a unit; both get the normal and point on the
    // manifold's second body.
    const std::string log = run("return logged()");
    ASSERT_EQ(std::count(log.begin(), log.end(), '|'), 1) << log;
    const std::string first = log.substr(0, log.find('|')), second = log.substr(log.find('|') + 1);
    EXPECT_EQ(first.substr(0, 14), "wa a>b -0.50 (") << log;
    EXPECT_EQ(second.substr(0, 14), "wb b>a -0.50 (") << log;
    EXPECT_EQ(first.substr(14), second.substr(14));
    // Every frame in contact reports again.
    frames(1);
    EXPECT_EQ(run("return #logged()") != "0", true);
}

// Paused frames do not step, and a 0.001 update alone does not reach a sub-step, so nothing is
// delivered. Turning self-collision off then removes the contact between a and b altogether.
TEST_F(PhysicsCollisionEventsTest, NothingIsReportedWhilePausedWithoutSubStepOrWithoutCollision) {
    run("I.registerCollisionThread(watcher('wa'), T.a)");
    manager().setPaused(true);
    frames(3);
    manager().setPaused(false);
    manager().update(0.001f);
    EXPECT_EQ(run("return logged()"), "");
    run("I.setSelfCollision(I.getCollisionGroup(1), false)");
    frames(2);
    EXPECT_EQ(run("return logged()"), "");
}

// c at x=-1.5 overlaps a by 0.5 but is 3 away from b. a's thread therefore gets two records, a>b
// and a>c, and b and c are never paired.
TEST_F(PhysicsCollisionEventsTest, AnObjectTouchingTwoOthersResumesItsThreadOncePerOther) {
    run("make('c', -1.5) I.registerCollisionThread(watcher('wa'), T.a)");
    frames(1);
    const std::string log = run("return logged()");
    EXPECT_NE(log.find("wa a>b"), std::string::npos) << log;
    EXPECT_NE(log.find("wa a>c"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '|'), 1) << log;
}

// The count shows two records for the same coroutine and object. After one frame the log holds at
// most one line, and one unregistration clears both records. The 'and' makes the check read nil
// whether __threadsTable__ is missing or only lacks w.
TEST_F(PhysicsCollisionEventsTest, AThreadRegisteredTwiceRunsOncePerRecordAndOneUnregistrationRemovesBoth) {
    run("w = watcher('w') I.registerCollisionThread(w, T.a) I.registerCollisionThread(w, T.a)");
    EXPECT_EQ(threadsOf("a"), 2u);
    frames(1);
    EXPECT_EQ(run("return logged()").find('|'), std::string::npos);
    run("I.unregisterCollisionThread(w, T.a)");
    EXPECT_EQ(threadsOf("a"), 0u);
    EXPECT_EQ(run("return __threadsTable__ and __threadsTable__[w]"), "nil");
    frames(1);
    EXPECT_EQ(run("return logged()"), "");
}

// done logs 'once' on its first contact and then returns. bad raises 'boom' on its first contact.
// Over three frames stderr must start with the report line, hold ': boom' once, and never repeat
// the line after position 0. Both coroutines end dead but stay registered, so the count stays 2.
TEST_F(PhysicsCollisionEventsTest, FinishedAndFailingThreadsStayRegisteredAndHarmless) {
    run("done = coroutine.create(function() coroutine.yield() log[#log + 1] = 'once' end) coroutine.resume(done)"
        " bad = coroutine.create(function() coroutine.yield() error('boom') end) coroutine.resume(bad)"
        " I.registerCollisionThread(done, T.a) I.registerCollisionThread(bad, T.a)");
    testing::internal::CaptureStderr();
    frames(3);
    // Said once, with what it means: the object's contacts wake it no more.
    const std::string line = "Script error in a collision thread (the thread has ended: the events it was "
                             "registered for wake nothing now): ";
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reports.find(line), 0u) << reports;
    EXPECT_NE(reports.find(": boom\n"), std::string::npos) << reports;
    EXPECT_EQ(reports.find(line, 1), std::string::npos) << reports;
    EXPECT_EQ(run("return logged(), coroutine.status(done), coroutine.status(bad)"), "once,dead,dead");
    EXPECT_EQ(threadsOf("a"), 2u);
    // Nothing was left on the finished thread's stack.
    EXPECT_EQ(run("return coroutine.resume(done)"), "false,cannot resume dead coroutine");
}

// Each time killer is resumed it drops T.b and forces a collection, which destroys b during
// delivery. The 'late' watcher on a is registered after killer and must never log, and later
// frames deliver nothing because b is gone.
TEST_F(PhysicsCollisionEventsTest, AThreadThatDestroysTheOtherObjectStopsItsDelivery) {
    run("killer = coroutine.create(function() while true do coroutine.yield() T.b = nil collectgarbage()"
        " log[#log + 1] = 'killed' end end) coroutine.resume(killer)"
        " I.registerCollisionThread(killer, T.a) I.registerCollisionThread(watcher('late'), T.a)"
        " I.registerCollisionThread(watcher('wb'), T.b)");
    frames(1);
    const std::string log = run("return logged()");
    // Depending on map order b's own record may have been delivered first;
    // nothing is delivered for b after it went.
    EXPECT_NE(log.find("killed"), std::string::npos) << log;
    EXPECT_EQ(log.find("late"), std::string::npos) << log;
    frames(2);
    EXPECT_EQ(run("return logged()"), "");
}

// nil and a number as the object are accepted without any message. A Vector3 object and a
// non-thread first argument each produce a type error, and none of these calls registers anything
// on a.
TEST_F(PhysicsCollisionEventsTest, ArgumentsAreChecked) {
    EXPECT_EQ(run("I.registerCollisionThread(watcher('x'), nil) I.registerCollisionThread(watcher('x'), 5)"), "");
    EXPECT_NE(run("I.registerCollisionThread(watcher('x'), Vector3.new(0, 0, 0))").find("AbstractCollisionable expected"),
              std::string::npos);
    EXPECT_NE(run("I.registerCollisionThread('x', T.a)").find("thread expected"), std::string::npos);
    EXPECT_EQ(threadsOf("a"), 0u);
}

// A reset clears the records of both objects and w's entry in __threadsTable__. Collecting an
// object that has a registered thread removes that thread's entry too, so the next frame logs
// nothing.
TEST_F(PhysicsCollisionEventsTest, AResetUnregistersEveryThreadAndDestroyedObjectsDropTheirs) {
    run("w = watcher('w') I.registerCollisionThread(w, T.a) I.registerCollisionThread(watcher('v'), T.b)");
    manager().unregisterAllCollisionThreads();
    EXPECT_EQ(threadsOf("a") + threadsOf("b"), 0u);
    EXPECT_EQ(run("return __threadsTable__ and __threadsTable__[w]"), "nil");
    run("I.registerCollisionThread(w, T.a) T.a = nil collectgarbage()");
    EXPECT_EQ(run("return __threadsTable__ and __threadsTable__[w]"), "nil");
    frames(1);
    EXPECT_EQ(run("return logged()"), "");
}

}  // namespace
