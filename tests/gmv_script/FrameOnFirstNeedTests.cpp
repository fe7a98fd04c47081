// A DefineFunction2 call makes its local frame when it first needs one; a
// call without closure frame keeps no entry in the environment's frame list
// until then. Calls that do and do not make a frame, nested in each other,
// must each see their own locals, closures and arguments, and leave their
// caller's state as it was.
#include "ScriptFixture.h"

using namespace script;

namespace {

// DefineFunction2 flags of a function that sees no this, arguments or super:
// a call that makes no frame until its body needs one.
const uint16_t NoFrameYet = 0x02 | 0x08 | 0x20;

class FrameOnFirstNeedTest : public ScriptTest
{
};

TEST_F(FrameOnFirstNeedTest, CallsThatDoAndDoNotMakeAFrameSeeTheirOwnLocals)
{
    const ScriptCase cases[] = {
        {"a named catch makes the call's frame, which outlives the catch block",
         [](Script& s) {
             // function2 f() { try { throw "boom"; } catch (e) { trace(e); } var v = "kept"; trace(v); }
             s.Function2("f", 1, NoFrameYet, {}, [](Script& f) {
                 f.Try("e", -1, [](Script& t) { t.Push("boom").Op(0x2A); }, [](Script& c) { c.GetVar("e").Trace(); },
                       nullptr);
                 f.Push("v", "kept").Op(0x3C).GetVar("v").Trace();
             });
             s.Call("f").Op(0x17).GetVar("v").Trace();
         },
         "boom|kept|undefined"},
        {"a function of the first kind called from a call without a frame sees its own locals",
         [](Script& s) {
             // function g(a) { var w = a; trace(a); trace(w); }
             // function2 f() { g("p"); trace(w); var y = "y"; trace(y); }  f(); trace(y);
             s.Function("g", {"a"}, [](Script& g) {
                 g.Push("w").GetVar("a").Op(0x3C).GetVar("a").Trace().GetVar("w").Trace();
             });
             s.Function2("f", 1, NoFrameYet, {}, [](Script& f) {
                 f.Call("g", "p").Op(0x17).GetVar("w").Trace().Push("y", "y").Op(0x3C).GetVar("y").Trace();
             });
             s.Call("f").Op(0x17).GetVar("y").Trace();
         },
         "p|p|undefined|y|undefined"},
        {"a closure called from a call without a frame reads its closure frame; the caller then makes its own",
         [](Script& s) {
             // function o() { var k = 5; keep = function2 () { return k; }; }
             // function2 f() { trace(keep()); var z = "z"; trace(z); }  o(); f(); trace(z); trace(k);
             s.Function("o", {}, [](Script& o) {
                 o.Push("k", 5).Op(0x3C);
                 o.Push("keep").Function2("", 1, NoFrameYet, {}, [](Script& c) { c.GetVar("k").Op(0x3E); });
                 o.Op(0x1D);
             });
             s.Function2("f", 1, NoFrameYet, {}, [](Script& f) {
                 f.Call("keep").Trace().Push("z", "z").Op(0x3C).GetVar("z").Trace();
             });
             s.Call("o").Op(0x17).Call("f").Op(0x17).GetVar("z").Trace().GetVar("k").Trace();
         },
         "5|z|undefined|undefined"},
        {"only the level of a recursion that needs a frame makes one",
         [](Script& s) {
             // function2 f(d) { if (d < 2) f(d + 1); if (d == 1) { var m = d; trace(m); } trace(m); }
             // f(0); trace(m);
             s.Function2("f", 2, NoFrameYet, {{1, "d"}}, [](Script& f) {
                 auto deep = f.NewLabel(), skip = f.NewLabel();
                 f.Push(Reg{1}, 2).Op(0x48).Op(0x12).If(deep);
                 f.Push(Reg{1}, 1).Op(0x47).Push(1, "f").Op(0x3D).Op(0x17);
                 f.Bind(deep);
                 f.Push(Reg{1}, 1).Op(0x49).Op(0x12).If(skip);
                 f.Push("m", Reg{1}).Op(0x3C).GetVar("m").Trace();
                 f.Bind(skip);
                 f.GetVar("m").Trace();
             });
             s.Call("f", 0).Op(0x17).GetVar("m").Trace();
         },
         "undefined|1|1|undefined|undefined"},
        {"arguments of a call made from a call without a frame name that call as caller",
         [](Script& s) {
             // function2 a() { trace(arguments.caller == f); }  (arguments kept)
             // function2 f() { a(); var x = 3; trace(x); }  f(); trace(x);
             s.Function2("a", 1, 0x02 | 0x20, {}, [](Script& a) {
                 a.GetVar("arguments").GetMember("caller").GetVar("f").Op(0x49).Trace();
             });
             s.Function2("f", 1, NoFrameYet, {}, [](Script& f) {
                 f.Call("a").Op(0x17).Push("x", 3).Op(0x3C).GetVar("x").Trace();
             });
             s.Call("f").Op(0x17).GetVar("x").Trace();
         },
         "true|3|undefined"},
    };
    for (const ScriptCase& c : cases)
    {
        ClearLog();
        Script s;
        c.Build(s);
        EXPECT_EQ(Run(s), c.Expected) << c.Name << "\n" << Log->All();
    }
}

}  // namespace
