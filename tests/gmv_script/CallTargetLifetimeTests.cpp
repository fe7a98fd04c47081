// What a running script function may pull away from under itself: the
// variable that held it (a clip variable, a local of an enclosing call, a
// clip variable holding the only reference to its closure), and the clip it
// runs for. Functions with registers only are called where they are stored,
// without a copy, and run on their clip's environment without holding the
// clip when the caller runs there already: the call itself must keep the
// function, its closure frame and the environment alive until it ends.
#include "ScriptFixture.h"

using namespace script;

namespace {

// DefineFunction2 flags of a function that sees no this, arguments or super.
const uint16_t RegistersOnly = 0x02 | 0x08 | 0x20;

// function name(a) { if (a) { <pull> } <after> } with a in register 1: a
// first call with a false argument finds the function as every later
// call does; the second one pulls.
void Puller(Script& s, const std::string& name, const Script::Body& pull, const Script::Body& after)
{
    s.Function2(name, 2, RegistersOnly, {{1, "a"}}, [pull, after](Script& f) {
        auto kept = f.NewLabel();
        f.Push(Reg{1}).Op(0x12).If(kept);
        pull(f);
        f.Bind(kept);
        after(f);
    });
}

// _global.who = function () { trace(typeof arguments.caller); }: the caller
// is read from the call stack. (Global, so that calling it changes nothing
// the clips remember of their variables.)
void DefineWho(Script& s)
{
    s.GetVar("_global").Push("who");
    s.Function("", {}, [](Script& w) { w.GetVar("arguments").GetMember("caller").Op(0x44).Trace(); });
    s.Op(0x4F);
}

// return "<a>!" (the argument, read after the pull)
void ReturnArgument(Script& s) { s.Push(Reg{1}, "!").Op(0x47).Op(0x3E); }

// _global.who(); return "<a>!"
void AskWhoAndReturnArgument(Script& s)
{
    CallOn(s, "_global", "who").Op(0x17);
    ReturnArgument(s);
}

class CallTargetLifetimeTest : public ScriptTest
{
};

TEST_F(CallTargetLifetimeTest, ARunningFunctionOutlivesWhatHeldItAndTheClipItRunsFor)
{
    const ScriptCase cases[] = {
        {"a function that overwrites the clip variable holding it", [](Script& s) {
             DefineWho(s);
             Puller(s, "f", [](Script& p) { p.SetVar("f", 0); }, AskWhoAndReturnArgument);
             s.Call("f", false).Op(0x17);
             s.Call("f", "x").Trace().GetVar("f").Trace();
         }, "function|function|x!|0"},
        {"a function that deletes the clip variable holding it", [](Script& s) {
             DefineWho(s);
             Puller(s, "f", [](Script& p) { p.Push("f").Op(0x3B).Op(0x17); }, AskWhoAndReturnArgument);
             s.Call("f", false).Op(0x17);
             s.Call("f", "y").Trace().GetVar("f").Op(0x44).Trace();
         }, "function|function|y!|undefined"},
        {"a closure that overwrites the local of its enclosing call holding it", [](Script& s) {
             DefineWho(s);
             s.Function("outer", {}, [](Script& o) {
                 o.Push("p", "captured").Op(0x3C).Push("g");
                 Puller(o, "", [](Script& p) { p.SetVar("g", 0); }, [](Script& a) {
                     CallOn(a, "_global", "who").Op(0x17);
                     a.GetVar("p").Push(Reg{1}).Op(0x47).Op(0x3E);
                 });
                 o.Op(0x3C);
                 o.Call("g", false).Op(0x17);
                 o.Call("g", "!").Trace().GetVar("g").Trace();
             });
             s.Call("outer").Op(0x17);
         }, "function|function|captured!|0"},
        {"a closure, the only holder of its frame, that overwrites the clip variable holding it", [](Script& s) {
             DefineWho(s);
             s.Function("mk", {}, [](Script& m) {
                 m.Push("p", "kept").Op(0x3C);
                 Puller(m, "", [](Script& p) { p.SetVar("k", 0); }, [](Script& a) {
                     CallOn(a, "_global", "who").Op(0x17);
                     a.GetVar("p").Push(Reg{1}).Op(0x47).Op(0x3E);
                 });
                 m.Op(0x3E);
             });
             s.Push("k").Call("mk").Op(0x1D);
             s.Call("k", false).Op(0x17);
             s.Call("k", "!").Trace().GetVar("k").Trace();
         }, "function|function|kept!|0"},
        // The functions of clip c below are called through variables of
        // the root: nothing but the call holds c.
        {"a function of another clip that removes that clip", [](Script& s) {
             CallOn(s, "_root", "createEmptyMovieClip", "c", 1).Op(0x17);
             s.GetVar("c").Op(0x20);
             Puller(s, "f", [](Script& p) { p.Push("/c").Op(0x25); }, ReturnArgument);
             s.Push("").Op(0x20);
             s.Push("g").GetVar("c").GetMember("f").Op(0x1D);
             s.Call("g", false).Op(0x17);
             s.Call("g", "z").Trace().GetVar("c").Op(0x44).Trace();
         }, "z!|undefined"},
        {"a function of a clip, called by another of that clip, that removes the clip", [](Script& s) {
             CallOn(s, "_root", "createEmptyMovieClip", "c", 1).Op(0x17);
             s.GetVar("c").Op(0x20);
             Puller(s, "inner", [](Script& p) { p.Push("/c").Op(0x25); }, ReturnArgument);
             s.Function2("outer", 2, RegistersOnly, {{1, "a"}}, [](Script& o) {
                 o.Push(Reg{1}, 1, "inner").Op(0x3D).Push(Reg{1}, 1, "inner").Op(0x3D).Op(0x47).Op(0x3E);
             });
             s.Push("").Op(0x20);
             s.Push("h").GetVar("c").GetMember("outer").Op(0x1D);
             s.Call("h", false).Op(0x17);
             s.Call("h", "w").Trace().GetVar("c").Op(0x44).Trace();
         }, "w!w!|undefined"},
    };
    for (const ScriptCase& c : cases)
        Check(c);
}

}  // namespace
