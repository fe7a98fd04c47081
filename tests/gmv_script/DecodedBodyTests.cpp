// A DefineFunction2 body runs through its decoded entries, whose fused
// handlers do a sequence of records in one step (compare and branch, an
// arithmetic with a pushed operand, a member read, a counter's step, a
// store and pop, a push and return). Each row runs the same body twice:
// decoded, and with a with block it never enters appended (a body holding
// one keeps to the record loop); both must give what the row expects, with
// operands the fused handlers serve and operands they hand back (strings,
// undefined, NaN, getters), jumps into a sequence's middle and bodies whose
// records the decoding refuses.
#include "ScriptFixture.h"

#include <cmath>

using namespace script;

namespace {

// DefineFunction2 flags: no this, arguments or super.
const uint16_t SuppressedThisArgumentsSuper = 0x02 | 0x08 | 0x20;

struct BodyCase
{
    const char* Name;
    // f(a, b): its arguments in registers 1 and 2, register 3 free.
    Script::Body Body;
    // The frame's script after f's definition.
    Script::Body Calls;
    const char* Expected;
    const char* Logged = nullptr;
};

class DecodedBodyTest : public ScriptTest
{
protected:
    static void DefineF(Script& s, bool decoded, const Script::Body& body)
    {
        s.Function2("f", 4, SuppressedThisArgumentsSuper, {{1, "a"}, {2, "b"}}, [&](Script& f) {
            body(f);
            if (decoded)
                return;
            auto skip = f.NewLabel();
            f.Jump(skip).Push(Undef{}).With([](Script&) {}).Bind(skip);
        });
    }
    // Two instances, a and b, of a sprite whose frame script runs `clip`,
    // under a root whose second frame runs `root`; played to that frame.
    void StartTwoClips(Script& clip, Script& root)
    {
        using namespace qv::swf;
        TagList sprite;
        sprite.Add(kDoAction, tags::DoAction(clip.Finish())).ShowFrame().End();
        MovieWriter m(Signature::Fws, 8);
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(2);
        m.Add(kDefineSprite, tags::DefineSprite(1, 1, sprite));
        m.Add(kPlaceObject2, tags::PlaceObject2(1, 1, nullptr, "a"));
        m.Add(kPlaceObject2, tags::PlaceObject2(2, 1, nullptr, "b")).ShowFrame();
        m.Add(kDoAction, tags::DoAction(root.Finish())).ShowFrame().End();
        Root = StartMovie(m);
        ASSERT_TRUE(Root);
        Root->Advance(Root->GetFrameTime(), 0);
    }
    void Check(const BodyCase& c)
    {
        for (bool decoded : {true, false})
        {
            ClearLog();
            Script s;
            DefineF(s, decoded, c.Body);
            c.Calls(s);
            const char* way = decoded ? " (decoded)" : " (record loop)";
            EXPECT_EQ(Run(s), c.Expected) << c.Name << way << "\n" << Log->All();
            if (c.Logged) {
                EXPECT_TRUE(Logged(c.Logged)) << c.Name << way << " should log \"" << c.Logged << "\"\n" << Log->All();
            }
        }
    }
};

// trace(f(a, b)) for each pair.
template <class A, class B>
void TraceF(Script& s, A a, B b)
{
    s.Call("f", a, b).Trace();
}

// Calls f with numbers, numeric and other strings, undefined, NaN, a
// boolean and null, two arguments each.
void MixedCalls(Script& s)
{
    TraceF(s, 1, 2);
    TraceF(s, 2, 1);
    TraceF(s, 1.5, 1.5);
    TraceF(s, "10", "9");
    TraceF(s, "5", 2);
    TraceF(s, Undef{}, 1);
    TraceF(s, std::nan(""), 1);
    TraceF(s, true, 1);
    TraceF(s, nullptr, "x");
    TraceF(s, 3, "4");
    TraceF(s, 2, Undef{});
}

// o = {x: 5}; p = an object whose x comes from its prototype; q = an
// object whose x is a getter (twice: the second finds it in the site);
// each passed to f, then o's x changed, then a string and undefined.
void MemberCalls(Script& s)
{
    s.Push("o", "x", 5, 1).Op(0x43).Op(0x1D);
    s.Push("p").New("Object").Op(0x1D);
    s.GetVar("p").Push("__proto__").GetVar("o").Op(0x4F);
    s.Push("q").New("Object").Op(0x1D);
    s.Function("getter", {}, [](Script& g) { g.Push("got").Op(0x3E); });
    s.Push(nullptr).GetVar("getter").Push("x", 3).GetVar("q").Push("addProperty").Op(0x52).Op(0x17);
    for (const char* name : {"o", "o", "p", "q", "q", "o"})
        s.GetVar(name).Push(1, "f").Op(0x3D).Trace();
    s.GetVar("o").Push("x", "six").Op(0x4F);
    s.GetVar("o").Push(1, "f").Op(0x3D).Trace();
    s.Push("abc").Push(1, "f").Op(0x3D).Trace();
    s.Push(Undef{}).Push(1, "f").Op(0x3D).Trace();
}

TEST_F(DecodedBodyTest, FusedSequencesDoWhatTheirRecordsDo)
{
    const BodyCase cases[] = {
        {"compare and branch: a < b", [](Script& f) {
             auto lt = f.NewLabel();
             f.Push(Reg{1}, Reg{2}).Op(0x48).If(lt).Push("no").Op(0x3E).Bind(lt).Push("lt").Op(0x3E);
         }, MixedCalls, "lt|no|no|lt|no|no|no|no|no|lt|no"},
        {"compare, not and branch: !(a > b)", [](Script& f) {
             auto ng = f.NewLabel();
             f.Push(Reg{1}, Reg{2}).Op(0x67).Op(0x12).If(ng).Push("gt").Op(0x3E).Bind(ng).Push("not gt").Op(0x3E);
         }, MixedCalls, "not gt|gt|not gt|not gt|gt|not gt|not gt|not gt|not gt|not gt|not gt"},
        {"compare a local on the top with a pushed operand: !(local < b)", [](Script& f) {
             auto ge = f.NewLabel();
             f.Push("local", Reg{1}).Op(0x3C).Push("<", "local").Op(0x1C).Push(Reg{2}).Op(0x48).Op(0x12).If(ge);
             f.Push("lt").Op(0x47).Op(0x3E).Bind(ge).Push("ge").Op(0x47).Op(0x3E);
         }, MixedCalls, "<lt|<ge|<ge|<lt|<ge|<ge|<ge|<ge|<ge|<lt|<ge"},
        {"compare with a constant: a < 2 (SWF 4 Less)", [](Script& f) {
             auto lt = f.NewLabel();
             f.Push(Reg{1}, 2).Op(0x0F).If(lt).Push("no").Op(0x3E).Bind(lt).Push("lt").Op(0x3E);
         }, MixedCalls, "lt|no|lt|no|no|no|no|lt|no|no|no"},
        {"two pushed operands: a - b", [](Script& f) { f.Push(Reg{1}, Reg{2}).Op(0x0B).Op(0x3E); },
         MixedCalls, "-1|1|0|1|3|NaN|NaN|0|NaN|-1|NaN"},
        {"a register and a constant: a + 1.5", [](Script& f) { f.Push(Reg{1}, 1.5).Op(0x47).Op(0x3E); },
         MixedCalls, "2.5|3.5|3|101.5|51.5|NaN|NaN|2.5|NaN|4.5|3.5"},
        {"one pushed operand on the top: a * b, a / b", [](Script& f) {
             f.Push(Reg{1}).Push(Reg{2}).Op(0x0C).Push(Reg{1}).Push(Reg{2}).Op(0x0D).Op(0x47).Op(0x3E);
         }, MixedCalls, "2.5|4|3.25|91.111111111111|12.5|NaN|NaN|2|NaN|12.75|NaN"},
        {"a counter's step: a++, then b--", [](Script& f) {
             f.Push(Reg{1}).Op(0x50).Store(1).Op(0x17);
             f.Push(Reg{2}).Op(0x51).Store(3).Op(0x17);
             f.Push(Reg{1}, " ", Reg{3}).Op(0x47).Op(0x47).Op(0x3E);
         }, MixedCalls, "2 1|3 0|2.5 0.5|101 8|51 1|NaN 0|NaN 0|2 0|NaN NaN|4 3|3 NaN"},
        {"a store and pop, and a push and return of what was stored", [](Script& f) {
             f.Push(Reg{2}).Store(3).Op(0x17).Push(Reg{1}).Store(2).Op(0x17);
             f.Push(Reg{3}, Reg{2}).Op(0x21).Op(0x3E);
         }, MixedCalls, "21|12|1.51.5|910|25|1undefined|1NaN|1true|xnull|43|undefined2"},
        {"a register a stack entry borrows from, written by a fused step and a fused store", [](Script& f) {
             // Each string is held by its register alone when the entry borrows it.
             f.Push("ab", Reg{1}).Op(0x21).Store(1).Op(0x17).Push(Reg{1});
             f.Push(Reg{2}).Op(0x50).Store(1).Op(0x17).Push(Reg{1}).Op(0x47);
             f.Push("cd", Reg{1}).Op(0x21).Store(3).Op(0x17).Push(Reg{3});
             f.Push(Reg{2}).Store(3).Op(0x17).Op(0x47).Op(0x3E);
         }, [](Script& s) { TraceF(s, 1, 2); TraceF(s, "x", 5); }, "ab13cd3|abx6cd6"},
        {"a member read: a.x", [](Script& f) { f.Push(Reg{1}, "x").Op(0x4E).Op(0x3E); }, MemberCalls,
         "5|5|5|got|got|5|six|undefined|undefined"},
        {"a member read under another operand: '#' + a.x", [](Script& f) {
             f.Push("#", Reg{1}, "x").Op(0x4E).Op(0x47).Op(0x3E);
         }, MemberCalls, "#5|#5|#5|#got|#got|#5|#six|#undefined|#undefined"},
        {"a variable read, an add and a return: a + v", [](Script& f) {
             f.Push(Reg{1}, "v").Op(0x1C).Op(0x47).Op(0x3E);
         }, [](Script& s) {
             s.SetVar("v", 10);
             TraceF(s, 1, 0);
             TraceF(s, "s", 0);
             s.SetVar("v", "w");
             TraceF(s, 1, 0);
             s.Push("v").Op(0x3B).Op(0x17);
             TraceF(s, 1, 0);
             s.Function("v", {}, [](Script&) {});
             TraceF(s, "f", 0);
         }, "11|s10|1w|NaN|f[type Function]"},
        {"a local read: a - local", [](Script& f) {
             f.Push("local", Reg{2}).Op(0x3C).Push(Reg{1}, "local").Op(0x1C).Op(0x0B).Op(0x3E);
         }, MixedCalls, "-1|1|0|1|3|NaN|NaN|0|NaN|-1|NaN"},
        {"names read as numbers, not as locals: a & Infinity & nan (a local in SWF 8)", [](Script& f) {
             f.Push("Infinity", "local").Op(0x3C).Push("nan", "local").Op(0x3C);
             f.Push(Reg{1}, "Infinity").Op(0x1C).Op(0x21).Push("nan").Op(0x1C).Op(0x21).Op(0x3E);
         }, [](Script& s) {
             s.SetVar("Infinity", "var").SetVar("nan", "var");
             TraceF(s, 1, 0);
         }, "1Infinitylocal"},
        {"a counted loop over a member, as a compiler writes it", [](Script& f) {
             // for (r3 = 0; r3 < b; r3++) a.x = a.x + 1; return a.x;
             auto top = f.NewLabel(), done = f.NewLabel();
             f.Push(0).Store(3).Op(0x17).Bind(top);
             f.Push(Reg{3}, Reg{2}).Op(0x48).Op(0x12).If(done);
             f.Push(Reg{1}, "x", Reg{1}, "x").Op(0x4E).Push(1).Op(0x47).Op(0x4F);
             f.Push(Reg{3}).Op(0x50).Store(3).Op(0x17).Jump(top).Bind(done);
             f.Push(Reg{1}, "x").Op(0x4E).Op(0x3E);
         }, [](Script& s) {
             s.Push("o", "x", 5, 1).Op(0x43).Op(0x1D);
             s.Push(10).GetVar("o").Push(2, "f").Op(0x3D).Trace();
             s.Push("x", "s", 1).Op(0x43).Store(0).Op(0x17);
             s.Push(3).Push(Reg{0}).Push(2, "f").Op(0x3D).Trace();
             s.Push(std::nan("")).GetVar("o").Push(2, "f").Op(0x3D).Trace();
         }, "15|s111|15"},
    };
    for (const BodyCase& c : cases)
        Check(c);
}

TEST_F(DecodedBodyTest, JumpsAndMalformedRecordsBehaveAsInTheRecordLoop)
{
    const BodyCase cases[] = {
        {"a jump into the middle of a compare, not and branch", [](Script& f) {
             // The second pass enters at the Less2 with b and a on the stack.
             auto mid = f.NewLabel(), ge = f.NewLabel(), next = f.NewLabel(), again = f.NewLabel();
             f.Push(true).Store(3).Op(0x17).Push(Reg{1}, Reg{2}).Bind(mid).Op(0x48).Op(0x12).If(ge);
             f.Trace("lt").Jump(next).Bind(ge).Trace("ge").Bind(next);
             f.Push(Reg{3}).If(again).Push("done").Op(0x3E);
             f.Bind(again).Push(false).Store(3).Op(0x17).Push(Reg{2}, Reg{1}).Jump(mid);
         }, [](Script& s) { TraceF(s, 1, 2); TraceF(s, 2, 1); TraceF(s, "a", 1); }, "lt|ge|done|ge|lt|done|ge|ge|done"},
        {"a jump into the middle of a counter's step", [](Script& f) {
             auto mid = f.NewLabel();
             f.Push(Reg{2}).Jump(mid).Push(Reg{1}).Op(0x50).Bind(mid).Store(3).Op(0x17).Push(Reg{3}).Op(0x3E);
         }, [](Script& s) { TraceF(s, 1, 7); TraceF(s, 1, "s"); }, "7|s"},
        {"a jump into the middle of a record goes on from there", [](Script& f) {
             // Jump -5 from the end of the Push lands on its last operand
             // bytes: 0x07 (int) then 0x17 (Pop) run as codes.
             f.Push(1).Raw(0x99, {0xF9, 0xFF});
         }, [](Script& s) { s.Push("below").Call("f", 1, 2).Trace().Trace(); }, "undefined|below"},
        {"an If past the body's end is refused and ends the call", [](Script& f) {
             f.Trace("in f").Push(true).Raw(0x9D, {40, 0}).Trace("not reached");
         }, [](Script& s) { s.Push("marker").Call("f", 1, 2).Op(0x17).Trace(); }, "in f|marker",
         "this section only runs to"},
        {"a jump past the buffer ends the call", [](Script& f) {
             f.Trace("in f").Raw(0x99, {0x30, 0x75}).Trace("not reached");
         }, [](Script& s) { s.Push("marker").Call("f", 1, 2).Trace().Trace(); }, "in f|undefined|marker",
         "out of action buffer bounds"},
        {"a pool entry the pool does not have", [](Script& f) {
             f.Push(Pool{3}).Op(0x3E);
         }, [](Script& s) { TraceF(s, 1, 2); TraceF(s, 1, 2); }, "undefined|undefined", "is out of bounds"},
        {"a register past the call's window", [](Script& f) { f.Push(Reg{1}, Reg{9}).Op(0x47).Op(0x3E); },
         [](Script& s) { TraceF(s, 1, 2); }, "NaN", "Invalid local register 9"},
        {"a throw inside a decoded loop", [](Script& f) {
             auto top = f.NewLabel();
             f.Bind(top).Push(Reg{1}).Op(0x50).Store(1).Op(0x17).Push(Reg{1}, 3).Op(0x48).If(top);
             f.Push(Reg{1}).Op(0x2A);
         }, [](Script& s) {
             s.Try("e", -1, [](Script& t) { t.Call("f", 0, 0).Trace(); }, [](Script& c) { c.GetVar("e").Trace(); },
                   nullptr);
         }, "3"},
    };
    for (const BodyCase& c : cases)
        Check(c);
}

TEST_F(DecodedBodyTest, TheTimeLimitEndsADecodedLoop)
{
    ScriptTimeLimitMs = 50;
    const BodyCase cases[] = {
        {"a jump back", [](Script& f) {
             auto top = f.NewLabel();
             f.Bind(top).Push(Reg{1}).Op(0x50).Store(1).Op(0x17).Jump(top);
         }, [](Script& s) { s.Call("f", 0, 0).Trace("never"); }, "", "scripts ran longer than 50 ms"},
        {"a compare and branch back", [](Script& f) {
             auto top = f.NewLabel();
             f.Bind(top).Push(Reg{1}).Op(0x50).Store(1).Op(0x17).Push(Reg{1}, Reg{2}).Op(0x48).If(top);
         }, [](Script& s) { s.Call("f", 0, 1e300).Trace("never"); }, "", "scripts ran longer than 50 ms"},
        {"a compare with a constant and branch back", [](Script& f) {
             auto top = f.NewLabel();
             f.Bind(top).Push(Reg{1}).Op(0x50).Store(1).Op(0x17).Push(Reg{1}, 1e300).Op(0x48).If(top);
         }, [](Script& s) { s.Call("f", 0, 0).Trace("never"); }, "", "scripts ran longer than 50 ms"},
    };
    for (const BodyCase& c : cases)
        Check(c);
}

// f(n): who + who + ... (n times) in a counted loop, `who` being the
// defining clip's variable; with `deleteItself`, each turn also deletes the
// clip's variable f holding the running function.
void DefineWhoLoop(Script& s, bool deleteItself)
{
    s.Function2("f", 4, SuppressedThisArgumentsSuper, {{1, "n"}}, [&](Script& f) {
        auto top = f.NewLabel(), done = f.NewLabel();
        f.Push("").Store(2).Op(0x17).Push(0).Store(3).Op(0x17).Bind(top);
        f.Push(Reg{3}, Reg{1}).Op(0x48).Op(0x12).If(done);
        if (deleteItself)
            f.Push(Pool{1}).Op(0x3B).Op(0x17);
        f.Push(Reg{2}, Pool{0}).Op(0x1C).Op(0x47).Store(2).Op(0x17);
        f.Push(Reg{3}).Op(0x50).Store(3).Op(0x17).Jump(top).Bind(done);
        f.Push(Reg{2}).Op(0x3E);
    });
}

TEST_F(DecodedBodyTest, ClipsSharingAViewRunTheBodyItDecodedWithTheirOwnVariables)
{
    // The pool comes first: both instances' runs share one view, and the
    // second runs the body the first decoded.
    Script clip, root;
    clip.Pool({"who", "f"}).Push(Pool{0}).Push("", 11).Op(0x22).Op(0x1D);
    DefineWhoLoop(clip, false);
    clip.Push(2, 1, Pool{1}).Op(0x3D).Trace();
    CallOn(root, "a", "f", 3).Trace();
    CallOn(root, "b", "f", 1).Trace();
    StartTwoClips(clip, root);
    EXPECT_EQ(Traces(), "/a/a|/b/b|/a/a/a|/b") << Log->All();
}

TEST_F(DecodedBodyTest, AFunctionThatLetsGoOfItselfEndsItsDecodedRun)
{
    // The pool comes late: each run has a view of its own, which only the
    // function made in it holds once the frame's run ends. The function
    // deletes the variable holding it on each turn of its loop.
    Script clip, root;
    clip.Push(0).Op(0x17).Pool({"who", "f"}).Push(Pool{0}).Push("", 11).Op(0x22).Op(0x1D);
    DefineWhoLoop(clip, true);
    CallOn(root, "a", "f", 3).Trace();
    Path(root, "a.f");
    root.Op(0x44).Trace();
    CallOn(root, "b", "f", 2).Trace();
    StartTwoClips(clip, root);
    EXPECT_EQ(Traces(), "/a/a/a|undefined|/b/b") << Log->All();
}

}  // namespace
