// Objects that keep each other alive and nothing else holds are freed
// between advances, and nothing still held is: the context's live object
// count stays flat while a movie makes such cycles every frame, objects kept
// from the root, a clip, _global, the host, a pending timer or a listener
// list keep working, and a frame that a live closure reads without a count
// stays although only freed objects held it.
#include "ScriptFixture.h"

#include "Gmv/Script/GMvKeyboardState.h"
#include "Gmv/Script/GASArrayObject.h"
#include "Gmv/Script/GASArraySlotAllocator.h"
#include "Gmv/Script/GASFunctionObject.h"
#include "Gmv/Script/GASLocalFrame.h"
#include "Gmv/Script/GASObject.h"

using namespace script;

namespace {

// Defines mk(tag) by the row's body, which leaves its object in the local "o".
struct CycleKind
{
    const char* Name;
    std::function<void(Script&)> Body;
};

// var o = {}; o.tag = tag;
void NewLocalObject(Script& f, const char* name = "o")
{
    f.Push(name).Push(0).Op(0x43).Op(0x3C);
    f.GetVar(name).Push("tag").GetVar("tag").Op(0x4F);
}

const std::vector<CycleKind>& CycleKinds()
{
    static const std::vector<CycleKind> kinds = {
        {"an object whose method's closure frame holds it",
         [](Script& f) {
             NewLocalObject(f);
             f.GetVar("o").Push("f").Function("", {}, [](Script& g) { g.GetVar("o").Op(0x3E); }).Op(0x4F);
         }},
        {"an object that is its own member",
         [](Script& f) {
             NewLocalObject(f);
             f.GetVar("o").Push("self").GetVar("o").Op(0x4F);
         }},
        {"an array that holds itself",
         [](Script& f) {
             f.Push("o").Push(0).Op(0x42).Op(0x3C);
             f.GetVar("o").Push(0).GetVar("o").Op(0x4F);
         }},
        {"an object and its prototype",
         [](Script& f) {
             NewLocalObject(f);
             NewLocalObject(f, "p");
             f.GetVar("p").Push("back").GetVar("o").Op(0x4F);
             f.GetVar("o").Push("__proto__").GetVar("p").Op(0x4F);
         }},
        {"a closure kept in its frame's local and in the object",
         [](Script& f) {
             NewLocalObject(f);
             f.Push("g").Function("", {}, [](Script& g) { g.GetVar("o").Op(0x3E); }).Op(0x3C);
             f.GetVar("o").Push("g").GetVar("g").Op(0x4F);
         }},
        {"a watch point whose data is the object",
         [](Script& f) {
             NewLocalObject(f);
             // o.watch("x", function () {}, o)
             f.GetVar("o").Function("", {}, [](Script&) {}).Push("x", 3).GetVar("o").Push("watch").Op(0x52).Op(0x17);
         }},
    };
    return kinds;
}

// function mk(tag) { <body>; return o; }, as DefineFunction or DefineFunction2.
void DefineMk(Script& s, const CycleKind& kind, bool function2)
{
    auto body = [&kind](Script& f) {
        kind.Body(f);
        f.GetVar("o").Op(0x3E);
    };
    if (function2)
        s.Function2("mk", 2, 0x02 | 0x08 | 0x20, {{0, "tag"}}, body);
    else
        s.Function("mk", {"tag"}, body);
}

// _root.onEnterFrame = function () { mk("x") n times; };
void ChurnEachFrame(Script& s, int n)
{
    s.GetVar("_root").Push("onEnterFrame").Function("", {}, [n](Script& f) {
        for (int i = 0; i < n; ++i)
            f.Call("mk", "x").Op(0x17);
    });
    s.Op(0x4F);
}

class CycleCollectionTest : public ScriptTest
{
protected:
    UPInt LiveObjects() const { return Root->GetGlobalContext()->GetTrackedObjectCount(); }
    // A movie without script of its own, after a pass that frees whatever
    // its start left; its level 0 environment (null when it did not start).
    GASEnvironment* StartEmptyMovie()
    {
        Script s;
        s.Push(1).Op(0x17);
        Root = Start(s);
        if (!Root)
            return nullptr;
        Root->GetGlobalContext()->CollectCycles();
        return Root->GetLevelMovie(0)->GetASEnvironment();
    }
};

TEST_F(CycleCollectionTest, AMovieMakingCyclesEveryFrameStaysFlat)
{
    // 30 cycles a frame for 1,000 frames: at least 30,000 objects if none went.
    const UPInt bound = 2 * GASGlobalContext::MinCyclePassObjects;
    for (bool function2 : {false, true})
        for (const CycleKind& kind : CycleKinds())
        {
            SCOPED_TRACE(std::string(kind.Name) + (function2 ? " (DefineFunction2)" : ""));
            ClearLog();
            Script s;
            DefineMk(s, kind, function2);
            ChurnEachFrame(s, 30);
            Root = Start(s);
            ASSERT_TRUE(Root);
            UPInt most = 0;
            for (int i = 0; i < 10; ++i)
            {
                AdvanceBy(100, 84);
                most = std::max(most, LiveObjects());
            }
            EXPECT_LT(most, bound) << Log->All();
            EXPECT_GT(Root->GetGlobalContext()->GetCyclePasses(), 0u);
            Root = nullptr;
        }
}

TEST_F(CycleCollectionTest, FewCyclesHoldingLargeArraysAreFreedByTheirBytes)
{
    // One cycle a frame, each holding 40,000 array slots (about 1 MB): 200
    // frames hold about 190 MB if none goes, while the objects stay few.
    Script s;
    s.Function("mk", {"tag"}, [](Script& f) {
        NewLocalObject(f);
        f.GetVar("o").Push("f").Function("", {}, [](Script& g) { g.GetVar("o").Op(0x3E); }).Op(0x4F);
        f.GetVar("o").Push("data").Push(40000, 1, "Array").Op(0x40).Op(0x4F);
    });
    ChurnEachFrame(s, 1);
    Root = Start(s);
    ASSERT_TRUE(Root);
    const std::size_t before = GAS_ArraySlotBytes().load();
    std::size_t most = 0;
    for (int i = 0; i < 20; ++i)
    {
        AdvanceBy(10, 84);
        most = std::max(most, GAS_ArraySlotBytes().load() - before);
    }
    EXPECT_LT(most, std::size_t(2 * GASGlobalContext::MinCyclePassBytes)) << Log->All();
    EXPECT_GT(Root->GetGlobalContext()->GetCyclePasses(), 0u);
}

TEST_F(CycleCollectionTest, FewCyclesHoldingLongStringsAreFreedByTheirBytes)
{
    // One cycle a frame, each holding a string of its own of about 1 MiB
    // (a frame number and 15 letters, doubled 16 times): strings live on
    // the C++ heap, outside the player's allocator, and 200 frames hold
    // about 210 MiB if none goes, while the objects stay few.
    Script s;
    s.GetVar("_root").Push("n").Push(0).Op(0x4F);
    s.Function("mk", {"tag"}, [](Script& f) {
        NewLocalObject(f);
        f.GetVar("o").Push("f").Function("", {}, [](Script& g) { g.GetVar("o").Op(0x3E); }).Op(0x4F);
        f.GetVar("_root").Push("n").GetVar("_root").Push("n").Op(0x4E).Push(1).Op(0x47).Op(0x4F);
        f.Push("s").GetVar("_root").Push("n").Op(0x4E).Push("abcdefghijklmno").Op(0x47).Op(0x3C);
        for (int i = 0; i < 16; ++i)
            f.Push("s").GetVar("s").GetVar("s").Op(0x47).Op(0x1D);
        f.GetVar("o").Push("text").GetVar("s").Op(0x4F);
    });
    ChurnEachFrame(s, 1);
    Root = Start(s);
    ASSERT_TRUE(Root);
    GASGlobalContext* context = Root->GetGlobalContext();
    const UPInt before = context->GetLiveTextBytes();
    UPInt most = 0;
    for (int i = 0; i < 20; ++i)
    {
        AdvanceBy(10, 84);
        most = std::max(most, context->GetLiveTextBytes() - before);
    }
    EXPECT_LT(most, UPInt(2 * GASGlobalContext::MinCyclePassBytes)) << Log->All();
    EXPECT_GT(context->GetCyclePasses(), 0u);
    EXPECT_EQ(Log->All().find("limits of strings"), std::string::npos) << Log->All();
}

TEST_F(CycleCollectionTest, ObjectsStillHeldAreKeptAndKeepWorking)
{
    // function mk(tag) { var o = {tag: tag}; o.f = function () { return o.tag; }; return o; }
    Script s;
    s.Function("mk", {"tag"}, [](Script& f) {
        NewLocalObject(f);
        f.GetVar("o").Push("f").Function("", {}, [](Script& g) { g.GetVar("o").GetMember("tag").Op(0x3E); }).Op(0x4F);
        f.GetVar("o").Op(0x3E);
    });
    s.Push("kept").Call("mk", "root").Op(0x1D);
    CallOn(s, "_root", "createEmptyMovieClip", "c", 1).Op(0x17);
    s.GetVar("c").Push("kept").Call("mk", "clip").Op(0x4F);
    s.GetVar("_global").Push("kept").Call("mk", "global").Op(0x4F);
    s.GetVar("_global").Push("host").Call("mk", "host").Op(0x4F);
    // A pending timeout whose closure alone holds its object.
    s.Function("arm", {}, [](Script& f) {
        f.Push("t").Call("mk", "timer").Op(0x3C);
        f.Push(40000).Function("", {}, [](Script& g) { CallOn(g, "t", "f").Trace(); });
        f.Push(2, "setTimeout").Op(0x3D).Op(0x17);
    });
    s.Call("arm").Op(0x17);
    // An interval on an object's method: the timer holds its object weakly,
    // the method's closure holds it. m.id = setInterval(m, "tick", 50000);
    // tick traces once and clears it.
    s.Function("armMethod", {}, [](Script& f) {
        f.Push("m").Call("mk", "method").Op(0x3C);
        f.GetVar("m").Push("tick").Function("", {}, [](Script& g) {
            CallOn(g, "m", "f").Trace();
            Path(g, "m.id");
            g.Push(1, "clearInterval").Op(0x3D).Op(0x17);
        });
        f.Op(0x4F);
        f.GetVar("m").Push("id").Push(50000, "tick").GetVar("m").Push(3, "setInterval").Op(0x3D).Op(0x4F);
    });
    s.Call("armMethod").Op(0x17);
    // A key listener (held weakly by Key) whose handler's closure holds it.
    s.Function("listen", {}, [](Script& f) {
        f.Push("k").Call("mk", "key").Op(0x3C);
        f.GetVar("k").Push("onKeyDown").Function("", {}, [](Script& g) { CallOn(g, "k", "f").Trace(); }).Op(0x4F);
        f.GetVar("k").Push(1).GetVar("Key").Push("addListener").Op(0x52).Op(0x17);
    });
    s.Call("listen").Op(0x17);
    s.Function("report", {}, [](Script& f) {
        for (const char* held : {"kept", "c.kept", "_global.kept", "_global.host"})
            CallOn(f, held, "f").Trace();
    });
    s.Function("mkGarbage", {"tag"}, [](Script& f) {
        NewLocalObject(f);
        f.GetVar("o").Push("f").Function("", {}, [](Script& g) { g.GetVar("o").Op(0x3E); }).Op(0x4F);
    });
    s.GetVar("_root").Push("onEnterFrame").Function("", {}, [](Script& f) {
        for (int i = 0; i < 30; ++i)
            f.Call("mkGarbage", "x").Op(0x17);
    });
    s.Op(0x4F);
    Root = Start(s);
    ASSERT_TRUE(Root);

    // The host's reference: the script's own is dropped.
    GASEnvironment* env = Root->GetLevelMovie(0)->GetASEnvironment();
    GASObject* global = Root->GetGlobalContext()->GetGlobal();
    GASValue hostValue;
    ASSERT_TRUE(global->GetMemberRaw(env->GetSC(), env->CreateString("host"), &hostValue));
    GPtr<GASObject> host = hostValue.ToObject(env);
    hostValue.SetUndefined();
    ASSERT_TRUE(global->DeleteMember(env->GetSC(), env->CreateString("host")));

    AdvanceBy(1000, 84);
    EXPECT_GT(Root->GetGlobalContext()->GetCyclePasses(), 2u);
    EXPECT_LT(LiveObjects(), UPInt(2 * GASGlobalContext::MinCyclePassObjects));

    global->SetMemberRaw(env->GetSC(), env->CreateString("host"), GASValue(host.GetPtr()));
    ASSERT_TRUE(Root->Invoke("report", nullptr, nullptr, 0)) << Log->All();
    GMvKeyboardState* keys = Root->GetKeyboardState();
    ASSERT_TRUE(keys);
    keys->SetKeyDown(65, 'a');
    keys->NotifyListeners(env->GetSC(), 65, 'a', 'a', GMvKeyboardState::Event_KeyDown);
    EXPECT_EQ(Traces(), "timer|method|root|clip|global|host|key") << Log->All();
}

// An object that checks, as it dies, that what it held is already gone
// from it (so that its destructor cannot reach a freed member).
class DyingObject : public GASObject
{
public:
    DyingObject(const GASStringContext* sc, int* died, int* diedHolding)
        : GASObject(sc), Sc(sc), Died(died), DiedHolding(diedHolding) {}
    ~DyingObject() override
    {
        struct Count : MemberVisitor
        {
            int N = 0;
            void Visit(const GASString&, const GASValue&, UByte) override { ++N; }
        } members;
        VisitMembers(Sc, &members, VisitMember_DontEnum);
        ++*Died;
        if (members.N != 0 || Get__proto__())
            ++*DiedHolding;
    }
    const GASStringContext* Sc;
    int* Died;
    int* DiedHolding;
};

class DyingFunction : public GASFunctionObject
{
public:
    DyingFunction(const GASStringContext* sc, bool* gone) : GASFunctionObject(sc), Gone(gone) {}
    ~DyingFunction() override { *Gone = true; }
    void Invoke(const GASFnCall&, GASLocalFrame*, const char*) override {}
    bool* Gone;
};

TEST_F(CycleCollectionTest, AFreedCycleLetsGoOfItsMembersBeforeAnyOfItDies)
{
    GASEnvironment* env = StartEmptyMovie();
    ASSERT_TRUE(env);
    const GASStringContext* sc = env->GetSC();
    int died = 0, diedHolding = 0;
    {
        // a.peer = b; b.peer = a; b.__proto__ = a; a.list = [a, b]
        GPtr<GASObject> a = GPtr<GASObject>::Adopt(new DyingObject(sc, &died, &diedHolding));
        GPtr<GASObject> b = GPtr<GASObject>::Adopt(new DyingObject(sc, &died, &diedHolding));
        a->SetMemberRaw(sc, env->CreateString("peer"), GASValue(b.GetPtr()));
        b->SetMemberRaw(sc, env->CreateString("peer"), GASValue(a.GetPtr()));
        b->Set__proto__(sc, a.GetPtr());
        GPtr<GASArrayObject> list = GPtr<GASArrayObject>::Adopt(GASArrayObject::Create(sc));
        list->PushBack(GASValue(a.GetPtr()));
        list->PushBack(GASValue(b.GetPtr()));
        a->SetMemberRaw(sc, env->CreateString("list"), GASValue(list.GetPtr()));
        EXPECT_EQ(Root->GetGlobalContext()->CollectCycles().Objects, 0u) << "still held here";
    }
    EXPECT_EQ(died, 0);
    GASCycleCollector::Freed freed = Root->GetGlobalContext()->CollectCycles();
    EXPECT_EQ(freed.Objects, 3u);
    EXPECT_EQ(died, 2);
    EXPECT_EQ(diedHolding, 0);
}

TEST_F(CycleCollectionTest, AFrameALiveClosureReadsStaysWhenOnlyGarbageHeldIt)
{
    GASEnvironment* env = StartEmptyMovie();
    ASSERT_TRUE(env);
    const GASStringContext* sc = env->GetSC();
    bool fGone = false, hGone = false;
    int died = 0, diedHolding = 0;

    // f is held by its frame's local and by a bare pointer, and so reads
    // the frame without holding it.
    GPtr<GASLocalFrame> frame = GPtr<GASLocalFrame>::Adopt(new GASLocalFrame());
    DyingFunction* f = new DyingFunction(sc, &fGone);
    {
        GASValue local(GASFunctionRef::Adopt(f, frame));
        frame->SetVariable(env->CreateString("f"), local, true);
    }
    frame->ReleaseFramePointers();
    GPtr<GASFunctionObject> bare = f;
    // Only garbage holds the frame: h, held by o, which holds itself.
    {
        GPtr<GASObject> o = GPtr<GASObject>::Adopt(new DyingObject(sc, &died, &diedHolding));
        o->SetMemberRaw(sc, env->CreateString("self"), GASValue(o.GetPtr()));
        GASValue h(GASFunctionRef::Adopt(new DyingFunction(sc, &hGone), frame));
        o->SetMemberRaw(sc, env->CreateString("h"), h);
    }
    GASLocalFrame* raw = frame.GetPtr();
    frame = nullptr;

    Root->GetGlobalContext()->CollectCycles();
    EXPECT_EQ(died, 1);
    EXPECT_TRUE(hGone);
    EXPECT_FALSE(fGone);
    ASSERT_EQ(f->GetClosureFrame(), raw);
    const GASValue* local = raw->FindVariable(env->CreateString("f"), true);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->GetFunctionObject(), f);
    // The frame is kept with the context; it goes with it.
    bare = nullptr;
    Root = nullptr;
    EXPECT_TRUE(fGone);
}

}  // namespace
