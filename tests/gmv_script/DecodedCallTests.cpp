// A lean function called from a decoded body runs inside the caller's
// decoded loop once an ordinary run has decoded its body (and the caller's
// variable look-up remembers it): the call is opened and closed there,
// without a run of its own; so the rows call each function more than once.
// Each row runs twice: with decoded bodies,
// and with every function's body holding a with block it never enters
// (such a body keeps to the record loop, and its calls take the ordinary
// way); both must trace and log the same. The rows pin what a call inside
// the loop keeps: results, the call stack (arguments.caller), exceptions,
// the call-depth limit, the time limit, the target, a jump out, a callee
// that pulls away what held it, and callees the loop must leave to the
// ordinary way (another clip's, one defined in a with block, one whose
// register window is too small, one of another action buffer).
#include "ScriptFixture.h"

using namespace script;

namespace {

// DefineFunction2 flags of a function that sees no this, arguments or super.
const uint16_t LeanCallFlags = 0x02 | 0x08 | 0x20;

// function name(params) { body } of `registers` registers; not decoded, a
// never entered with block appended.
void LeanFunction(Script& s, bool decoded, const std::string& name, const std::vector<ActionAssembler::Param>& params,
                  const Script::Body& body, uint8_t registers = 4)
{
    s.Function2(name, registers, LeanCallFlags, params, [&](Script& f) {
        body(f);
        if (decoded)
            return;
        auto skip = f.NewLabel();
        f.Jump(skip).Push(Undef{}).With([](Script&) {}).Bind(skip);
    });
}

// if (!(0 < r1)) { <atZero> } else { <otherwise> }
void UnlessPositive(Script& f, const Script::Body& atZero, const Script::Body& otherwise)
{
    auto more = f.NewLabel();
    f.Push(0, Reg{1}).Op(0x48).If(more);
    atZero(f);
    f.Bind(more);
    otherwise(f);
}

// r1 - 1 pushed
void OneLess(Script& f) { f.Push(Reg{1}, 1).Op(0x0B); }

// deep(n): deepest = n; deep(n + 1)
void DefineDeep(Script& s, bool decoded)
{
    LeanFunction(s, decoded, "deep", {{1, "n"}}, [](Script& f) {
        f.Push("deepest", Reg{1}).Op(0x1D);
        f.Push(Reg{1}, 1).Op(0x47).Push(1, "deep").Op(0x3D).Op(0x17);
    });
}

// fib(n) as the benchmark writes it.
void DefineFib(Script& s, bool decoded)
{
    LeanFunction(s, decoded, "fib", {{1, "n"}}, [](Script& f) {
        auto small = f.NewLabel();
        f.Push(Reg{1}, 2).Op(0x48).If(small);
        OneLess(f);
        f.Push(1, "fib").Op(0x3D);
        f.Push(Reg{1}, 2).Op(0x0B).Push(1, "fib").Op(0x3D).Op(0x47).Op(0x3E);
        f.Bind(small).Push(Reg{1}).Op(0x3E);
    });
}

// thrower(n): throws "deep" at n = 0, else calls thrower(n - 1) (and
// traces "not reached" after it).
void DefineThrower(Script& s, bool decoded)
{
    LeanFunction(s, decoded, "thrower", {{1, "n"}}, [](Script& f) {
        UnlessPositive(
            f, [](Script& z) { z.Push("deep").Op(0x2A); },
            [](Script& m) {
                OneLess(m);
                m.Push(1, "thrower").Op(0x3D).Trace("not reached");
            });
    });
}

// trace(k()) twice: the first call of a function k calls runs the ordinary
// way (it decodes its body), the second inside k's loop.
void TraceKTwice(Script& s) { s.Call("k").Trace().Call("k").Trace(); }

// who(): traces the tag of the function that called it (a plain function:
// arguments.caller is read from the call stack).
void DefineCallerTagTracer(Script& s)
{
    s.Function("who", {}, [](Script& w) { w.GetVar("arguments").GetMember("caller").GetMember("tag").Trace(); });
}

void Tag(Script& s, const char* function) { s.GetVar(function).Push("tag", function).Op(0x4F); }

struct CallCase
{
    const char* Name;
    std::function<void(Script&, bool decoded)> Build;
    const char* Expected;
    const char* Logged = nullptr;
};

class DecodedCallTest : public ScriptTest
{
protected:
    void Check(const CallCase& c)
    {
        for (bool decoded : {true, false})
        {
            ClearLog();
            Script s;
            c.Build(s, decoded);
            const char* way = decoded ? " (decoded)" : " (record loop)";
            EXPECT_EQ(Run(s), c.Expected) << c.Name << way << "\n" << Log->All();
            if (c.Logged) {
                EXPECT_TRUE(Logged(c.Logged)) << c.Name << way << " should log \"" << c.Logged << "\"\n" << Log->All();
            }
        }
    }
    // A movie of two frames whose first runs s.
    void StartTwoFrameMovie(Script& s)
    {
        using namespace qv::swf;
        MovieWriter m(Signature::Fws, 8);
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(2);
        m.Add(kDoAction, tags::DoAction(s.Finish())).ShowFrame().ShowFrame().End();
        Root = StartMovie(m);
    }
};

TEST_F(DecodedCallTest, CallsInsideTheLoopGiveWhatTheirOrdinaryRunsGive)
{
    const CallCase cases[] = {
        {"recursion by name, by value (CallMethod of no name) and between two bodies", [](Script& s, bool d) {
             LeanFunction(s, d, "sum", {{1, "n"}}, [](Script& f) {
                 UnlessPositive(f, [](Script& z) { z.Push(0).Op(0x3E); }, [](Script& m) {
                     m.Push(Reg{1});
                     OneLess(m);
                     m.Push(1, "sum").Op(0x3D).Op(0x47).Op(0x3E);
                 });
             });
             LeanFunction(s, d, "fact", {{1, "n"}}, [](Script& f) {
                 UnlessPositive(f, [](Script& z) { z.Push(1).Op(0x3E); }, [](Script& m) {
                     m.Push(Reg{1});
                     OneLess(m);
                     m.Push(1).GetVar("fact").Push(Undef{}).Op(0x52).Op(0x0C).Op(0x3E);
                 });
             });
             for (const char* name : {"ping", "pong"})
             {
                 const std::string other = name[1] == 'i' ? "pong" : "ping";
                 LeanFunction(s, d, name, {{1, "n"}}, [&](Script& f) {
                     UnlessPositive(f, [&](Script& z) { z.Push(name).Op(0x3E); }, [&](Script& m) {
                         OneLess(m);
                         m.Push(1, other).Op(0x3D).Op(0x3E);
                     });
                 });
             }
             DefineFib(s, d);
             s.Call("sum", 100).Trace().Call("sum", "3").Trace().Call("fact", 10).Trace();
             s.Call("ping", 7).Trace().Call("fib", 15).Trace();
             // A count that is not a plain integer.
             s.Push(5, "1", "sum").Op(0x3D).Trace();
             // sum through a register, the count, function and undefined
             // pushed at once; a count past the entries there are.
             LeanFunction(s, d, "k", {}, [](Script& f) {
                 f.GetVar("sum").Store(2).Op(0x17).Push(10, 1, Reg{2}, Undef{}).Op(0x52).Trace();
                 f.Push(4, 3, "sum").Op(0x3D).Trace();
             });
             s.Push("a", "b");
             TraceKTwice(s);
             s.Trace().Trace();
         }, "5050|33|3628800|pong|610|15|55|10|undefined|55|10|undefined|undefined|undefined"},
        {"fused counts past every entry of the stack", [](Script& s, bool d) {
             // first(a): a
             LeanFunction(s, d, "first", {{1, "a"}}, [](Script& f) { f.Push(Reg{1}).Op(0x3E); });
             LeanFunction(s, d, "k", {}, [](Script& f) {
                 f.Push(100, "first").Op(0x3D).Trace();
                 f.GetVar("first").Store(2).Op(0x17).Push(100, Reg{2}, Undef{}).Op(0x52).Trace();
             });
             s.Push("a", "b");
             TraceKTwice(s);
             s.Trace().Trace().Trace();
         }, "k|undefined|undefined|k|undefined|undefined|undefined|undefined|undefined"},
        {"arguments.caller and the call stack inside and after nested calls", [](Script& s, bool d) {
             DefineCallerTagTracer(s);
             LeanFunction(s, d, "inner", {}, [](Script& f) { f.Call("who").Op(0x17).Push("i").Op(0x3E); });
             LeanFunction(s, d, "outer", {}, [](Script& f) {
                 f.Call("inner").Call("who").Op(0x17).Push("o").Op(0x47).Op(0x3E);
             });
             Tag(s, "inner");
             Tag(s, "outer");
             s.Call("outer").Trace();
         }, "inner|outer|io"},
        {"a throw in a nested callee caught by its caller's try", [](Script& s, bool d) {
             DefineCallerTagTracer(s);
             DefineThrower(s, d);
             // The try keeps this body to the record loop: its calls nest the rest.
             LeanFunction(s, d, "catcher", {}, [](Script& f) {
                 f.Push("kept");
                 f.Try("e", -1, [](Script& t) { t.Call("thrower", 5).Trace().Trace("not reached"); },
                       [](Script& c) { c.GetVar("e").Trace(); }, nullptr);
                 f.Call("who").Op(0x17).Trace();
             });
             Tag(s, "catcher");
             s.Push("below").Call("catcher").Trace().Trace();
         }, "deep|catcher|kept|undefined|below"},
        {"a callee that deletes or overwrites the variable holding it", [](Script& s, bool d) {
             LeanFunction(s, d, "f", {{1, "a"}}, [](Script& f) {
                 auto kept = f.NewLabel();
                 f.Push(Reg{1}).Op(0x12).If(kept).Push("f").Op(0x3B).Op(0x17).Bind(kept);
                 f.Push(Reg{1}, "!").Op(0x47).Op(0x3E);
             });
             LeanFunction(s, d, "o", {{1, "a"}}, [](Script& f) { f.SetVar("o", "gone").Push(Reg{1}, "?").Op(0x47).Op(0x3E); });
             LeanFunction(s, d, "g", {}, [](Script& f) {
                 f.Call("f", false).Call("f", true).Op(0x47).Call("f", true).Op(0x47);
                 f.Call("o", 1).Op(0x47).GetVar("o").Op(0x47).Op(0x3E);
             });
             s.Call("g").Trace().GetVar("f").Op(0x44).Trace();
         }, "false!true!undefined1?gone|undefined", "is not a function"},
        {"a decoded callee and one kept to the record loop calling each other", [](Script& s, bool d) {
             LeanFunction(s, d, "f", {{1, "n"}}, [](Script& f) {
                 UnlessPositive(f, [](Script& z) { z.Push("f").Op(0x3E); }, [](Script& m) {
                     m.Push("f");
                     OneLess(m);
                     m.Push(1, "g").Op(0x3D).Op(0x47).Op(0x3E);
                 });
             });
             LeanFunction(s, false, "g", {{1, "n"}}, [](Script& f) {
                 UnlessPositive(f, [](Script& z) { z.Push("g").Op(0x3E); }, [](Script& m) {
                     m.Push("g");
                     OneLess(m);
                     m.Push(1, "f").Op(0x3D).Op(0x47).Op(0x3E);
                 });
             });
             s.Call("f", 5).Trace();
         }, "fgfgfg"},
        {"a comparator called by Array.sort inside a callee, calling a callee of its own", [](Script& s, bool d) {
             LeanFunction(s, d, "key", {{1, "x"}}, [](Script& f) { f.Push(0, Reg{1}).Op(0x0B).Op(0x3E); });
             LeanFunction(s, d, "cmp", {{1, "a"}, {2, "b"}}, [](Script& f) {
                 f.Push(Reg{1}, 1, "key").Op(0x3D).Push(Reg{2}, 1, "key").Op(0x3D).Op(0x0B).Op(0x3E);
             });
             LeanFunction(s, d, "sorted", {}, [](Script& f) {
                 f.Push(2, 1, 3, 3).Op(0x42).Store(2).Op(0x17);
                 f.GetVar("cmp").Push(1, Reg{2}, "sort").Op(0x52).Op(0x17);
                 f.Push(0, Reg{2}, "join").Op(0x52).Op(0x3E);
             });
             LeanFunction(s, d, "outer", {}, [](Script& f) { f.Call("sorted").Push("!").Op(0x47).Op(0x3E); });
             s.Call("outer").Trace();
         }, "3,2,1!"},
        {"the call-depth limit met inside nested calls", [](Script& s, bool d) {
             DefineDeep(s, d);
             s.Call("deep", 1).Op(0x17).GetVar("deepest").Trace();
         }, "256", "256 levels of recursion is reached"},
        {"a callee that jumps out of the buffer ends alone", [](Script& s, bool d) {
             LeanFunction(s, d, "j", {}, [](Script& f) { f.Trace("in j").Raw(0x99, {0x30, 0x75}).Trace("not reached"); });
             LeanFunction(s, d, "k", {}, [](Script& f) {
                 f.Push("marker").Call("j").Trace().Trace().Push("k").Op(0x3E);
             });
             TraceKTwice(s);
         }, "in j|undefined|marker|k|in j|undefined|marker|k", "out of action buffer bounds"},
        {"a callee whose body jumps into the middle of a record", [](Script& s, bool d) {
             // The jump lands on the pushed string's first byte, 0x26
             // (Trace), which traces the string; its terminator ends j.
             LeanFunction(s, d, "j", {}, [](Script& f) { f.Raw(0x96, {0x00, 0x26, 0x00}).Raw(0x99, {0xF9, 0xFF}); });
             LeanFunction(s, d, "k", {}, [](Script& f) {
                 f.Push("below").Call("j").Trace().Trace().Push("k").Op(0x3E);
             });
             TraceKTwice(s);
         }, "&|undefined|below|k|&|undefined|below|k"},
        {"a callee that sets another target and returns", [](Script& s, bool d) {
             CallOn(s, "_root", "createEmptyMovieClip", "c", 1).Op(0x17);
             s.GetVar("c").Push("who", "c").Op(0x4F);
             s.SetVar("who", "root");
             LeanFunction(s, d, "t", {}, [](Script& f) { f.Push("/c").Op(0x20).GetVar("who").Op(0x3E); });
             LeanFunction(s, d, "k", {}, [](Script& f) { f.Call("t").GetVar("who").Op(0x47).Op(0x3E); });
             TraceKTwice(s);
         }, "croot|croot"},
        {"a function of another clip runs on that clip", [](Script& s, bool d) {
             CallOn(s, "_root", "createEmptyMovieClip", "c", 1).Op(0x17);
             s.GetVar("c").Op(0x20).SetVar("who", "c");
             LeanFunction(s, d, "g", {}, [](Script& f) { f.GetVar("who").Op(0x3E); });
             s.Push("").Op(0x20).SetVar("who", "root");
             s.Push("h").GetVar("c").GetMember("g").Op(0x1D);
             LeanFunction(s, d, "k", {}, [](Script& f) { f.Call("h").Op(0x3E); });
             TraceKTwice(s);
         }, "c|c"},
        {"a function defined in a with block keeps its scope", [](Script& s, bool d) {
             // g's record runs first by a jump into the block (no with
             // scope), then inside it: its body, decoded by the first g's
             // calls, is the second g's too.
             s.Push("o", "x", "with", 1).Op(0x43).Op(0x1D).SetVar("x", "clip");
             LeanFunction(s, d, "k", {}, [](Script& f) { f.Call("g").Op(0x3E); });
             auto inside = s.NewLabel(), top = s.NewLabel(), done = s.NewLabel();
             s.Jump(inside).Bind(top);
             s.GetVar("o").With([&](Script& w) {
                 w.Bind(inside);
                 LeanFunction(w, d, "g", {}, [](Script& f) { f.GetVar("x").Op(0x3E); });
             });
             TraceKTwice(s);
             s.GetVar("again").If(done).SetVar("again", true).Jump(top).Bind(done);
         }, "clip|clip|with|with"},
        {"a callee whose body names a register its window does not have", [](Script& s, bool d) {
             LeanFunction(s, d, "w", {{1, "a"}}, [](Script& f) { f.Push(Reg{1}, Reg{5}).Op(0x47).Op(0x3E); }, 2);
             LeanFunction(s, d, "k", {}, [](Script& f) {
                 f.Push("held").Store(3).Op(0x17).Call("w", 1).Push(Reg{3}).Op(0x47).Op(0x3E);
             }, 8);
             TraceKTwice(s);
         }, "NaNheld|NaNheld", "Invalid local register 5"},
    };
    for (const CallCase& c : cases)
        Check(c);
}

// Each row's first action block ends with `first`; the second block then
// runs deep(1) and traces the deepest level reached: the call depth counted
// back to zero after the first block ended as it did.
TEST_F(DecodedCallTest, ACallDepthCountedBackAfterAThrowOrTheTimeLimitEndedNestedCalls)
{
    ScriptTimeLimitMs = 50;
    struct Row
    {
        const char* Name;
        std::function<void(Script&, bool)> First;
        const char* Expected;
        const char* Logged;
    };
    const Row rows[] = {
        {"an uncaught throw", [](Script& s, bool d) {
             DefineThrower(s, d);
             s.Trace("before").Call("thrower", 6).Trace("not reached");
         }, "before|256", nullptr},
        {"the time limit in a deep recursion", [](Script& s, bool d) {
             DefineFib(s, d);
             s.Call("fib", 30).Trace("not reached");
         }, "256", "scripts ran longer than 50 ms"},
    };
    for (const Row& r : rows)
        for (bool decoded : {true, false})
        {
            ClearLog();
            Script first, second;
            r.First(first, decoded);
            DefineDeep(second, decoded);
            second.Call("deep", 1).Op(0x17).GetVar("deepest").Trace();
            // The second script runs in the next frame: the time limit drops
            // what is left of the frame it ends.
            qv::swf::MovieWriter m(qv::swf::Signature::Fws, 8);
            m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(2);
            m.Add(qv::swf::kDoAction, qv::swf::tags::DoAction(first.Finish())).ShowFrame();
            m.Add(qv::swf::kDoAction, qv::swf::tags::DoAction(second.Finish())).ShowFrame().End();
            Root = StartMovie(m);
            AdvanceBy(1, 100);
            const char* way = decoded ? " (decoded)" : " (record loop)";
            EXPECT_EQ(Traces(), r.Expected) << r.Name << way << "\n" << Log->All();
            if (r.Logged) {
                EXPECT_TRUE(Logged(r.Logged)) << r.Name << way << "\n" << Log->All();
            }
        }
}

TEST_F(DecodedCallTest, AnArithmeticUnderOtherPushedOperandsDoesWhatItsRecordsDo)
{
    // f(a) = "<" + a * 3 (the push's first operand stays under the product);
    // k traces f of a number, a numeric string, undefined and a string.
    const CallCase cases[] = {
        {"a register times a written number under another operand", [](Script& s, bool d) {
             LeanFunction(s, d, "f", {{1, "a"}}, [](Script& f) { f.Push("<", Reg{1}, 3).Op(0x0C).Op(0x47).Op(0x3E); });
             LeanFunction(s, d, "k", {}, [](Script& f) {
                 for (auto add : {std::function<void(Script&)>([](Script& g) { g.Push(2); }),
                                  std::function<void(Script&)>([](Script& g) { g.Push("4"); }),
                                  std::function<void(Script&)>([](Script& g) { g.Push(Undef{}); }),
                                  std::function<void(Script&)>([](Script& g) { g.Push("x"); })})
                 {
                     add(f);
                     f.Push(1, "f").Op(0x3D).Trace();
                 }
             });
             s.Call("k").Op(0x17).Call("k").Op(0x17);
         }, "<6|<12|<NaN|<NaN|<6|<12|<NaN|<NaN"},
    };
    for (const CallCase& c : cases)
        Check(c);
}

TEST_F(DecodedCallTest, ACallerLeftWithAnInvalidTargetHasItBackAfterItsCall)
{
    // k's tellTarget finds nothing: its clip stays the target, marked
    // invalid, so that its NextFrame does nothing. Its call of t, which goes
    // back to its original target (valid), gives that mark back.
    for (bool decoded : {true, false})
    {
        ClearLog();
        Script s;
        LeanFunction(s, decoded, "t", {}, [](Script& f) { f.Push("").Op(0x20); });
        LeanFunction(s, decoded, "k", {}, [](Script& f) { f.Push("nowhere").Op(0x20).Call("t").Op(0x17).Op(0x04); });
        s.Call("k").Op(0x17).Call("k").Op(0x17).Push("", 4).Op(0x22).Trace();
        StartTwoFrameMovie(s);
        EXPECT_EQ(Traces(), "1") << (decoded ? "decoded" : "record loop") << "\n" << Log->All();
        EXPECT_TRUE(Logged("invalid target 'nowhere'")) << Log->All();
    }
}

TEST_F(DecodedCallTest, AJumpOutOfTheBufferEndsTheCallOnItsTargetMadeValid)
{
    // k's tellTarget finds nothing; j, called then, jumps out of the buffer:
    // its call ends with the clip as a valid target, so k's NextFrame runs.
    for (bool decoded : {true, false})
    {
        ClearLog();
        Script s;
        LeanFunction(s, decoded, "j", {}, [](Script& f) { f.Raw(0x99, {0x00, 0x7F}); });
        LeanFunction(s, decoded, "k", {}, [](Script& f) { f.Push("nowhere").Op(0x20).Call("j").Op(0x17).Op(0x04); });
        s.Call("k").Op(0x17).Push("", 4).Op(0x22).Trace();
        StartTwoFrameMovie(s);
        EXPECT_EQ(Traces(), "2") << (decoded ? "decoded" : "record loop") << "\n" << Log->All();
        EXPECT_TRUE(Logged("is out of action buffer bounds")) << Log->All();
    }
}

TEST_F(DecodedCallTest, AJumpOutOfTheBufferInACalleeLeavesItsCallersInvalidTargetInvalid)
{
    // k runs inside a tellTarget that found nothing; j, called from k, jumps
    // out of the buffer. k's own run still ends on its invalid target, so
    // the tellTarget block's NextFrame after k does nothing.
    for (bool decoded : {true, false})
    {
        ClearLog();
        Script s;
        LeanFunction(s, decoded, "j", {}, [](Script& f) { f.Raw(0x99, {0x00, 0x7F}); });
        LeanFunction(s, decoded, "k", {}, [](Script& f) { f.Call("j").Op(0x17); });
        // Called once first: j's body is decoded by its first run, so k's
        // next call of j runs inside k's loop.
        s.Call("j").Op(0x17).Call("k").Op(0x17);
        s.Push("nowhere").Op(0x20).Call("k").Op(0x17).Op(0x04).Push("").Op(0x20);
        s.Push("", 4).Op(0x22).Trace();
        StartTwoFrameMovie(s);
        EXPECT_EQ(Traces(), "1") << (decoded ? "decoded" : "record loop") << "\n" << Log->All();
        EXPECT_TRUE(Logged("is out of action buffer bounds")) << Log->All();
    }
}

TEST_F(DecodedCallTest, ACalleeOfAnotherActionBufferRunsItsOwnBody)
{
    // g's body in the first block stands where f's does in the second: the
    // second block's bodies are not g's.
    for (bool decoded : {true, false})
    {
        ClearLog();
        Script first, second;
        LeanFunction(first, decoded, "g", {}, [](Script& f) { f.Push("g").Op(0x3E); });
        LeanFunction(second, decoded, "f", {}, [](Script& f) { f.Push("f").Op(0x3E); });
        LeanFunction(second, decoded, "k", {}, [](Script& f) { f.Call("g").Op(0x3E); });
        second.Call("f").Trace();
        TraceKTwice(second);
        Root = StartTags({first.Finish(), second.Finish()});
        EXPECT_EQ(Traces(), "f|g|g") << (decoded ? "decoded" : "record loop") << "\n" << Log->All();
    }
}

}  // namespace

