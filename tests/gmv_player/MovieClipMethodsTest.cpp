// The MovieClip methods, driven by scripts of written movies: depths of
// created, attached, duplicated and removed clips, frame control, classes
// registered for exported symbols, and geometry queries.
#include "PlayerFixture.h"

using namespace qv::swf;
using V = ActionAssembler::Value;

namespace {

class MovieClipMethodsTest : public PlayerTest
{
protected:
    // target.method(args...), the result left on the stack.
    static void Call(ActionAssembler& a, const std::string& target, const std::string& method,
                     const std::vector<V>& args)
    {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            a.Push({*it});
        a.Push({V::Int(int32_t(args.size())), V::Str(target)}).Op(aGetVariable);
        a.PushString(method).Op(aCallMethod);
    }
    // trace(target.method(args...)).
    static void TraceCall(ActionAssembler& a, const std::string& target, const std::string& method,
                          const std::vector<V>& args)
    {
        Call(a, target, method, args);
        a.Op(aTrace);
    }
    static void TraceVar(ActionAssembler& a, const std::string& path)
    {
        a.PushString(path).Op(aGetVariable).Op(aTrace);
    }


    // A movie whose first frame runs the script, with sprite 2 (one empty
    // frame) exported as "box" and placed by the timeline at depth 5 as "timeline".
    GPtr<GMvMovieRoot> RunScript(ActionAssembler& a, unsigned frames = 1, const Bytes& initActions = {})
    {
        TagList empty;
        empty.ShowFrame().End();
        MovieWriter m = Movie(1);
        m.Add(kDefineSprite, tags::DefineSprite(2, 1, empty)).Add(kExportAssets, tags::ExportAssets({{2, "box"}}));
        if (!initActions.empty())
            m.Add(kDoInitAction, tags::DoInitAction(2, initActions));
        m.Add(kPlaceObject2, tags::PlaceObject2(5, 2, nullptr, "timeline"))
            .Add(kDoAction, tags::DoAction(a.End().Finish()))
            .ShowFrame()
            .End();
        GPtr<GMvMovieRoot> root = Play("script.swf", m);
        if (root)
            for (unsigned i = 0; i < frames; ++i)
                root->Advance(i ? root->GetFrameTime() : 0, 0);
        return root;
    }
};

}  // namespace

TEST_F(MovieClipMethodsTest, DepthsOfCreatedAttachedAndRemovedClips)
{
    ActionAssembler a;
    // An empty clip has nothing above; timeline depths do not count, the
    // new clip's do.
    Call(a, "_root", "createEmptyMovieClip", {V::Str("empty"), V::Int(1)});
    a.Op(aPop);
    TraceCall(a, "_root.empty", "getNextHighestDepth", {});
    TraceCall(a, "_root", "getNextHighestDepth", {});
    TraceCall(a, "_root.empty", "getDepth", {});
    // Attached at 10: the next is 11; -16385 is refused, -16384 is the lowest.
    TraceCall(a, "_root", "attachMovie", {V::Str("box"), V::Str("b10"), V::Int(10)});
    TraceCall(a, "_root", "getNextHighestDepth", {});
    TraceCall(a, "_root", "attachMovie", {V::Str("box"), V::Str("low"), V::Int(-16385)});
    TraceCall(a, "_root", "attachMovie", {V::Str("box"), V::Str("lowest"), V::Int(-16384)});
    TraceCall(a, "_root", "attachMovie", {V::Str("nothing"), V::Str("x"), V::Int(3)});
    TraceCall(a, "_root", "getInstanceAtDepth", {V::Int(10)});
    // A timeline clip cannot be removed until it is moved to a script depth.
    Call(a, "_root.timeline", "removeMovieClip", {});
    a.Op(aPop);
    TraceVar(a, "_root.timeline");
    Call(a, "_root.timeline", "swapDepths", {V::Int(20)});
    a.Op(aPop);
    TraceCall(a, "_root.timeline", "getDepth", {});
    Call(a, "_root.timeline", "removeMovieClip", {});
    a.Op(aPop);
    TraceVar(a, "_root.timeline");
    // A copy takes the depth and name it is given.
    TraceCall(a, "_root.b10", "duplicateMovieClip", {V::Str("copy"), V::Int(30)});
    TraceCall(a, "_root.copy", "getDepth", {});

    GPtr<GMvMovieRoot> root = RunScript(a);
    ASSERT_TRUE(root);
    EXPECT_EQ(Traces(), "0\n2\n1\n_level0.b10\n11\nundefined\n_level0.lowest\nundefined\n_level0.b10\n"
                        "_level0.timeline\n20\nundefined\n_level0.copy\n30\n");
    EXPECT_TRUE(Log->Contains("attachMovie(\"box\") failed - depth (-1) must be >= 0"));
    EXPECT_TRUE(Log->Contains("export name \"nothing\" is not found"));
    EXPECT_TRUE(Log->Contains("timeline.removeMovieClip() failed - depth must be >= 0"));
}

