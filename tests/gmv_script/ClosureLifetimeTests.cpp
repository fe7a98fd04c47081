// How long the frame a closure captured lives: as long as something outside
// the frame holds the closure (a global, an array, another clip, a timer, a
// closure of the same frame reached through a kept one), and no longer: a
// frame whose own locals hold its closures, or whose closure was called and
// dropped, goes when its call ends. A probe object held only by the frame's
// local tells: its count is back to the test's own once the frame is gone.
#include "ScriptFixture.h"

#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASLocalFrame.h"
#include "Gmv/Script/GASObject.h"

#include <cstring>

using namespace script;

namespace {

struct LifetimeCase
{
    const char* Name;
    // Frame script after "_global.probe = { tag: 'live' }": defines mk (by
    // MakeMk), arranges who holds what mk made, and defines use() and drop().
    std::function<void(Script&)> Build;
    const char* Traced;     // by the frame script and use()
    bool HeldAfterSetup;    // the frame still lives after the frame script
    // ...and after use() and two advances (a timer that cleared itself is
    // gone with the advance that ran it, and what it held with it).
    bool HeldAfterUse = HeldAfterSetup;
};

// Whether the rows' mk is a DefineFunction2 function (keeping nothing in
// registers) or a DefineFunction one; the table runs with both.
bool MkAsFunction2 = false;

// function mk() { var p = _global.probe; <body> }
void MakeMk(Script& s, const Script::Body& body)
{
    auto full = [body](Script& f) {
        f.Push("p").GetVar("_global").GetMember("probe").Op(0x3C);
        body(f);
    };
    if (MkAsFunction2)
        s.Function2("mk", 1, 0x02 | 0x08 | 0x20, {}, full);  // this, arguments and super suppressed
    else
        s.Function("mk", {}, full);
}

// Pushes function () { return p.tag; }
void PushReader(Script& s)
{
    s.Function("", {}, [](Script& g) { g.GetVar("p").GetMember("tag").Op(0x3E); });
}

void DefineOnRoot(Script& s, const std::string& name, const Script::Body& body) { s.Function(name, {}, body).Op(0x17); }

// use() and drop() with nothing to do: the frame script alone decides.
void NothingToUseOrDrop(Script& s)
{
    DefineOnRoot(s, "use", [](Script&) {});
    DefineOnRoot(s, "drop", [](Script&) {});
}

// _global.keep = mk(); use() as given; drop() deletes _global.keep.
void KeepInGlobal(Script& s, const Script::Body& use)
{
    s.GetVar("_global").Push("keep").Call("mk").Op(0x4F);
    DefineOnRoot(s, "use", use);
    DefineOnRoot(s, "drop", [](Script& d) { d.GetVar("_global").Push("keep").Op(0x3A).Op(0x17); });
}

class ClosureLifetimeTest : public ScriptTest
{
protected:
    // The probe the script made, taken out of _global so that only the
    // script's frames and the test hold it.
    GPtr<GASObject> TakeProbe()
    {
        GASObject* global = Root->GetGlobalContext()->GetGlobal();
        GASEnvironment* env = Root->GetLevelMovie(0)->GetASEnvironment();
        GASString name = env->CreateString("probe");
        GASValue v;
        if (!global->GetMemberRaw(env->GetSC(), name, &v))
            return nullptr;
        GPtr<GASObject> probe = v.ToObject(env);
        v.SetUndefined();
        global->DeleteMember(env->GetSC(), name);
        return probe;
    }
};

TEST_F(ClosureLifetimeTest, AFrameLivesWhileAClosureOfItIsHeldOutsideIt)
{
    const std::vector<LifetimeCase> cases = {
        {"a closure called and dropped",
         [](Script& s) {
             MakeMk(s, [](Script& f) { PushReader(f); f.Op(0x3E); });
             s.Push(0).Call("mk").Push(Undef{}).Op(0x52).Trace();
             NothingToUseOrDrop(s);
         },
         "live", false},
        {"a closure kept in a local of its own frame",
         [](Script& s) {
             MakeMk(s, [](Script& f) {
                 f.Push("g");
                 PushReader(f);
                 f.Op(0x3C).Call("g").Trace();
             });
             s.Call("mk").Op(0x17);
             NothingToUseOrDrop(s);
         },
         "live", false},
        {"a closure kept in a global",
         [](Script& s) {
             MakeMk(s, [](Script& f) { PushReader(f); f.Op(0x3E); });
             KeepInGlobal(s, [](Script& u) { CallOn(u, "_global", "keep").Trace(); });
         },
         "live", true},
        {"a closure kept in an array",
         [](Script& s) {
             MakeMk(s, [](Script& f) { PushReader(f); f.Op(0x3E); });
             s.GetVar("_global").Push("list").Call("mk").Push(1).Op(0x42).Op(0x4F);
             DefineOnRoot(s, "use", [](Script& u) {
                 u.Push(0).GetVar("list").Push(0).Op(0x4E).Push(Undef{}).Op(0x52).Trace();
             });
             DefineOnRoot(s, "drop", [](Script& d) { CallOn(d, "list", "pop").Op(0x17); });
         },
         "live", true},
        {"a closure kept by another clip until it is removed",
         [](Script& s) {
             MakeMk(s, [](Script& f) { PushReader(f); f.Op(0x3E); });
             CallOn(s, "_root", "createEmptyMovieClip", "b", 1).Op(0x17);
             s.GetVar("b").Push("keep").Call("mk").Op(0x4F);
             DefineOnRoot(s, "use", [](Script& u) { CallOn(u, "b", "keep").Trace(); });
             DefineOnRoot(s, "drop", [](Script& d) { CallOn(d, "b", "removeMovieClip").Op(0x17); });
         },
         "live", true},
        {"a closure run by a timer until it is cleared",
         [](Script& s) {
             MakeMk(s, [](Script& f) {
                 f.Function("", {}, [](Script& g) { g.GetVar("p").GetMember("tag").Trace(); });
                 f.Op(0x3E);
             });
             s.GetVar("_global").Push("id").Push(10).Call("mk").Push(2, "setInterval").Op(0x3D).Op(0x4F);
             DefineOnRoot(s, "use", [](Script&) {});
             DefineOnRoot(s, "drop", [](Script& d) {
                 Path(d, "_global.id");
                 d.Push(1, "clearInterval").Op(0x3D).Op(0x17);
             });
         },
         "live", true},
        {"a closure in a local of its own frame whose timer clears itself",
         [](Script& s) {
             // var tick = function () { trace(p.tag); clearInterval(_global.id); };
             // _global.id = setInterval(tick, 10);
             MakeMk(s, [](Script& f) {
                 f.Push("tick").Function("", {}, [](Script& g) {
                     g.GetVar("p").GetMember("tag").Trace();
                     Path(g, "_global.id");
                     g.Push(1, "clearInterval").Op(0x3D).Op(0x17);
                 });
                 f.Op(0x3C);
                 f.GetVar("_global").Push("id").Push(10).GetVar("tick").Push(2, "setInterval").Op(0x3D).Op(0x4F);
             });
             s.Call("mk").Op(0x17);
             NothingToUseOrDrop(s);
         },
         "live", true, false},
        {"a closure reached only through another closure of its frame",
         [](Script& s) {
             // var b = function () { return p.tag; }; return function () { return b; };
             MakeMk(s, [](Script& f) {
                 f.Push("b");
                 PushReader(f);
                 f.Op(0x3C);
                 f.Function("", {}, [](Script& a) { a.GetVar("b").Op(0x3E); }).Op(0x3E);
             });
             KeepInGlobal(s, [](Script& u) {
                 u.Push(0);
                 CallOn(u, "_global", "keep");
                 u.Push(Undef{}).Op(0x52).Trace();
             });
         },
         "live", true},
        {"a closure that calls itself through its frame's local",
         [](Script& s) {
             // var g = function (n) { return n > 0 ? g(n - 1) : p.tag; }; return g;
             MakeMk(s, [](Script& f) {
                 f.Push("g").Function("", {"n"}, [](Script& g) {
                     auto leaf = g.NewLabel();
                     g.GetVar("n").Push(0).Op(0x67).Op(0x12).If(leaf);
                     g.GetVar("n").Push(1).Op(0x0B).Push(1, "g").Op(0x3D).Op(0x3E);
                     g.Bind(leaf);
                     g.GetVar("p").GetMember("tag").Op(0x3E);
                 });
                 f.Op(0x3C).GetVar("g").Op(0x3E);
             });
             KeepInGlobal(s, [](Script& u) { CallOn(u, "_global", "keep", 3).Trace(); });
         },
         "live", true},
    };
    for (bool function2 : {false, true})
        for (const LifetimeCase& c : cases)
        {
            SCOPED_TRACE(std::string(c.Name) + (function2 ? " (DefineFunction2)" : " (DefineFunction)"));
            ClearLog();
            Script s;
            s.GetVar("_global").Push("probe", "tag", "live", 1).Op(0x43).Op(0x4F);
            MkAsFunction2 = function2;
            c.Build(s);
            Root = Start(s);
            ASSERT_TRUE(Root);
            GPtr<GASObject> probe = TakeProbe();
            ASSERT_TRUE(probe) << Log->All();
            EXPECT_EQ(probe->GetRefCount() > 1, c.HeldAfterSetup) << Log->All();
            ASSERT_TRUE(Root->Invoke("use", nullptr, nullptr, 0)) << Log->All();
            AdvanceBy(2, 10);
            std::string traced = Traces();
            // A timer traces on each of its turns.
            EXPECT_EQ(traced.substr(0, std::strlen(c.Traced)), c.Traced) << Log->All();
            if (c.HeldAfterSetup) {
                EXPECT_EQ(probe->GetRefCount() > 1, c.HeldAfterUse);
            }
            ASSERT_TRUE(Root->Invoke("drop", nullptr, nullptr, 0)) << Log->All();
            AdvanceBy(2, 10);
            EXPECT_EQ(probe->GetRefCount(), 1) << Log->All();
            Root = nullptr;
        }
}

}  // namespace