namespace {

// g(): "one" and h(): "two"; k(...) calls g at one site of a written name
// after its own `before` steps (whose register 1 is k's first argument).
void DefineOneTwoAndK(Script& s, bool decoded, const Script::Body& before = [](Script&) {})
{
    LeanFunction(s, decoded, "g", {}, [](Script& f) { f.Push("one").Op(0x3E); });
    LeanFunction(s, decoded, "h", {}, [](Script& f) { f.Push("two").Op(0x3E); });
    LeanFunction(s, decoded, "k", {{1, "a"}}, [&](Script& f) {
        before(f);
        f.Call("g").Op(0x3E);
    });
}

// if (a) <step>: k's steps that run only when it is given true.
Script::Body WhenGivenTrue(const Script::Body& step)
{
    return [step](Script& f) {
        auto skip = f.NewLabel();
        f.Push(Reg{1}).Op(0x12).If(skip);
        step(f);
        f.Bind(skip);
    };
}

}  // namespace

// A call site of a written name in a decoded body remembers the clip's
// variable it found: each row calls the same site before and after the
// name's binding changes, at versions 6 (names match in any letter case)
// and 8, and the site must see each change the record loop sees.
TEST_F(DecodedCallTest, ACallSiteSeesEachChangeOfTheNamesBinding)
{
    struct Row
    {
        const char* Name;
        std::function<void(Script&, bool decoded)> Build;
        const char* Expected;
        const char* ExpectedAt6 = nullptr;  // null: Expected
    };
    const Row rows[] = {
        {"the function deleted, then made again in a grown table", [](Script& s, bool d) {
             DefineOneTwoAndK(s, d);
             s.Call("k").Trace().Call("k").Trace();
             s.Push("g").Op(0x3B).Op(0x17).Call("k").Trace();
             for (int i = 0; i < 40; ++i)
                 s.SetVar("v" + std::to_string(i), i);
             s.Push("g").GetVar("h").Op(0x1D).Call("k").Trace().Call("k").Trace();
         }, "one|one|undefined|two|two"},
        {"one body's functions on two clips", [](Script& s, bool d) {
             // k's record runs on the root, then on c (global register 1
             // counts the passes); the root's g is c's one(), c's g is its two().
             CallOn(s, "_root", "createEmptyMovieClip", "c", 1).Op(0x17);
             s.Push("/c").Op(0x20);
             LeanFunction(s, d, "one", {}, [](Script& f) { f.Push("one").Op(0x3E); });
             LeanFunction(s, d, "two", {}, [](Script& f) { f.Push("two").Op(0x3E); });
             s.Push("g").GetVar("two").Op(0x1D);
             s.Push("").Op(0x20);
             s.Push("g").GetVar("c").GetMember("one").Op(0x1D);
             auto top = s.NewLabel(), done = s.NewLabel();
             s.Bind(top);
             LeanFunction(s, d, "k", {}, [](Script& f) { f.Call("g").Op(0x3E); });
             s.Push(Reg{1}).If(done).Push(true).Store(1).Op(0x17).Push("/c").Op(0x20).Jump(top).Bind(done);
             s.Push("").Op(0x20);
             s.Call("k").Trace().Call("k").Trace();
             CallOn(s, "c", "k").Trace();
             CallOn(s, "c", "k").Trace();
             s.Call("k").Trace();
         }, "one|one|two|two|one"},
        {"the function replaced by another, a redefinition, a number and a getter", [](Script& s, bool d) {
             DefineOneTwoAndK(s, d);
             s.Call("k").Trace().Call("k").Trace();
             s.Push("g").GetVar("h").Op(0x1D).Call("k").Trace();
             LeanFunction(s, d, "g", {}, [](Script& f) { f.Push("three").Op(0x3E); });
             s.Call("k").Trace();
             s.SetVar("g", 5).Call("k").Trace();
             LeanFunction(s, d, "getter", {}, [](Script& f) { f.GetVar("h").Op(0x3E); });
             s.Push(nullptr).GetVar("getter").Push("g", 3).GetVar("_root").Push("addProperty").Op(0x52).Op(0x17);
             s.Call("k").Trace();
         }, "one|one|two|three|undefined|two"},
        {"shadowed by a local", [](Script& s, bool d) {
             DefineOneTwoAndK(s, d, WhenGivenTrue([](Script& f) { f.Push("g").GetVar("h").Op(0x3C); }));
             s.Call("k", false).Trace().Call("k", false).Trace().Call("k", true).Trace().Call("k", false).Trace();
         }, "one|one|two|one"},
        {"shadowed by a local of another letter case", [](Script& s, bool d) {
             DefineOneTwoAndK(s, d, WhenGivenTrue([](Script& f) { f.Push("G").GetVar("h").Op(0x3C); }));
             s.Call("k", false).Trace().Call("k", false).Trace().Call("k", true).Trace().Call("k", false).Trace();
         }, "one|one|one|one", "one|one|two|one"},
        {"shadowed by a local of the closure's frame", [](Script& s, bool d) {
             DefineOneTwoAndK(s, d);
             // outer(a): if (a) var g = h; function inner() { return g() }; return inner()
             LeanFunction(s, d, "outer", {{1, "a"}}, [d](Script& f) {
                 WhenGivenTrue([](Script& t) { t.Push("g").GetVar("h").Op(0x3C); })(f);
                 LeanFunction(f, d, "inner", {}, [](Script& i) { i.Call("g").Op(0x3E); });
                 f.Call("inner").Op(0x3E);
             });
             s.Call("outer", false).Trace().Call("outer", false).Trace().Call("outer", true).Trace();
             s.Call("outer", false).Trace();
         }, "one|one|two|one"},
        {"shadowed by a with block", [](Script& s, bool d) {
             // k's record runs first by a jump into the block (no with
             // scope), then inside it, where o.g is h.
             LeanFunction(s, d, "g", {}, [](Script& f) { f.Push("one").Op(0x3E); });
             LeanFunction(s, d, "h", {}, [](Script& f) { f.Push("two").Op(0x3E); });
             s.Push("o", "g").GetVar("h").Push(1).Op(0x43).Op(0x1D);
             auto inside = s.NewLabel(), top = s.NewLabel(), done = s.NewLabel();
             s.Jump(inside).Bind(top);
             s.GetVar("o").With([&](Script& w) {
                 w.Bind(inside);
                 LeanFunction(w, d, "k", {}, [](Script& f) { f.Call("g").Op(0x3E); });
             });
             s.Call("k").Trace().Call("k").Trace();
             s.GetVar("again").If(done).SetVar("again", true).Jump(top).Bind(done);
         }, "one|one|two|two"},
        {"another target", [](Script& s, bool d) {
             DefineOneTwoAndK(s, d, WhenGivenTrue([](Script& f) { f.Push("/c").Op(0x20); }));
             CallOn(s, "_root", "createEmptyMovieClip", "c", 1).Op(0x17);
             s.GetVar("c").Push("g").GetVar("h").Op(0x4F);
             s.Call("k", false).Trace().Call("k", false).Trace().Call("k", true).Trace().Call("k", false).Trace();
         }, "one|one|two|one"},
        {"replaced under another letter case, then deleted", [](Script& s, bool d) {
             DefineOneTwoAndK(s, d);
             s.Call("k").Trace().Call("k").Trace();
             s.Push("G").GetVar("h").Op(0x1D).Call("k").Trace();
             s.Push("g").Op(0x3B).Op(0x17).Call("k").Trace();
         }, "one|one|one|undefined", "one|one|two|undefined"},
    };
    for (const Row& r : rows)
        for (uint8_t version : {6, 8})
            for (bool decoded : {true, false})
            {
                ClearLog();
                Script s;
                r.Build(s, decoded);
                const char* expected = version == 6 && r.ExpectedAt6 ? r.ExpectedAt6 : r.Expected;
                EXPECT_EQ(Run(s, version), expected) << r.Name << " (SWF " << int(version) << ", "
                                                     << (decoded ? "decoded" : "record loop") << ")\n"
                                                     << Log->All();
            }
}