// getDepth answers for characters only: borrowed by an object that is no
// character (a plain object, a Button made by new) it does nothing, as every
// MovieClip method does, instead of answering the depth of the clip whose
// script runs; called without an object it is that clip's.
TEST_F(MovieClipMethodsTest, GetDepthBorrowedByAnObjectThatIsNoCharacterAnswersUndefined)
{
    ActionAssembler a;
    // o = new Object(); o.getDepth = timeline.getDepth; trace(o.getDepth());
    a.PushString("o").Push({V::Int(0), V::Str("Object")}).Op(aNewObject).Op(aSetVariable);
    a.PushString("o").Op(aGetVariable).PushString("getDepth");
    a.PushString("timeline").Op(aGetVariable).PushString("getDepth").Op(aGetMember).Op(aSetMember);
    TraceCall(a, "o", "getDepth", {});
    // b = new Button(); trace(b.getDepth());
    a.PushString("b").Push({V::Int(0), V::Str("Button")}).Op(aNewObject).Op(aSetVariable);
    TraceCall(a, "b", "getDepth", {});
    // f = timeline.getDepth; trace(f()); trace(timeline.getDepth());
    a.PushString("f").PushString("timeline").Op(aGetVariable).PushString("getDepth").Op(aGetMember);
    a.Op(aSetVariable);
    a.Push({V::Int(0), V::Str("f")}).Op(aCallFunction).Op(aTrace);
    TraceCall(a, "timeline", "getDepth", {});
    GPtr<GMvMovieRoot> root = RunScript(a);
    ASSERT_TRUE(root);
    EXPECT_EQ(Traces(), "undefined\nundefined\n-16385\n-16379\n");
}

TEST_F(MovieClipMethodsTest, SwapDepthsTakesAPathFromTheClipAndKeepsToTheScriptRange)
{
    ActionAssembler a;
    Call(a, "_root", "attachMovie", {V::Str("box"), V::Str("b1"), V::Int(1)});
    a.Op(aPop);
    Call(a, "_root", "attachMovie", {V::Str("box"), V::Str("b2"), V::Int(2)});
    a.Op(aPop);
    // "../b1" is read from b2, not from the frame script's _root.
    Call(a, "_root.b2", "swapDepths", {V::Str("../b1")});
    a.Op(aPop);
    TraceCall(a, "_root.b1", "getDepth", {});
    TraceCall(a, "_root.b2", "getDepth", {});
    // The largest script depth is 0x7EFFFFFD - 16384; one more is refused.
    Call(a, "_root.b1", "swapDepths", {V::Int(2130690045)});
    a.Op(aPop);
    TraceCall(a, "_root.b1", "getDepth", {});
    Call(a, "_root.b1", "swapDepths", {V::Int(2130690046)});
    a.Op(aPop);
    TraceCall(a, "_root.b1", "getDepth", {});
    GPtr<GMvMovieRoot> root = RunScript(a);
    ASSERT_TRUE(root);
    EXPECT_EQ(Traces(), "2\n1\n2130690045\n2130690045\n");
}

