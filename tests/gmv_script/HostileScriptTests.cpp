// Malformed byte code and hostile scripts: every one ends with a result or
// a logged error, the stack and the records of the caller intact, and no
// read outside the code. Each case checks what runs after the bad part.
#include "ScriptFixture.h"

#include "Gmv/Script/GASArrayObject.h"

#include <algorithm>
#include <chrono>

using namespace script;

namespace {

// Adds to the shared fixture a way to get the bytes of one tag, so a test can line up several tags
// or put hand-made records next to assembled ones.
class HostileScriptTest : public ScriptTest
{
protected:
    // Action bytes of one tag, without the end code.
    static Bytes Tag(const std::function<void(Script&)>& build)
    {
        Script s;
        build(s);
        return s.A.Finish();
    }
};

TEST_F(HostileScriptTest, ReadsBelowTheStackGiveUndefinedAndCountsAreClamped)
{
    // Each case pushes fewer values than an action asks for; the expected traces show that the
    // missing values read as undefined, or that the count is cut to what the stack holds.
    const ScriptCase cases[] = {
        {"trace and add on an empty stack", [](Script& s) { s.Op(0x26).Op(0x47).Trace(); }, "undefined|NaN", nullptr},
        {"a call asking for more arguments than the stack holds", [](Script& s) {
             s.Function("f", {}, [](Script& b) { b.GetVar("arguments").GetMember("length").Trace(); });
             // The call asks for 1000 arguments but only "only" is below the count. The callee
             // sees an arguments length of 1, and the trace after it still runs.
             s.Push("only", 1000, "f").Op(0x3D).Op(0x17);
             s.Trace("after");
         }, "1|after", nullptr},
        {"array and object initialisers with counts beyond the stack", [](Script& s) {
             // Only the value 7 is below the count of 100000, so the array gets a single element
             // and its length traces as 1.
             s.Push(7, 100000).Op(0x42).GetMember("length").Trace();
             // The one key and value pair under the huge count still becomes a member, so k reads
             // back as 5.
             s.Push("k", 5, 100000).Op(0x43).GetMember("k").Trace();
         }, "1|5", nullptr},
        {"implements with more interfaces than the stack holds", [](Script& s) {
             s.Function("C", {}, [](Script&) {});
             // The constructor C is real, but no interface values lie below the count of 1000.
             // Reaching "after" shows that the action ends and the script goes on.
             s.Push(1000).GetVar("C").Op(0x2C);
             s.Trace("after");
         }, "after", nullptr},
        {"a method call with a huge count and no object", [](Script& s) {
             // With 1 << 30 as the count and no object below the method name, the call gives
             // undefined rather than reading far below the stack.
             s.Push(1 << 30, "m").Op(0x52).Trace();
         }, "undefined", nullptr},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

TEST_F(HostileScriptTest, ByteCodeRangesEndAtTheirRecordAndTag)
{
    // A hand-laid case: the raw bytes of each tag in order, the joined traces, and a part of the
    // logged error that is expected only when the case names one.
    struct RawCase
    {
        const char* Name;
        std::vector<Bytes> Tags;
        const char* Expected;
        const char* Logged = nullptr;
    };
    // A tag that only traces "b" follows most raw tags below, so each case shows that running
    // resumes at the next tag after the bad one.
    const Bytes traceB = Tag([](Script& s) { s.Trace("b"); });
    const RawCase cases[] = {
        {"a tag without end code stops at the tag's end", {Tag([](Script& s) { s.Trace("a"); }), traceB}, "a|b"},
        {"a record longer than its tag is cut there", {{0x96, 0xFF, 0x00, 0x00, 'x', 0x00}, traceB}, "b"},
        {"a record header cut by the tag's end", {{0x96, 0x05}, traceB}, "b"},
        {"operands stay inside their record", {Tag([](Script& s) {
                                                   // The string 'ab' has no terminator; it ends at its
                                                   // record's end, so "ab" is traced rather than bytes
                                                   // from the next record.
                                                   s.Raw(0x96, {0x00, 'a', 'b'}).Op(0x26);
                                                   // An operand whose type needs more bytes than its
                                                   // record has left gives undefined, and the same
                                                   // holds for the next record.
                                                   s.Raw(0x96, {0x06, 1, 2, 3}).Op(0x26);
                                                   s.Raw(0x96, {0x09, 0x01}).Op(0x26);
                                                   s.Trace("next");
                                               })},
         "ab|undefined|undefined|next"},
        // The rest of the tag is the body: nothing after the definition runs, said.
        {"a function body longer than its tag ends with the tag",
         {Tag([](Script& s) {
              s.Trace("before");
              // The name g, its terminator, then two zero bytes; the last two bytes give the body
              // size 0xFFFF, the 65535 of the expected log.
              s.Raw(0x9B, {'g', 0, 0, 0, 0xFF, 0xFF});
              // The cut body holds this trace, so it runs when g is called from the next tag, not
              // while the definition is read.
              s.Trace("in g");
          }),
          Tag([](Script& s) { s.Call("g").Op(0x17).Trace("after"); })},
         "before|in g|after",
         "Error: DefineFunction at offset 12: its body of 65535 bytes runs past the end of its actions (offset 31); "
         "the actions after it are not run\n"},
        {"a DefineFunction2 body longer than its tag",
         {Tag([](Script& s) {
              // The last two bytes, little-endian, give the 4096-byte body that the expected log
              // names. Only the trace after the record is inside the tag.
              s.Raw(0x8E, {'h', 0, 0, 0, 0, 0, 0, 0x00, 0x10});
              s.Trace("in h");
          }),
          Tag([](Script& s) { s.Call("h").Op(0x17).Trace("after"); })},
         "in h|after", "Error: DefineFunction2 at offset 0: its body of 4096 bytes runs past the end"},
        {"a try block longer than its tag", {Tag([](Script& s) {
                                                 // After the flag byte, all three block sizes are
                                                 // 0xFFFF, far longer than the tag. The try body is
                                                 // cut at the tag's end, and the next tag still runs.
                                                 s.Raw(0x8F, {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'e', 0});
                                                 s.Trace("in try");
                                             }),
                                             traceB},
         "in try|b"},
    };
    for (const RawCase& c : cases)
    {
        // The log is cleared for each case, so Logged looks only at this case's messages.
        ClearLog();
        Root = StartTags(c.Tags);
        EXPECT_EQ(Traces(), c.Expected) << c.Name << "\n" << Log->All();
        // The past-the-end message must appear exactly when the case names a logged error, and
        // never for the other cut records.
        EXPECT_EQ(Logged("runs past the end of its actions"), c.Logged != nullptr) << c.Name << "\n" << Log->All();
        if (c.Logged) {
            EXPECT_TRUE(Logged(c.Logged)) << c.Name << "\n" << Log->All();
        }
    }
}

TEST_F(HostileScriptTest, CallsLeftEarlyRestoreTheStackAndTheirTryRecords)
{
    const ScriptCase cases[] = {
        {"a jump past the body ends the call and its try block", [](Script& s) {
             s.Function("f", {}, [](Script& b) {
                 // Values are pushed inside the try block, then a jump of 0x7530 bytes leaves the
                 // whole body. The call must end, and its try record and values must be discarded.
                 b.Try("e", -1, [](Script& t) { t.Push(1, 2, 3).Raw(0x99, {0x30, 0x75}); },
                       [](Script& c) { c.Trace("wrong catch"); }, nullptr);
             });
             // The marker pushed before the call must be the value traced after the returned value
             // is popped; any value left by f would shift it.
             s.Push("marker").Call("f").Op(0x17).Trace();
             // A throw after the broken call must reach this catch, not the catch still recorded
             // for f's abandoned block.
             s.Try("e", -1, [](Script& t) { t.Push("boom").Op(0x2A); },
                   [](Script& c) { c.Push("caught ").GetVar("e").Op(0x47).Trace(); }, nullptr);
         }, "marker|caught boom", nullptr},
        {"a body that leaves values and returns nothing", [](Script& s) {
             s.Function("f", {}, [](Script& b) { b.Push(1, 2, 3, 4); });
             // The first trace shows the missing return as undefined, and the second finds the
             // caller's marker still on top. Together they show the callee's four values were
             // removed.
             s.Push("marker").Call("f").Trace().Trace();
         }, "undefined|marker", nullptr},
        {"an exception thrown through a call unwinds the callee's values", [](Script& s) {
             s.Function("f", {}, [](Script& b) { b.Push(1, 2, 3, "up").Op(0x2A); });
             s.Push("marker");
             // The throw unwinds f's pushed values along with the call, so the catch traces "up"
             // and the trace after the try finds the marker.
             s.Try("e", -1, [](Script& t) { t.Call("f").Op(0x17); }, [](Script& c) { c.GetVar("e").Trace(); },
                   nullptr);
             s.Trace();
         }, "up|marker", nullptr},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

TEST_F(HostileScriptTest, LoopsAndRecursionAreBoundedWithALoggedError)
{
    // The bounds checked here are depths and loops, not time: the default
    // limit of 15 s of wall time was reached by the fifty thousand arrays
    // under the sanitizers on a loaded machine. The time limit has tests of
    // its own.
    ScriptTimeLimitMs = 600000;
    const ScriptCase cases[] = {
        {"a __proto__ loop is refused", [](Script& s) {
             // Two empty objects o and p are created, then each is made the __proto__ of the
             // other. The second assignment would close a loop, which the case expects to be
             // refused.
             s.SetVar("o", 0).Push("o", 0).Op(0x43).Op(0x1D);
             s.Push("p", 0).Op(0x43).Op(0x1D);
             s.GetVar("o").Push("__proto__").GetVar("p").Op(0x4F);
             s.GetVar("p").Push("__proto__").GetVar("o").Op(0x4F);
             // A missing member and an instanceof test both walk the chain; they must end, with
             // undefined and true.
             s.GetVar("o").GetMember("missing").Trace();
             s.GetVar("o").GetVar("Object").Op(0x54).Trace();
         }, "undefined|true", nullptr},
        {"script recursion stops at 256 levels", [](Script& s) {
             s.Function("f", {"n"}, [](Script& b) {
                 // Each level stores its own n in depth before calling f with n + 1. Starting at
                 // 1, a stop after the 256th level leaves depth at 256.
                 b.Push("depth").GetVar("n").Op(0x1D);
                 b.GetVar("n").Op(0x50).Push(1, "f").Op(0x3D).Op(0x17);
             });
             s.Call("f", 1).Op(0x17).GetVar("depth").Trace();
         }, "256", "256 levels of recursion"},
        // Functions that keep everything in registers take a call path of
        // their own, by name, as a method and as a value.
        {"recursion of a function with registers only stops at 256 levels, by name", [](Script& s) {
             // The parameter n lives in register 1, so this body takes the register-only call path
             // that the three cases from here on test by name, as a method and as a value.
             s.Function2("f", 2, 0x2A, {{1, "n"}}, [](Script& b) {
                 b.Push("depth", Reg{1}).Op(0x1D);
                 b.Push(Reg{1}).Op(0x50).Push(1, "f").Op(0x3D).Op(0x17);
             });
             s.Call("f", 1).Op(0x17).GetVar("depth").Trace();
         }, "256", "256 levels of recursion"},
        {"... as a method", [](Script& s) {
             s.Push("o", 0).Op(0x43).Op(0x1D);
             s.GetVar("o").Push("m").Function2("", 2, 0x2A, {{1, "n"}}, [](Script& b) {
                 b.Push("depth", Reg{1}).Op(0x1D);
                 // The method is called again on o through its member m, so the depth limit must
                 // also hold on the method path.
                 b.Push(Reg{1}).Op(0x50).Push(1).GetVar("o").Push("m").Op(0x52).Op(0x17);
             });
             s.Op(0x4F);
             s.Push(1, 1).GetVar("o").Push("m").Op(0x52).Op(0x17).GetVar("depth").Trace();
         }, "256", "256 levels of recursion"},
        {"... as a value", [](Script& s) {
             s.Push("g").Function2("", 2, 0x2A, {{1, "n"}}, [](Script& b) {
                 b.Push("depth", Reg{1}).Op(0x1D);
                 // The function is reached through the variable g with an undefined method name,
                 // so it is called as a plain value.
                 b.Push(Reg{1}).Op(0x50).Push(1).GetVar("g").Push(Undef{}).Op(0x52).Op(0x17);
             });
             s.Op(0x1D);
             s.Push(1, 1).GetVar("g").Push(Undef{}).Op(0x52).Op(0x17).GetVar("depth").Trace();
         }, "256", "256 levels of recursion"},
        {"toString that converts itself", [](Script& s) {
             s.Push("o", 0).Op(0x43).Op(0x1D);
             s.GetVar("o").Push("toString");
             // toString returns "x" joined with this, which converts o again. The nested
             // conversion is refused with a logged error, and the script goes on to trace "after".
             s.Function("", {}, [](Script& b) { b.Push("x").Push("this").Op(0x1C).Op(0x47).Op(0x3E); });
             s.Op(0x4F);
             s.Push("v").GetVar("o").Op(0x47).Op(0x17).Trace("after");
         }, "after", "recursion refused"},
        {"a chain of fifty thousand arrays, each in the next", [](Script& s) {
             s.Push("a", 0).Op(0x42).Op(0x1D).SetVar("i", 0);
             auto loop = s.NewLabel(), done = s.NewLabel();
             // Each pass wraps the current a in a new one-element array. After 50000 passes,
             // converting the outer array would nest 50000 levels, so the 256-level limit stops
             // it.
             s.Bind(loop).Push("a").GetVar("a").Push(1).Op(0x42).Op(0x1D);
             s.Push("i").GetVar("i").Op(0x50).Op(0x1D).GetVar("i").Push(50000).Op(0x48).Op(0x12).If(done);
             s.Jump(loop).Bind(done);
             s.GetVar("a").Op(0x4B).Op(0x17).Trace("after");
         }, "after", "256 levels of recursion is reached"},
        {"an array that holds itself", [](Script& s) {
             s.Push("a", 0).Op(0x42).Op(0x1D);
             // a[0] is set to a itself. The conversion must end even though the array contains
             // itself, and the script then traces "after".
             s.GetVar("a").Push(0).GetVar("a").Op(0x4F);
             s.GetVar("a").Op(0x4B).Op(0x17).Trace("after");
         }, "after", nullptr},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

TEST_F(HostileScriptTest, AFrameThatCallsItselfStopsAt256Levels)
{
    Script s;
    // The frame traces x, then calls its own frame's actions. The first run plus 256 nested calls
    // give the 257 x's counted below.
    s.Trace("x").Push("/:1").Raw(0x9E, {});
    const std::string out = Run(s);
    EXPECT_EQ(std::count(out.begin(), out.end(), 'x'), 257) << out.size();
    EXPECT_TRUE(Logged("256 levels of recursion")) << Log->All();
}

// Positions far beyond the twip range (and NaN) are held to it, never cast
// out of range; the sanitizer build checks the conversion.
TEST_F(HostileScriptTest, GeometryFromScriptsBeyondTheTwipRangeIsHeldToIt)
{
    Script s;
    // 1e300 and -1e300 must be held at the ends of the position range. Reading _x back as an
    // integer gives 107374182, not an out-of-range cast.
    s.SetVar("_x", 1e300).SetVar("_y", -1e300).GetVar("_x").Op(0x18).Trace();  // ToInteger
    // Setting _y to 0/0 (NaN) must also be held, not cast, and the script reaches "after".
    s.Push("_y", 0.0).Push(0.0).Op(0x0D).Op(0x1D).Trace("after");                // 0/0
    const std::string out = Run(s);
    EXPECT_EQ(out, "107374182|after") << Log->All();
}

TEST_F(HostileScriptTest, AScriptThatRunsTooLongIsAborted)
{
    ScriptTimeLimitMs = 50;
    Script s;
    auto loop = s.NewLabel();
    // The loop never exits by itself, so only the 50 ms limit ends it, and "never" is not traced.
    s.Trace("start").Bind(loop).Push(1).Op(0x17).Jump(loop);
    s.Trace("never");
    EXPECT_EQ(Run(s), "start");
    EXPECT_TRUE(Logged("scripts ran longer than 50 ms")) << Log->All();

    // Recursion of short functions is timed too: the count is shared.
    ClearLog();
    Script deep;
    deep.Function("f", {}, [](Script& b) {
        auto again = b.NewLabel();
        // Each f calls f twice and then loops. The depth limit ends each chain, but the calls
        // branch without end, so only the time count shared across calls stops the run.
        b.Bind(again).Call("f").Op(0x17).Call("f").Op(0x17).Jump(again);
    });
    deep.Call("f").Op(0x17).Trace("never");
    EXPECT_EQ(Run(deep), "");
    EXPECT_TRUE(Logged("scripts ran longer than 50 ms")) << Log->All();
}

// Loops count toward the limit at their jumps back, an If's as a Jump's.
TEST_F(HostileScriptTest, ALoopClosedByAnIfIsAbortedToo)
{
    ScriptTimeLimitMs = 50;
    Script s;
    auto loop = s.NewLabel();
    // true is pushed each pass, so the If always jumps back. Its backward jump must count toward
    // the limit as a Jump's does.
    s.Trace("start").Bind(loop).Push(1).Op(0x17).Push(true).If(loop);
    s.Trace("never");
    EXPECT_EQ(Run(s), "start");
    EXPECT_TRUE(Logged("scripts ran longer than 50 ms")) << Log->All();
}

// Timer callbacks were each timed alone: a movie whose many short
// callbacks ran for seconds in every frame never reached the limit. One
// pass of the timers is timed as one run, and ends at the limit.
TEST_F(HostileScriptTest, TheTimersOfOneFrameShareTheTimeLimit)
{
    ScriptTimeLimitMs = 100;
    Script s;
    s.Function("busy", {}, [](Script& b) {
        auto loop = b.NewLabel(), done = b.NewLabel();
        b.SetVar("i", 0).Bind(loop);
        // Each callback counts to 20000 and then bumps ran. 200 intervals of such work would each
        // stay short alone, but together they pass 100 ms.
        b.GetVar("i").Push(20000).Op(0x48).Op(0x12).If(done);
        b.Push("i").GetVar("i").Op(0x50).Op(0x1D).Jump(loop);
        b.Bind(done).Push("ran").GetVar("ran").Op(0x50).Op(0x1D);
    });
    s.SetVar("ran", 0);
    for (int i = 0; i < 200; ++i)
        s.Push(0).GetVar("busy").Push(2, "setInterval").Op(0x3D).Op(0x17);
    Root = Start(s);
    ASSERT_TRUE(Root);
    const auto start = std::chrono::steady_clock::now();
    // Timing the pass from outside shows that the shared limit ends it well under a second, not
    // after all 200 callbacks.
    AdvanceBy(1, 100);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(Logged("scripts ran longer than 100 ms")) << Log->All();
    EXPECT_LT(seconds, 1.0);
}

// A call to native code that runs long (a sort of a large array) counts no
// ticks: the clock is read after each call, so the limit ends the loop at
// the first call past it rather than a thousand actions later.
TEST_F(HostileScriptTest, TheTimeLimitIsCheckedAfterEveryCall)
{
    ScriptTimeLimitMs = 1;
    Script s;
    s.Push("a", 0).Op(0x42).Op(0x1D);
    // Setting length makes an array of 200000 elements, so each reverse and sort spends its time
    // in native code, not in counted actions.
    s.GetVar("a").Push("length", 200000).Op(0x4F);
    auto loop = s.NewLabel();
    s.Bind(loop).Push(0).GetVar("a").Push("reverse").Op(0x52).Op(0x17);
    s.Push(0).GetVar("a").Push("sort").Op(0x52).Op(0x17).Trace("sorted").Jump(loop);
    const std::string out = Run(s);
    // At most two separators, so at most three "sorted" traces, before the clock read after a call
    // ends the loop.
    EXPECT_LE(std::count(out.begin(), out.end(), '|'), 2) << out.size();
    EXPECT_TRUE(Logged("scripts ran longer than 1 ms")) << Log->All();
}

// Strings have limits of size (64 MB each, 512 MB in all by default; 1 MB
// and 8 MB here): a text doubled in a loop, a join, a concat or the texts
// kept in an array past them give a message and end the scripts of that run
// instead of taking the machine's memory.
TEST_F(HostileScriptTest, StringsPastTheirLimitsEndTheScriptsWithAMessage)
{
    ScriptTimeLimitMs = 600000;
    TextLimit = 1 << 20;
    TextBudget = 8 << 20;
    // Sets s to 16 bytes, then doubles it the given number of times, so s holds 16 × 2^times
    // bytes: 16 KB for 10, 64 KB for 12, 256 KB for 14.
    auto doubled = [](Script& s, int times) {
        s.SetVar("s", "0123456789abcdef");
        for (int i = 0; i < times; ++i)
            s.Push("s").GetVar("s").GetVar("s").Op(0x47).Op(0x1D);
    };
    const char* const refused = "bytes passes the limits of strings (1048576 bytes each, 8388608 bytes in all); "
                                "scripts aborted";
    const ScriptCase cases[] = {
        {"doubling in a loop", [&](Script& s) {
             doubled(s, 0);
             auto loop = s.NewLabel();
             // Doubling without end passes the 1 MB limit of one string within a few passes; the
             // abort stops the loop after "start".
             s.Trace("start").Bind(loop).Push("s").GetVar("s").GetVar("s").Op(0x47).Op(0x1D).Jump(loop);
         }, "start", refused},
        {"a join of a hundred 16 KB separators", [&](Script& s) {
             doubled(s, 10);
             s.GetVar("s").Push(1);
             // Array(100) joined with the 16 KB s as separator would give 99 × 16 KB, about 1.6
             // MB, past the 1 MB limit, so neither trace runs.
             s.New("Array", 100);
             s.Push("join").Op(0x52).GetMember("length").Trace();
             s.Trace("never");
         }, "", refused},
        {"String.concat of many 64 KB parts", [&](Script& s) {
             doubled(s, 12);
             for (int i = 0; i < 40; ++i)
                 s.GetVar("s");
             // Concatenating 40 copies onto the 64 KB s would give 41 × 64 KB, about 2.6 MB, past
             // the 1 MB limit for one string.
             s.Push(40).GetVar("s").Push("concat").Op(0x52).GetMember("length").Trace();
             s.Trace("never");
         }, "", refused},
        {"many 256 KB strings kept", [&](Script& s) {
             doubled(s, 14);
             s.Push("a", 0).Op(0x42).Op(0x1D).SetVar("i", 0);
             auto loop = s.NewLabel();
             // a[i] gets s joined with i, a new string of 256 KB plus the digits of i, so about 32
             // of them fill the 8 MB budget. The logged size starts with 26214 however many digits
             // follow.
             s.Bind(loop).GetVar("a").GetVar("i").GetVar("s").GetVar("i").Op(0x47).Op(0x4F);
             s.Push("i").GetVar("i").Op(0x50).Op(0x1D).Jump(loop);
         }, "", "a string of 26214"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

// The actions queued behind a script that a string aborted are dropped
// for that reason: they were said to be dropped by the time limit, though
// the scripts had run a fraction of it.
TEST_F(HostileScriptTest, ActionsDroppedAfterAStringAbortNameThatCause)
{
    ScriptTimeLimitMs = 600000;
    TextLimit = 1 << 20;
    TextBudget = 8 << 20;
    // The first tag aborts on a string that keeps doubling. The second tag's trace is queued
    // behind it and must be dropped.
    Root = StartTags({Tag([](Script& s) {
                          s.SetVar("s", "0123456789abcdef").Trace("start");
                          auto loop = s.NewLabel();
                          s.Bind(loop).Push("s").GetVar("s").GetVar("s").Op(0x47).Op(0x1D).Jump(loop);
                      }),
                      Tag([](Script& s) { s.Trace("queued"); })});
    EXPECT_EQ(Traces(), "start");
    EXPECT_TRUE(Logged("scripts aborted\n")) << Log->All();
    // The message for the dropped actions must name the string limit as its cause, and the next
    // check makes sure no time limit is blamed.
    EXPECT_TRUE(Logged("Error: the scripts aborted for a string past the limits of strings drop the ")) << Log->All();
    EXPECT_TRUE(Logged(" queued actions left in this run\n")) << Log->All();
    EXPECT_FALSE(Logged("time limit")) << Log->All();
}

// The slots of all arrays have a budget of bytes (512 MB by default; here
// 1 MB more than the arrays alive hold): arrays past it are refused with a
// message, each under the length cap; dropped arrays give their bytes back.
TEST_F(HostileScriptTest, ArraysPastTheSlotBudgetAreRefusedWithAMessage)
{
    // Sets the budget to the slot bytes already in use plus 1 MB, and restores the default when
    // the test ends, even if a check fails.
    struct BudgetGuard
    {
        BudgetGuard() { GASArrayObject::SetSlotBudget(GAS_ArraySlotBytes().load() + (1 << 20)); }
        ~BudgetGuard() { GASArrayObject::SetSlotBudget(GASArrayObject::DefaultSlotBudget); }
    } guard;
    // A quarter of the 1 MB headroom counted in slots, less 64 for slack. If GASValue were 16
    // bytes, this would be 262144 / 16 − 64 = 16320.
    const int quarter = int((1 << 20) / 4 / sizeof(GASValue)) - 64;
    const std::string length = std::to_string(quarter);
    const ScriptCase cases[] = {
        {"arrays kept in a list", [&](Script& s) {
             s.Push("l", 0).Op(0x42).Op(0x1D);
             for (int i = 0; i < 5; ++i)
                 s.New("Array", quarter).Push(1).GetVar("l").Push("push").Op(0x52).Op(0x17);
             for (int i = 0; i < 5; ++i)
                 s.GetVar("l").GetMember(std::to_string(i)).GetMember("length").Trace();
         }, nullptr, "would take the elements of all arrays past"},
        {"elements pushed one by one", [&](Script& s) {
             s.Push("a", 0).Op(0x42).Op(0x1D).SetVar("n", 0);
             auto loop = s.NewLabel(), done = s.NewLabel();
             s.Bind(loop).Push(1, 1).GetVar("a").Push("push").Op(0x52).Op(0x17);
             // Pushing one element at a time up to five quarters must be refused on the way. The
             // length stays below quarter × 5, and the loop ends when the counter gets there.
             s.Push("n").GetVar("n").Op(0x50).Op(0x1D).GetVar("n").Push(quarter * 5).Op(0x48).Op(0x12).If(done);
             s.Jump(loop).Bind(done);
             s.GetVar("a").GetMember("length").Push(quarter * 5).Op(0x48).Trace();
         }, "true", "would take the elements of all arrays past"},
        {"arrays dropped give their bytes back", [&](Script& s) {
             for (int i = 0; i < 8; ++i)
                 s.Push("a").New("Array", quarter).Op(0x1D);
             s.GetVar("a").GetMember("length").Trace();
         }, nullptr, nullptr},
    };
    // The expected traces in case order: four full lengths and a 0 for the refused fifth array,
    // then true, then the length of the last kept array.
    const std::string expected[] = {length + "|" + length + "|" + length + "|" + length + "|0", "true", length};
    for (size_t i = 0; i < 3; ++i)
    {
        ClearLog();
        Script s;
        cases[i].Build(s);
        EXPECT_EQ(Run(s), expected[i]) << cases[i].Name << "\n" << Log->All();
        if (cases[i].Logged) {
            EXPECT_TRUE(Logged(cases[i].Logged)) << cases[i].Name << "\n" << Log->All();
        }
    }
}

TEST_F(HostileScriptTest, ScriptTextInMessagesIsAnArgumentNotAFormat)
{
    const ScriptCase cases[] = {
        {"traced text", [](Script& s) { s.Trace("%s%n%d%%"); }, "%s%n%d%%", nullptr},
        {"a missing function named like a format", [](Script& s) { s.Call("%n%s%x").Op(0x17).Trace("after"); },
         "after", "'%n%s%x' is not a function"},
        {"a missing method named like a format", [](Script& s) {
             // A missing method on Math named with format directives appears verbatim in the
             // logged error.
             s.Push(0).GetVar("Math").Push("%s%n").Op(0x52).Op(0x17).Trace("after");
         }, "after", "%s%n"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

TEST_F(HostileScriptTest, ArraySizesHaveACapAndSortingEndsWhateverTheComparator)
{
    const ScriptCase cases[] = {
        {"length set past the cap", [](Script& s) {
             s.Push("a", 0).Op(0x42).Op(0x1D);
             // A length of 1e9 is past the cap and is refused with a message, so the length stays
             // 0.
             s.GetVar("a").Push("length", 1e9).Op(0x4F);
             s.GetVar("a").GetMember("length").Trace();
         }, "0", "exceeds the limit"},
        {"an element past the cap", [](Script& s) {
             s.Push("a", 0).Op(0x42).Op(0x1D);
             // Writing an element at index 5000000 is refused too; the array stays empty rather
             // than growing to that size.
             s.GetVar("a").Push(5000000, 1).Op(0x4F);
             s.GetVar("a").GetMember("length").Trace();
         }, "0", "exceeds the limit"},
        {"Array(n) past the cap", [](Script& s) {
             s.New("Array", 1e9).GetMember("length").Trace();
         }, "0", "exceeds the limit"},
        {"a comparator that throws", [](Script& s) {
             s.Function("bad", {"x", "y"}, [](Script& b) { b.Push("cmp").Op(0x2A); });
             s.Push("a", 3, 1, 2, 3).Op(0x42).Op(0x1D);
             // The comparator throws on its first call. The throw must leave the sort and reach
             // the catch, and the array keeps its three elements afterward.
             s.Try("e", -1, [](Script& t) { t.GetVar("bad").Push(1).GetVar("a").Push("sort").Op(0x52).Op(0x17); },
                   [](Script& c) { c.GetVar("e").Trace(); }, nullptr);
             s.GetVar("a").GetMember("length").Trace();
         }, "cmp|3", nullptr},
        {"a comparator with random answers", [](Script& s) {
             // The comparator's answers change from call to call, so no order is consistent. The
             // sort must still end and keep all 40 elements.
             s.Function("coin", {"x", "y"}, [](Script& b) { b.Push(3).Op(0x30).Push(1).Op(0x0B).Op(0x3E); });
             s.Push("a");
             for (int i = 0; i < 40; ++i)
                 s.Push(i);
             s.Push(40).Op(0x42).Op(0x1D);
             s.GetVar("coin").Push(1).GetVar("a").Push("sort").Op(0x52).GetMember("length").Trace();
         }, "40", nullptr},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

}  // namespace
