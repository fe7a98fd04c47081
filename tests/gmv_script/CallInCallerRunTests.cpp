// A script function with registers only, called from script in the same
// action buffer, runs in its caller's executor with the caller's state kept
// aside: what the caller had open (try records, with blocks, its target,
// its place in the record) must be as it was when the call returns, however
// the callee ended (return, end, throw, a jump out, the time limit).
#include "ScriptFixture.h"

using namespace script;

namespace {

// DefineFunction2 flags of a function that sees no this, arguments or super:
// the calls that run in their caller's executor.
const uint16_t RegistersOnly = 0x02 | 0x08 | 0x20;

class CallInCallerRunTest : public ScriptTest
{
protected:
    // function name(a) { body } with its argument in register 1.
    static void Lean(Script& s, const std::string& name, const Script::Body& body)
    {
        s.Function2(name, 2, RegistersOnly, {{1, "a"}}, body);
    }
};

Script::Body TraceText(const char* text)
{
    return [text](Script& s) { s.Trace(text); };
}

TEST_F(CallInCallerRunTest, TheCallersStateHoldsAfterEveryWayOutOfTheCallee)
{
    const ScriptCase cases[] = {
        {"a throw in the callee passes its finally block and reaches the caller's catch", [](Script& s) {
             Lean(s, "f", [](Script& f) {
                 f.Try("e", -1, [](Script& t) { t.Push("x").Op(0x2A); }, nullptr, TraceText("f finally"));
             });
             s.Try("e", -1, [](Script& t) { t.Call("f").Op(0x17).Trace("not reached"); },
                   [](Script& c) { c.Push("caught ").GetVar("e").Op(0x47).Trace(); }, nullptr);
             s.Trace("after");
         }, "f finally|caught x|after"},
        {"a throw through two calls unwinds both to the outer catch", [](Script& s) {
             Lean(s, "inner", [](Script& f) { f.Push(1, 2, "deep").Op(0x2A); });
             Lean(s, "outer", [](Script& f) { f.Push(7).Call("inner").Op(0x17).Trace("not reached"); });
             s.Push("marker");
             s.Try("e", -1, [](Script& t) { t.Call("outer").Op(0x17); }, [](Script& c) { c.GetVar("e").Trace(); },
                   nullptr);
             s.Trace();
         }, "deep|marker"},
        {"a return inside the callee's try runs its finally; the caller's try stays open", [](Script& s) {
             Lean(s, "g", [](Script& f) {
                 f.Try("e", -1, [](Script& t) { t.Push("r").Op(0x3E); }, nullptr, TraceText("g finally"));
             });
             s.Try("e", -1, [](Script& t) { t.Call("g").Trace().Push("later").Op(0x2A); },
                   [](Script& c) { c.Push("caught ").GetVar("e").Op(0x47).Trace(); }, TraceText("finally"));
         }, "g finally|r|caught later|finally"},
        {"the caller's with block holds after the call and the callee does not see it", [](Script& s) {
             s.SetVar("v", "global");
             s.Push("o", "v", "in o", 1).Op(0x43).Op(0x1D);
             Lean(s, "h", [](Script& f) { f.GetVar("v").Op(0x3E); });
             s.GetVar("o").With([](Script& w) { w.Call("h").Trace().GetVar("v").Trace(); });
             s.GetVar("v").Trace();
         }, "global|in o|global"},
        {"a with block left open by the callee ends with it", [](Script& s) {
             s.SetVar("v", "global");
             s.Push("o", "v", "in o", 1).Op(0x43).Op(0x1D);
             Lean(s, "w", [](Script& f) {
                 f.GetVar("o").With([](Script& w) { w.GetVar("v").Op(0x3E); });
             });
             s.Call("w").Trace().GetVar("v").Trace();
         }, "in o|global"},
        {"a tellTarget the callee leaves open ends with the call", [](Script& s) {
             Lean(s, "t", [](Script& f) { f.Push("nowhere").Op(0x20).Push("set in t", true).Op(0x1D); });
             s.Call("t").Op(0x17);
             s.Push("", 11).Op(0x22).Trace();
         }, "/", "invalid target 'nowhere'"},
        {"a jump out of the callee ends the call, not the caller", [](Script& s) {
             Lean(s, "j", [](Script& f) { f.Push(1, 2, 3).Raw(0x99, {0x30, 0x75}); });
             s.Push("marker").Call("j").Trace().Trace();
         }, "undefined|marker"},
        {"an If to the end of the callee's body ends the call quietly", [](Script& s) {
             Lean(s, "e", [](Script& f) {
                 auto end = f.NewLabel();
                 f.Push(true).If(end).Trace("skipped").Bind(end);
             });
             s.Push("marker").Call("e").Op(0x17).Trace();
         }, "marker"},
        {"an If a little past the callee's body, into the caller's code, is refused and ends the call", [](Script& s) {
             Lean(s, "p", [](Script& f) { f.Push(true).Raw(0x9D, {20, 0}).Trace("not reached"); });
             s.Push("marker").Call("p").Op(0x17).Trace();
         }, "marker", "this section only runs to"},
        {"calls nested in arguments keep each caller's place", [](Script& s) {
             Lean(s, "twice", [](Script& f) { f.Push(Reg{1}, Reg{1}).Op(0x47).Op(0x3E); });
             s.Push("a").Call("twice", 1).Push(1, "twice").Op(0x3D).Push(1, "twice").Op(0x3D).Op(0x47).Trace();
         }, "a8"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

// A function of one DoAction called back from a function of another while
// the first one's run waits in its call: the callback may run in the
// waiting executor, which goes on where it stopped.
TEST_F(CallInCallerRunTest, ACallBackIntoAWaitingBufferReturnsToItsPlace)
{
    Script first, second, third;
    Lean(first, "h", [](Script& f) { f.Trace("h").Push("from h").Op(0x3E); });
    Lean(first, "f", [](Script& f) {
        f.Trace("f before");
        f.Try("e", -1, [](Script& t) { t.Call("g").Trace().Push("thrown in f").Op(0x2A); },
              [](Script& c) { c.GetVar("e").Trace(); }, nullptr);
        f.Trace("f after");
    });
    Lean(second, "g", [](Script& g) { g.Call("h").Trace().Push("from g").Op(0x3E); });
    third.Call("f").Op(0x17).Trace("done");
    Root = StartTags({first.Finish(), second.Finish(), third.Finish()});
    EXPECT_EQ(Traces(), "f before|h|from h|from g|thrown in f|f after|done") << Log->All();
}

TEST_F(CallInCallerRunTest, TheTimeLimitEndsRecursionOfFunctionsWithRegisters)
{
    ScriptTimeLimitMs = 50;
    Script s;
    Lean(s, "f", [](Script& b) {
        auto again = b.NewLabel();
        b.Bind(again).Call("f").Op(0x17).Call("f").Op(0x17).Jump(again);
    });
    s.Call("f").Op(0x17).Trace("never");
    EXPECT_EQ(Run(s), "");
    EXPECT_TRUE(Logged("scripts ran longer than 50 ms")) << Log->All();
}

}  // namespace