TEST_F(MovieClipMethodsTest, ScriptDepthsAtTheTopOfTheIntRangeAreRefusedWithoutOverflow)
{
    // 2147483647 + 16384 does not fit an int: each method refuses the depth
    // (the undefined-behaviour sanitizer stops the program if it overflows).
    const V top = V::Int(2147483647);
    ActionAssembler a;
    Call(a, "_root", "attachMovie", {V::Str("box"), V::Str("b1"), V::Int(1)});
    a.Op(aPop);
    TraceCall(a, "_root", "attachMovie", {V::Str("box"), V::Str("high"), top});
    TraceCall(a, "_root", "createEmptyMovieClip", {V::Str("empty"), top});
    TraceCall(a, "_root", "duplicateMovieClip", {V::Str("copy"), top});
    TraceCall(a, "_root", "getInstanceAtDepth", {top});
    Call(a, "_root.b1", "swapDepths", {top});
    a.Op(aPop);
    TraceCall(a, "_root.b1", "getDepth", {});
    GPtr<GMvMovieRoot> root = RunScript(a);
    ASSERT_TRUE(root);
    EXPECT_EQ(Traces(), "undefined\nundefined\nundefined\nundefined\n1\n");
    EXPECT_TRUE(Log->Contains("attachMovie(\"box\") failed - depth (-2147467265) must be >= 0")) << Log->All();
}

TEST_F(MovieClipMethodsTest, FrameControlOfAClip)
{
    // Level 0 has three frames: frame 2 labelled "3" and frame 3 "end".
    ActionAssembler a;
    TraceCall(a, "_root", "gotoAndStop", {V::Str("end")});
    TraceVar(a, "_root._currentframe");
    // Numeric text is a frame number even where a label has that text.
    Call(a, "_root", "gotoAndStop", {V::Str("3")});
    a.Op(aPop);
    TraceVar(a, "_root._currentframe");
    // (Back at frame 1 this script would run again.)
    Call(a, "_root", "prevFrame", {});
    a.Op(aPop);
    TraceVar(a, "_root._currentframe");
    Call(a, "_root", "nextFrame", {});
    a.Op(aPop);
    TraceVar(a, "_root._currentframe");
    Call(a, "_root", "gotoAndStop", {});
    a.Op(aPop);

    MovieWriter m = Movie(3);
    m.Add(kDoAction, tags::DoAction(a.End().Finish()))
        .ShowFrame()
        .Add(kFrameLabel, tags::FrameLabel("3"))
        .ShowFrame()
        .Add(kFrameLabel, tags::FrameLabel("end"))
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("frames.swf", m);
    ASSERT_TRUE(root);
    root->Advance(0, 0);
    EXPECT_EQ(Traces(), "undefined\n3\n3\n2\n3\n");
    EXPECT_TRUE(Log->Contains("Error: GMv_SpriteGotoAndStop needs one arg", GMvLog::Log_ScriptError));
    EXPECT_EQ(root->GetPlayState(), GMvSprite::State_Stopped);
}

TEST_F(MovieClipMethodsTest, AttachedClipsGetTheirRegisteredClassBeforeAttachReturns)
{
    // Init actions of the symbol: Box = function () { trace("ctor " + this.v); };
    // Object.registerClass("box", Box).
    ActionAssembler init;
    ActionAssembler::Label bodyEnd = init.NewLabel();
    init.PushString("Box").DefineFunction("", {}, bodyEnd);
    init.PushString("ctor ").Push({V::Str("this")}).Op(aGetVariable).PushString("v").Op(aGetMember);
    init.Op(aAdd2).Op(aTrace);
    init.Bind(bodyEnd).Op(aSetVariable);
    init.Push({V::Str("Box")}).Op(aGetVariable).Push({V::Str("box"), V::Int(2), V::Str("Object")});
    init.Op(aGetVariable).PushString("registerClass").Op(aCallMethod).Op(aPop);

    // attachMovie("box", "b", 1, {v: 7}); trace("after");
    ActionAssembler a;
    a.Push({V::Str("v"), V::Int(7), V::Int(1)}).Op(0x43);  // InitObject {v: 7}
    a.Push({V::Int(1), V::Str("b"), V::Str("box"), V::Int(4), V::Str("_root")}).Op(aGetVariable);
    a.PushString("attachMovie").Op(aCallMethod).Op(aPop);
    a.PushString("after").Op(aTrace);
    TraceVar(a, "_root.b.v");

    GPtr<GMvMovieRoot> root = RunScript(a, 1, init.End().Finish());
    ASSERT_TRUE(root);
    // The timeline's instance of the symbol is constructed from the queue,
    // before the frame's script; the attached one inside attachMovie.
    EXPECT_EQ(Traces(), "ctor undefined\nctor 7\nafter\n7\n");
}