namespace {

// A function that says when it goes.
class DyingFunction : public GASFunctionObject
{
public:
    explicit DyingFunction(bool* gone) : Gone(gone) {}
    ~DyingFunction() override { *Gone = true; }
    void Invoke(const GASFnCall&, GASLocalFrame*, const char*) override {}
    bool* Gone;
};

}  // namespace

// The counting underneath: a function kept only by a local of its own frame
// lets go of the frame; one taken out again holds it again; and a function
// still held by a bare pointer when its frame goes forgets the frame
// instead of keeping a dangling one.
TEST(ClosureFrameCounting, TheFramesOwnLocalsDoNotKeepItAndOthersDo)
{
    GASStringBuiltinManager strings;
    GASEnvironment env(&strings, 8);
    GASString name = strings.CreateString("g");
    enum Holder { Nothing, ACopyOfTheLocal, ABarePointer };
    for (Holder holder : {Nothing, ACopyOfTheLocal, ABarePointer})
    {
        SCOPED_TRACE(int(holder));
        bool gone = false;
        GPtr<GASLocalFrame> frame = GPtr<GASLocalFrame>::Adopt(new GASLocalFrame());
        DyingFunction* f = new DyingFunction(&gone);
        {
            GASValue local(GASFunctionRef::Adopt(f, frame));
            frame->SetVariable(name, local, true);
        }
        EXPECT_EQ(frame->GetRefCount(), 2);
        frame->ReleaseFramePointers();  // the call that made the frame ends
        EXPECT_EQ(frame->GetRefCount(), 1);

        GASValue copy;
        GPtr<GASFunctionObject> bare;
        if (holder == ACopyOfTheLocal)
        {
            copy = *frame->FindVariable(name, true);
            EXPECT_EQ(frame->GetRefCount(), 2);
            EXPECT_EQ(copy.GetFunctionLocalFrame(), frame.GetPtr());
        }
        else if (holder == ABarePointer)
            bare = f;
        GASLocalFrame* raw = frame.GetPtr();
        frame = nullptr;
        switch (holder)
        {
        case Nothing:
            EXPECT_TRUE(gone);
            break;
        case ACopyOfTheLocal:
            // The copy keeps the frame and, through its local, the function.
            EXPECT_FALSE(gone);
            EXPECT_EQ(raw->GetRefCount(), 1);
            EXPECT_TRUE(raw->FindVariable(name, true)->IsFunction());
            copy.SetUndefined();
            EXPECT_TRUE(gone);
            break;
        case ABarePointer:
            EXPECT_FALSE(gone);
            EXPECT_EQ(bare->GetClosureFrame(), nullptr);
            bare = nullptr;
            EXPECT_TRUE(gone);
            break;
        }
    }
}
