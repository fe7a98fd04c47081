/*
 * Tests how Lua coroutines registered through GameManager are resumed by the game loop: frame and
 * tick lists, button-event threads filtered by state masks, and multi-axis threads fed with axis
 * values. Each script creates a coroutine and resumes it once so that it sits in
 * GameManager.wait() before it is registered, then the test drives frames with the fake keyboard
 * and mouse and reads Lua globals and the thread counts. The tests also check how threads that
 * return, fail, never yield or unregister themselves leave every list and the thread table.
 * Scripts that keep a coroutine in a global set it to nil at the end.
 */
#include "GameTestSupport.h"
#include "Quivrance/Core/ScriptLoopGuard.h"

namespace qv::game::test {
namespace {

using LuaThreadsTest = GameLoopFixture;

TEST_F(LuaThreadsTest, AFinishedFrameThreadLeavesEveryListAndTheThreadTable) {
    // The table size is taken before the script runs so that the assertions measure only what this
    // test adds to it.
    const int before = threadTableSize();
    run(R"(
        runs = 0
        co = coroutine.create(function() runs = runs + 1; GameManager.wait(); runs = runs + 1 end)
        coroutine.resume(co)
        GameManager.registerThread(co, "AtEachFrame")
        GameManager.registerThread(co, "AtEachTick"))");
    // The same coroutine is registered under two kinds but adds only one entry to the thread
    // table.
    EXPECT_EQ(threadTableSize(), before + 1);
    frame(40);  // joins the lists
    EXPECT_EQ(game->threads().atEachFrameCount(), 1u);
    frame(40);  // the tick resumes it: it returns
    // The resume inside the script counted once and the tick's resume counted the second time,
    // after wait() returned.
    EXPECT_EQ(number("runs"), 2);
    EXPECT_EQ(game->threads().atEachFrameCount(), 0u);
    EXPECT_EQ(game->threads().atEachTickCount(), 0u);
    // Mended: a coroutine that returned does not stay in the table for good.
    EXPECT_EQ(threadTableSize(), before);
    run("co = nil");
}

// The thread unregisters itself while it is running; the assertions show it has left both the list
// and the table once that resume has ended.
TEST_F(LuaThreadsTest, AThreadThatUnregistersItselfIsReleasedOnceItsResumeIsOver) {
    const int before = threadTableSize();
    run(R"(
        co = coroutine.create(function()
            GameManager.wait()
            GameManager.unregisterThread(co)
        end)
        coroutine.resume(co)
        GameManager.registerThread(co, "AtEachFrame"))");
    // As in the test above, the first frame only moves the thread into the frame list, and the
    // second frame resumes it.
    frame(16);
    frame(16);
    EXPECT_EQ(game->threads().atEachFrameCount(), 0u);
    EXPECT_EQ(threadTableSize(), before);
    run("co = nil");
}

// A mask is an OR of the button state bits (1 idle, 2 pressed, 4 held, 8 released), and each
// resume receives the state, the event id and the frame time; mask 2 hears only the press, while
// mask 6 hears the press and the holds.
TEST_F(LuaThreadsTest, ButtonMasksChooseTheStatesThatResume) {
    run(R"(
        got2, got6 = {}, {}
        local function waiter(into)
            local co = coroutine.create(function()
                local state, id, dt = GameManager.wait()
                while true do
                    into[#into + 1] = state .. ":" .. id
                    state, id, dt = GameManager.wait()
                end
            end)
            coroutine.resume(co)
            return co
        end
        GameManager.bindButtonEvent(7, "Keyboard", 30, 0)
        GameManager.registerButtonEventThread(waiter(got2), 7, 2)
        GameManager.registerButtonEventThread(waiter(got6), 7, 6))");
    // These key states give the event the states 1, 2, 4, 4, 8, 1, so the mask-2 thread logs "2:7"
    // once and the mask-6 thread logs 2, 4 and 4.
    const bool keyDown[] = {false, true, true, true, false, false};
    for (bool down : keyDown) {
        keyboard.set(30, down);
        frame(16);
    }
    EXPECT_EQ(text("table.concat(got2, ' ')"), "2:7");
    EXPECT_EQ(text("table.concat(got6, ' ')"), "2:7 4:7 4:7");
    // Neither coroutine ever returns, so both registrations are still held after all six frames.
    EXPECT_EQ(game->threads().inputThreadCount(), 2);
}

// registerButtonEventsThread registers one coroutine for events 1 and 2, which counts as two input
// threads.
TEST_F(LuaThreadsTest, OneThreadOnTwoEventsRunsTwiceAndTheCountReturnsToZero) {
    run(R"(
        hits = {}
        co = coroutine.create(function()
            local state, id = GameManager.wait()
            hits[#hits + 1] = id
            state, id = GameManager.wait()
            hits[#hits + 1] = id
        end)
        coroutine.resume(co)
        GameManager.bindButtonEvent(1, "Keyboard", 16, 0)
        GameManager.bindButtonEvent(2, "Keyboard", 17, 0)
        GameManager.registerButtonEventsThread(co, {1, 2}, 2))");
    EXPECT_EQ(game->threads().inputThreadCount(), 2);
    keyboard.set(16, true);
    keyboard.set(17, true);
    // Both keys are pressed in the same frame, so the coroutine is resumed once for each event,
    // and it returns after the second resume.
    frame(16);
    EXPECT_EQ(number("#hits"), 2);
    // It returned on its second resume: its remaining pair is still held.
    EXPECT_EQ(game->threads().inputThreadCount(), 1);
    // Unregistering the coroutine drops the registration it still holds.
    run("GameManager.unregisterButtonEventThread(co)");
    EXPECT_EQ(game->threads().inputThreadCount(), 0);
    run("co = nil");
}

// A multi-axis thread receives one value per bound axis, then the event id, then the frame time in
// seconds; the identical second bind and the identical second registration add nothing, so there
// are five values.
TEST_F(LuaThreadsTest, MultiAxisThreadsGetTheAxisValuesThenIdAndFrameTime) {
    run(R"(
        axes = {}
        co = coroutine.create(function()
            while true do axes = {GameManager.wait()} end
        end)
        coroutine.resume(co)
        GameManager.bindMultiAxisEvent(5, {{"Mouse", 0}, {"Mouse", 1}, {"Mouse", 5}})
        GameManager.bindMultiAxisEvent(5, {{"Mouse", 0}, {"Mouse", 1}, {"Mouse", 5}})
        GameManager.registerMultiAxixEventThread(co, 5)
        GameManager.registerMultiAxixEventThread(co, 5)
        sixaxisRuns = 0
        six = coroutine.create(function() while true do GameManager.wait(); sixaxisRuns = sixaxisRuns + 1 end end)
        coroutine.resume(six)
        GameManager.bindMultiAxisEvent(6, {{"Sixaxis", 0, 0}})
        GameManager.registerMultiAxixEventThread(six, 6))");
    EXPECT_EQ(game->threads().inputThreadCount(), 2);  // the duplicate registration is ignored
    // X 400 of 800 maps to 0, and Y 150 of 600 maps to 150/600*2-1 = -0.5, the same scale by which
    // 0 maps to -1 and the full width maps to 1.
    mouse.state().X.abs = 400;  // the middle of 800 pixels
    mouse.state().Y.abs = 150;
    mouse.state().Z.rel = 119;  // less than one wheel notch
    frame(20);
    EXPECT_EQ(number("#axes"), 5);
    EXPECT_NEAR(number("axes[1]"), 0.0, 1e-6);
    EXPECT_NEAR(number("axes[2]"), -0.5, 1e-6);
    EXPECT_EQ(number("axes[3]"), 0);
    EXPECT_EQ(number("axes[4]"), 5);
    // frame(20) reaches the thread as 0.020 seconds.
    EXPECT_NEAR(number("axes[5]"), 0.020, 1e-6);
    // The thread bound to a Sixaxis axis is not resumed during this frame.
    EXPECT_EQ(number("sixaxisRuns"), 0);
    run("co = nil six = nil");
}

// Threads registered by a thread during a dispatch, for any event, wait for
// the next frame: each dispatch walks the table as it stood at its start.
TEST_F(LuaThreadsTest, ThreadsRegisteredDuringADispatchRunFromTheNextFrame) {
    // Each logger logs on every resume, including the first one, which runs `first` before
    // logging; event 5 has two different mouse bindings, so any thread on event 5 is woken twice
    // in each frame.
    run(R"(
        log = {}
        -- Logs its name at each resume; on its first resume it runs `first`.
        function logger(name, first)
            local co = coroutine.create(function()
                GameManager.wait()
                if first then first() end
                while true do
                    log[#log + 1] = name
                    GameManager.wait()
                end
            end)
            coroutine.resume(co)
            return co
        end
        GameManager.bindButtonEvent(1, "Keyboard", 16, 0)
        GameManager.bindButtonEvent(2, "Keyboard", 17, 0)
        GameManager.registerButtonEventThread(logger("a", function()
            GameManager.registerButtonEventThread(logger("onTwo"), 2, 6)
        end), 1, 2)
        GameManager.registerButtonEventThread(logger("b", function()
            GameManager.registerButtonEventThread(logger("onOne"), 1, 6)
        end), 2, 2)
        GameManager.bindMultiAxisEvent(5, {{"Mouse", 0}})
        GameManager.bindMultiAxisEvent(5, {{"Mouse", 1}})
        GameManager.bindMultiAxisEvent(6, {{"Mouse", 0}})
        GameManager.registerMultiAxixEventThread(logger("five", function()
            GameManager.registerMultiAxixEventThread(logger("alsoFive"), 5)
            GameManager.registerMultiAxixEventThread(logger("alsoSix"), 6)
        end), 5)
        GameManager.registerMultiAxixEventThread(logger("six"), 6))");
    keyboard.set(16, true);
    keyboard.set(17, true);
    // In frame one a and b hear the press and register onTwo and onOne, and five registers
    // alsoFive and alsoSix; none of the new threads runs until the next frame.
    frame(16);
    run("table.sort(log)");
    EXPECT_EQ(text("table.concat(log, ' ')"), "a b five five six") << "only threads registered before the frame";
    run("log = {}");
    frame(16);  // the keys are held: only the mask-6 threads hear them
    // Sorting makes the check independent of the order in which the dispatches run.
    run("table.sort(log)");
    EXPECT_EQ(text("table.concat(log, ' ')"), "alsoFive alsoFive alsoSix five five onOne onTwo six");
}

TEST_F(LuaThreadsTest, NewThreadGivesTheCoroutineOnlyWhenItYielded) {
    // A function that returns without waiting gives nil, and one that waits gives its coroutine;
    // the call with a second argument also gives nil.
    EXPECT_EQ(text("GameManager.newThread(function() end)"), "nil");
    EXPECT_EQ(text("type(GameManager.newThread(function() GameManager.wait() end))"), "thread");
    EXPECT_EQ(text("GameManager.newThread(function() GameManager.wait() end, 2)"), "nil");
    EXPECT_NE(runFailing("GameManager.newThread()").find("function expected"), std::string::npos);
}

// A thread that fails or never yields is reported and dropped; the other
// threads of the frame, and the frames after it, run on.
TEST_F(LuaThreadsTest, FailingAndEndlessThreadsAreReportedAndTheOthersRunOn) {
    // The limit is lowered so that the endless loop is stopped quickly, while the 50000-iteration
    // body stays under the limit.
    core::ScriptLoopGuard::setInstructionLimit(100000);
    run(R"(
        frames = 0
        local function every(body)
            GameManager.registerThread(GameManager.newThread(function()
                while true do GameManager.wait() body() end
            end), "AtEachFrame")
        end
        every(function() error("frame failed") end)
        every(function() while true do end end)
        every(function() for i = 1, 50000 do end frames = frames + 1 end))");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) frame(16);
    const std::string reports = testing::internal::GetCapturedStderr();
    // The limit is restored before any assertion can stop the test.
    core::ScriptLoopGuard::setInstructionLimit(core::ScriptLoopGuard::kDefaultInstructionLimit);
    const std::string ended = "Script error in an AtEachFrame thread (the thread has ended: the events it was "
                              "registered for wake nothing now): ";
    // The positions in the reports are the lines of the two failing bodies within the chunk.
    EXPECT_NE(reports.find(ended + "[string \"test\"]:8: frame failed\n"), std::string::npos) << reports;
    EXPECT_NE(reports.find(ended + "[string \"test\"]:9: the script ran 100000 Lua instructions without giving "
                                   "control back to the game (an endless loop?)\n"),
              std::string::npos)
        << reports;
    // Only the thread that counts frames remains in the list.
    EXPECT_EQ(game->threads().atEachFrameCount(), 1u);
    // Four frames: the first one only joins the list and the other three each add one.
    EXPECT_EQ(number("frames"), 3);  // the first frame only joins the list
}

// A failing thread of each kind the loop wakes is said with its kind (and
// its event): after it, what it waited for passes in silence.
TEST_F(LuaThreadsTest, AFailedThreadIsSaidWithItsKindAndThatItHasEnded) {
    // One failing coroutine of each kind; the call to the undefined global showScroe raises an
    // error on its first resume after wait().
    run(R"(
        woken = 0
        function failing()
            local co = coroutine.create(function()
                GameManager.wait()
                woken = woken + 1
                showScroe()
            end)
            coroutine.resume(co)
            return co
        end
        GameManager.registerThread(failing(), "AtEachFrame")
        GameManager.registerThread(failing(), "AtEachTick")
        GameManager.bindButtonEvent(7, "Keyboard", 30, 0)
        GameManager.registerButtonEventThread(failing(), 7, 2)
        GameManager.bindMultiAxisEvent(5, {{"Mouse", 0}})
        GameManager.registerMultiAxixEventThread(failing(), 5))");
    keyboard.set(30, true);
    testing::internal::CaptureStderr();
    frame(16);  // the input threads fail; the frame and tick threads join their lists
    frame(40);  // those fail
    // The third frame adds no reports and no wakes, because every failed thread has been dropped.
    frame(40);
    const std::string reports = testing::internal::GetCapturedStderr();
    // Each of the four threads was woken exactly once before it failed.
    EXPECT_EQ(number("woken"), 4);
    for (const char* kind : {"an AtEachFrame thread", "an AtEachTick thread", "a button-event thread of event 7",
                             "a multi-axis thread of event 5"}) {
        const std::string line = "Script error in " + std::string(kind) +
                                 " (the thread has ended: the events it was registered for wake nothing now): "
                                 "[string \"test\"]:7: attempt to call global 'showScroe' (a nil value)\n";
        EXPECT_NE(reports.find(line), std::string::npos) << line << "\n" << reports;
    }
    EXPECT_EQ(game->threads().inputThreadCount(), 0);
    EXPECT_EQ(game->threads().atEachFrameCount(), 0u);
}

// A single coroutine is registered three ways; mask 15 covers all four button states.
TEST_F(LuaThreadsTest, ReleaseEmptiesTheTablesAndPublishesZeroes) {
    run(R"(
        co = coroutine.create(function() while true do GameManager.wait() end end)
        coroutine.resume(co)
        GameManager.registerThread(co, "AtEachFrame")
        GameManager.registerButtonEventThread(co, 1, 15)
        GameManager.registerMultiAxixEventThread(co, 1))");
    // This frame moves the thread into the frame list, so the statistics count it.
    frame(16);
    core::Statistics statistics;
    game->notify(statistics);
    EXPECT_EQ(statistics.child("Quivrance").child("AtEachFrame threads").value(), 1u);
    // The button registration and the multi-axis registration together make two input threads.
    EXPECT_EQ(statistics.child("Quivrance").child("InputThreads").value(), 2u);
    game->release();
    game->notify(statistics);
    // After release, the next notify publishes zero for the whole Quivrance node.
    EXPECT_EQ(statistics.child("Quivrance").value(), 0u);
    run("co = nil");
}

}  // namespace
}  // namespace qv::game::test