TEST_F(MovieClipMethodsTest, AnAttachedClipGetsItsInitObjectBetweenTheConstructEventAndTheConstructor)
{
    // Init actions of the symbol: Box = function () { trace("ctor " + this.v); };
    // Box.prototype.onConstruct = function () { trace("construct " + this.v); };
    // Object.registerClass("box", Box).
    ActionAssembler init;
    ActionAssembler::Label ctorEnd = init.NewLabel();
    init.PushString("Box").DefineFunction("", {}, ctorEnd);
    init.PushString("ctor ").Push({V::Str("this")}).Op(aGetVariable).PushString("v").Op(aGetMember);
    init.Op(aAdd2).Op(aTrace);
    init.Bind(ctorEnd).Op(aSetVariable);
    ActionAssembler::Label constructEnd = init.NewLabel();
    init.Push({V::Str("Box")}).Op(aGetVariable).PushString("prototype").Op(aGetMember).PushString("onConstruct");
    init.DefineFunction("", {}, constructEnd);
    init.PushString("construct ").Push({V::Str("this")}).Op(aGetVariable).PushString("v").Op(aGetMember);
    init.Op(aAdd2).Op(aTrace);
    init.Bind(constructEnd).Op(aSetMember);
    init.Push({V::Str("Box")}).Op(aGetVariable).Push({V::Str("box"), V::Int(2), V::Str("Object")});
    init.Op(aGetVariable).PushString("registerClass").Op(aCallMethod).Op(aPop);

    // attachMovie("box", "b", 1, {v: 1, onConstruct: function () { trace("carried"); }});
    // trace("after"). A handler carried in the init object arrives after the
    // event it would handle.
    ActionAssembler a;
    ActionAssembler::Label carriedEnd = a.NewLabel();
    a.Push({V::Str("v"), V::Int(1), V::Str("onConstruct")});
    a.DefineFunction("", {}, carriedEnd).PushString("carried").Op(aTrace).Bind(carriedEnd);
    a.Push({V::Int(2)}).Op(0x43);  // InitObject
    a.Push({V::Int(1), V::Str("b"), V::Str("box"), V::Int(4), V::Str("_root")}).Op(aGetVariable);
    a.PushString("attachMovie").Op(aCallMethod).Op(aPop);
    a.PushString("after").Op(aTrace);

    GPtr<GMvMovieRoot> root = RunScript(a, 1, init.End().Finish());
    ASSERT_TRUE(root);
    // The timeline's instance first (no init object), then the attached one.
    EXPECT_EQ(Traces(), "construct undefined\nctor undefined\nconstruct undefined\nctor 1\nafter\n");
}

TEST_F(MovieClipMethodsTest, TimelineClipsOfARegisteredClassHaveItsPrototypeBeforeTheFramesInitActions)
{
    // Frame 1, init actions of "box": Box = function () { trace("ctor"); };
    // Box.prototype.kind = "box"; Object.registerClass("box", Box).
    ActionAssembler init;
    ActionAssembler::Label bodyEnd = init.NewLabel();
    init.PushString("Box").DefineFunction("", {}, bodyEnd).PushString("ctor").Op(aTrace);
    init.Bind(bodyEnd).Op(aSetVariable);
    init.Push({V::Str("Box")}).Op(aGetVariable).PushString("prototype").Op(aGetMember);
    init.Push({V::Str("kind"), V::Str("box")}).Op(aSetMember);
    init.Push({V::Str("Box")}).Op(aGetVariable).Push({V::Str("box"), V::Int(2), V::Str("Object")});
    init.Op(aGetVariable).PushString("registerClass").Op(aCallMethod).Op(aPop);
    // Frame 2 places "box" as t; that frame's init actions (of another
    // symbol) already see its class: trace(_root.t.kind). Then the frame's
    // script: trace("frame").
    ActionAssembler later;
    TraceVar(later, "_root.t.kind");
    ActionAssembler frame;
    frame.PushString("frame").Op(aTrace);

    TagList empty;
    empty.ShowFrame().End();
    MovieWriter m = Movie(2);
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, empty))
        .Add(kExportAssets, tags::ExportAssets({{2, "box"}}))
        .Add(kDoInitAction, tags::DoInitAction(2, init.End().Finish()))
        .ShowFrame()
        .Add(kDefineSprite, tags::DefineSprite(3, 1, empty))
        .Add(kDoInitAction, tags::DoInitAction(3, later.End().Finish()))
        .Add(kPlaceObject2, tags::PlaceObject2(5, 2, nullptr, "t"))
        .Add(kDoAction, tags::DoAction(frame.End().Finish()))
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("class.swf", m);
    ASSERT_TRUE(root);
    root->Advance(0, 0);
    root->Advance(root->GetFrameTime(), 0);
    // Prototype before the init actions, constructor after them, once.
    EXPECT_EQ(Traces(), "box\nctor\nframe\n");
}

TEST_F(MovieClipMethodsTest, HandlerMethodsRunOnTheirEvents)
{
    // _root.timeline.onEnterFrame = function () { trace("frame"); }
    ActionAssembler a;
    ActionAssembler::Label bodyEnd = a.NewLabel();
    a.Push({V::Str("_root.timeline")}).Op(aGetVariable).PushString("onEnterFrame");
    a.DefineFunction("", {}, bodyEnd).PushString("frame").Op(aTrace).Bind(bodyEnd);
    a.Op(aSetMember);
    GPtr<GMvMovieRoot> root = RunScript(a, 3);
    ASSERT_TRUE(root);
    EXPECT_EQ(Traces(), "frame\nframe\n");
}

TEST_F(MovieClipMethodsTest, FramesThatJumpToEachOtherDoNotHangTheAdvance)
{
    // Frame 1 goes to frame 2, whose script goes back to frame 1: each jump
    // queues the other frame's script again.
    ActionAssembler forward, back;
    Call(forward, "_root", "nextFrame", {});
    forward.Op(aPop);
    Call(back, "_root", "prevFrame", {});
    back.Op(aPop);
    MovieWriter m = Movie(2);
    m.Add(kDoAction, tags::DoAction(forward.End().Finish()))
        .ShowFrame()
        .Add(kDoAction, tags::DoAction(back.End().Finish()))
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("pingpong.swf", m);
    ASSERT_TRUE(root);
    root->Advance(0, 0);
    EXPECT_TRUE(Log->Contains("queued actions in one run; the rest are dropped", GMvLog::Log_ScriptError));
    EXPECT_EQ(root->GetActionQueue().GetEntryCount(GMvActionPriority::AP_Frame), 0u);
}

TEST_F(MovieClipMethodsTest, RemovedClipsStillRunTheirUnloadHandlers)
{
    // c = createEmptyMovieClip("c", 1); c.onUnload = function () { trace(this._name + " gone"); };
    // c.removeMovieClip(); trace("removed");
    ActionAssembler a;
    Call(a, "_root", "createEmptyMovieClip", {V::Str("c"), V::Int(1)});
    a.Op(aPop);
    ActionAssembler::Label bodyEnd = a.NewLabel();
    a.Push({V::Str("_root.c")}).Op(aGetVariable).PushString("onUnload");
    a.DefineFunction("", {}, bodyEnd);
    a.Push({V::Str("this")}).Op(aGetVariable).PushString("_name").Op(aGetMember).PushString(" gone").Op(aAdd2);
    a.Op(aTrace).Bind(bodyEnd).Op(aSetMember);
    Call(a, "_root.c", "removeMovieClip", {});
    a.Op(aPop);
    a.PushString("removed").Op(aTrace);
    TraceVar(a, "_root.c");
    GPtr<GMvMovieRoot> root = RunScript(a);
    ASSERT_TRUE(root);
    EXPECT_EQ(Traces(), "removed\nundefined\nc gone\n");
}

TEST_F(MovieClipMethodsTest, AScriptThatRemovesItsTargetGoesOnWithIt)
{
    // createEmptyMovieClip("c", 1); tellTarget ("c") { removeMovieClip("_root.c"); trace(_name); }
    ActionAssembler a;
    Call(a, "_root", "createEmptyMovieClip", {V::Str("c"), V::Int(1)});
    a.Op(aPop);
    a.SetTarget("c");
    a.PushString("_root.c").Op(0x25);  // RemoveSprite
    TraceVar(a, "_name");
    a.SetTarget("");
    TraceVar(a, "_root.c");
    GPtr<GMvMovieRoot> root = RunScript(a);
    ASSERT_TRUE(root);
    EXPECT_EQ(Traces(), "c\nundefined\n");
}

TEST_F(MovieClipMethodsTest, AttachMovieOfAnImportedSymbolMakesTheExportersClip)
{
    // The library exports its sprite 7 as "part"; the importer has a sprite 7
    // of its own, so a look-up by the exporter's id would find the wrong one.
    ActionAssembler libFrame, ownFrame;
    libFrame.PushString("library clip").Op(aTrace).End();
    ownFrame.PushString("importer's own clip").Op(aTrace).End();
    TagList libBody, ownBody;
    libBody.Add(kDoAction, tags::DoAction(libFrame.Finish())).ShowFrame().End();
    ownBody.Add(kDoAction, tags::DoAction(ownFrame.Finish())).ShowFrame().End();
    MovieWriter lib = Movie(1);
    lib.Add(kDefineSprite, tags::DefineSprite(7, 1, libBody))
        .Add(kExportAssets, tags::ExportAssets({{7, "part"}}))
        .ShowFrame()
        .End();
    ASSERT_TRUE(WriteFile(Dir + "/lib.swf", lib.Build()));

    ActionAssembler a;
    TraceCall(a, "_root", "attachMovie", {V::Str("part"), V::Str("p"), V::Int(1)});
    MovieWriter m = Movie(1);
    m.Add(kImportAssets, tags::ImportAssets("lib.swf", {{2, "part"}}))
        .Add(kDefineSprite, tags::DefineSprite(7, 1, ownBody))
        .Add(kDoAction, tags::DoAction(a.End().Finish()))
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("importer.swf", m);
    ASSERT_TRUE(root) << Log->All();
    root->Advance(0, 0);
    EXPECT_EQ(Traces(), "_level0.p\nlibrary clip\n");
}

TEST_F(MovieClipMethodsTest, AClipRemovedBeforeItsParentReadsTheParentInItsUnloadHandler)
{
    // The unload handler runs from the queue after the script has removed
    // the clip and then its parent, whose last reference that was:
    // createEmptyMovieClip("p", 1); p.createEmptyMovieClip("c", 1);
    // p.c.onUnload = function () { trace("unload, parent " + this._parent._name); };
    // p.c.removeMovieClip(); p.removeMovieClip(); trace("removed");
    ActionAssembler a;
    Call(a, "_root", "createEmptyMovieClip", {V::Str("p"), V::Int(1)});
    a.Op(aPop);
    Call(a, "_root.p", "createEmptyMovieClip", {V::Str("c"), V::Int(1)});
    a.Op(aPop);
    ActionAssembler::Label bodyEnd = a.NewLabel();
    a.Push({V::Str("_root.p.c")}).Op(aGetVariable).PushString("onUnload");
    a.DefineFunction("", {}, bodyEnd);
    a.PushString("unload, parent ").Push({V::Str("this")}).Op(aGetVariable).PushString("_parent").Op(aGetMember);
    a.PushString("_name").Op(aGetMember).Op(aAdd2).Op(aTrace);
    a.Bind(bodyEnd).Op(aSetMember);
    for (const char* clip : {"_root.p.c", "_root.p"}) {
        Call(a, clip, "removeMovieClip", {});
        a.Op(aPop);
    }
    a.PushString("removed").Op(aTrace);
    GPtr<GMvMovieRoot> root = RunScript(a, 2);
    ASSERT_TRUE(root);
    EXPECT_EQ(Traces(), "removed\nunload, parent p\n");
}
