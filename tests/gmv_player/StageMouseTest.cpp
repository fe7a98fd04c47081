// The Stage and Mouse classes: the view's size and layout as scripts see
// and set it, resize broadcasts, mouse listeners and the extension members.
#include "InputFixture.h"

#include "Gmv/Script/GASGlobalContext.h"

using namespace qv::swf;

class StageMouseTest : public InputTest
{
protected:
    // A 100 x 100 pixel movie whose second frame runs the script; the
    // viewport is set in between.
    void PlayInSecondFrame(ActionAssembler& a)
    {
        MovieWriter m = Movie(2);
        m.ShowFrame().Add(kDoAction, tags::DoAction(a.End().Finish())).ShowFrame().End();
        Root = Play("stage.swf", m);
        ASSERT_TRUE(Root);
        Root->SetViewport(GViewport(200, 100, 0, 0, 200, 100));
        Root->Advance(Root->GetFrameTime(), 0);
    }
    static void TraceMember(ActionAssembler& a, const char* object, const char* member)
    {
        a.PushString(object).Op(aGetVariable).PushString(member).Op(aGetMember).Op(aTrace);
    }
    static void SetMember(ActionAssembler& a, const char* object, const char* member, const V& value)
    {
        a.PushString(object).Op(aGetVariable).PushString(member).Push({value}).Op(aSetMember);
    }
};

TEST_F(StageMouseTest, StageReadsAndSetsTheView)
{
    ActionAssembler a;
    // l = {}; l.onResize = function () { trace("resize"); }; Stage.addListener(l);
    a.PushString("l").Push({V::Int(0), V::Str("Object")}).Op(aNewObject).Op(aSetVariable);
    SetTracer(a, "l", "onResize", "resize");
    a.PushString("l").Op(aGetVariable).Push({V::Int(1), V::Str("Stage")}).Op(aGetVariable);
    a.PushString("addListener").Op(aCallMethod).Op(aPop);
    TraceMember(a, "Stage", "width");   // show all in 200 x 100: 200 pixels of movie width
    TraceMember(a, "Stage", "height");
    TraceMember(a, "Stage", "scaleMode");
    SetMember(a, "Stage", "width", V::Int(5));
    TraceMember(a, "Stage", "width");
    const struct
    {
        const char* Member;
        const char* Written;
    } writes[] = {{"align", "tl"}, {"align", "BR"}, {"align", "x"}, {"scaleMode", "fit"}, {"scaleMode", "NOSCALE"}};
    for (const auto& w : writes) {
        SetMember(a, "Stage", w.Member, V::Str(w.Written));
        TraceMember(a, "Stage", w.Member);
    }
    PlayInSecondFrame(a);
    EXPECT_EQ(Traces(), "200\n100\nshowAll\n200\nLT\nRB\n\nshowAll\nresize\nnoScale\n");
    TakeTraces();
    // The host's viewport change reaches the listener through the queue.
    Root->SetViewport(GViewport(300, 100, 0, 0, 300, 100));
    EXPECT_EQ(TakeTraces(), "");
    Root->Advance(0, 0);
    EXPECT_EQ(TakeTraces(), "resize\n");
}

// Raw reads of the view members answer as member reads do: an object whose
// prototype is the Stage class reads them through the class's raw read.
TEST_F(StageMouseTest, TheViewMembersAnswerRawReads)
{
    ActionAssembler a;
    ActionAssembler::Label end = a.NewLabel();
    a.PushString("Stage").Op(aGetVariable).With(end);
    a.PushString("width").Op(aGetVariable).Op(aTrace);
    a.Bind(end);
    a.PushString("o").Push({V::Int(0), V::Str("Object")}).Op(aNewObject).Op(aSetVariable);
    a.PushString("o").Op(aGetVariable).PushString("__proto__").PushString("Stage").Op(aGetVariable).Op(aSetMember);
    for (const char* member : {"width", "height", "scaleMode"})
        TraceMember(a, "o", member);
    PlayInSecondFrame(a);
    EXPECT_EQ(Traces(), "200\n200\n100\nshowAll\n");
}

// The visible width is the twips' span converted, not the difference of
// the converted edges: with a right-aligned unscaled view of a frame 1999
// twips wide, 2.5 times 16 pixels is 40 pixels (the edges' pixels give 39).
TEST_F(StageMouseTest, TheVisibleSizeIsTheSpanInTwipsConverted)
{
    ActionAssembler a;
    SetMember(a, "Stage", "scaleMode", V::Str("noScale"));
    SetMember(a, "Stage", "align", V::Str("R"));
    TraceMember(a, "Stage", "width");
    TraceMember(a, "Stage", "height");
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({0, 1999, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(2);
    m.ShowFrame().Add(kDoAction, tags::DoAction(a.End().Finish())).ShowFrame().End();
    Root = Play("span.swf", m);
    ASSERT_TRUE(Root);
    GViewport view(16, 20, 0, 0, 16, 20);
    view.Scale = 2.5f;
    Root->SetViewport(view);
    Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(Traces(), "40\n50\n");
}

// The rectangle members are made by the Rectangle class the movie sees, as
// "new flash.geom.Rectangle()" would make them, then given the numbers.
TEST_F(StageMouseTest, StageRectanglesComeFromTheRectangleClassOfTheMovie)
{
    ActionAssembler a;
    SetMember(a, "_global", "gmvExtensions", V::Bool(true));
    ActionAssembler::Label end = a.NewLabel();
    a.PushString("flash").Op(aGetVariable).PushString("geom").Op(aGetMember).PushString("Rectangle");
    a.DefineFunction("", {}, end).PushString("this").Op(aGetVariable).PushString("mine").PushString("yes");
    a.Op(aSetMember).Bind(end).Op(aSetMember);
    for (const char* member : {"mine", "width"}) {
        a.PushString("Stage").Op(aGetVariable).PushString("visibleRect").Op(aGetMember);
        a.PushString(member).Op(aGetMember).Op(aTrace);
    }
    PlayInSecondFrame(a);
    EXPECT_EQ(Traces(), "yes\n200\n");
}

TEST_F(StageMouseTest, MouseListenersAndExtensionMembers)
{
    ActionAssembler a;
    a.PushString("l").Push({V::Int(0), V::Str("Object")}).Op(aNewObject).Op(aSetVariable);
    SetTracer(a, "l", "onMouseDown", "mdown");
    SetTracer(a, "l", "onMouseUp", "mup");
    for (int i = 0; i < 2; ++i) {  // twice: still one entry
        a.PushString("l").Op(aGetVariable).Push({V::Int(1), V::Str("Mouse")}).Op(aGetVariable);
        a.PushString("addListener").Op(aCallMethod).Op(aPop);
    }
    a.Push({V::Int(0), V::Str("Mouse")}).Op(aGetVariable).PushString("show").Op(aCallMethod).Op(aTrace);
    // Without the listener object: the messages as users know them.
    for (const char* method : {"addListener", "removeListener"})
        a.Push({V::Int(0), V::Str("Mouse")}).Op(aGetVariable).PushString(method).Op(aCallMethod).Op(aPop);
    TraceMember(a, "Mouse", "LEFT");  // no extensions: an ordinary (missing) member
    SetMember(a, "_global", "gmvExtensions", V::Bool(true));
    TraceMember(a, "Mouse", "LEFT");
    TraceMember(a, "Mouse", "IBEAM");
    PlayInSecondFrame(a);
    EXPECT_EQ(Traces(), "undefined\nundefined\n1\n2\n");
    EXPECT_TRUE(Log->Contains("no user event handler interface is installed; Mouse.show failed"));
    EXPECT_TRUE(Log->Contains("Error: Mouse.addListener needs one argument (the listener object)\n"));
    EXPECT_TRUE(Log->Contains("Error: Mouse.removeListener needs one Argument (the listener object)\n"));
    TakeTraces();
    Press(10, 10, true);
    EXPECT_EQ(TakeTraces(), "mdown\n");
    Press(10, 10, false);
    EXPECT_EQ(TakeTraces(), "mup\n");
}

TEST_F(StageMouseTest, WithoutAHostViewportTheStageIsTheMoviesSize)
{
    ActionAssembler a;
    TraceMember(a, "Stage", "width");
    TraceMember(a, "Stage", "height");
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({0, 3200, 0, 1000}).SetFrameRate(12 << 8).SetFrameCount(1);  // 160 x 50 pixels
    m.Add(kDoAction, tags::DoAction(a.End().Finish())).ShowFrame().End();
    Root = Play("ownsize.swf", m);
    ASSERT_TRUE(Root);
    EXPECT_EQ(Traces(), "160\n50\n");
    EXPECT_TRUE(Root->IsViewportSet());
    EXPECT_EQ(Root->GetViewport().BufferWidth, 160);
    EXPECT_EQ(Root->GetViewport().Height, 50);
}

TEST_F(StageMouseTest, TheMoviesOwnRectangleIsInPixels)
{
    ActionAssembler a;
    SetMember(a, "_global", "gmvExtensions", V::Bool(true));
    for (const char* member : {"width", "height"}) {
        a.PushString("Stage").Op(aGetVariable).PushString("originalRect").Op(aGetMember);
        a.PushString(member).Op(aGetMember).Op(aTrace);
    }
    MovieWriter m(Signature::Fws, 8);
    m.SetFrameRect({0, 11000, 0, 8000}).SetFrameRate(12 << 8).SetFrameCount(1);  // 550 x 400 pixels
    m.Add(kDoAction, tags::DoAction(a.End().Finish())).ShowFrame().End();
    Root = Play("original.swf", m);
    ASSERT_TRUE(Root);
    Root->SetViewport(GViewport(1100, 400, 0, 0, 1100, 400));  // the view is not the movie
    EXPECT_EQ(Traces(), "550\n400\n");
}

// The static classes still make instances: their methods are placeholders.
TEST_F(StageMouseTest, StaticClassesMakeQuietInstances)
{
    const struct
    {
        const char* Class;
        const char* Method;
    } classes[] = {{"Stage", "addListener"}, {"Mouse", "hide"}, {"Selection", "getFocus"}};
    ActionAssembler a;
    for (const auto& c : classes) {
        a.PushString("o").Push({V::Int(0), V::Str(c.Class)}).Op(aNewObject).Op(aSetVariable);
        a.PushString("o").Op(aGetVariable).Op(0x44).Op(aTrace);  // typeof
        a.Push({V::Int(0), V::Str("o")}).Op(aGetVariable).PushString(c.Method).Op(aCallMethod).Op(aTrace);
    }
    PlayInSecondFrame(a);
    EXPECT_EQ(Traces(), "object\nundefined\nobject\nundefined\nobject\nundefined\n");
    EXPECT_FALSE(Log->Contains("Error")) << Log->All();
}

TEST_F(StageMouseTest, WithoutExtensionsListenersHearTheLeftButtonOnly)
{
    ActionAssembler a;
    a.PushString("l").Push({V::Int(0), V::Str("Object")}).Op(aNewObject).Op(aSetVariable);
    // Handlers that take the button: with the extensions they hear every one.
    for (const char* event : {"onMouseDown", "onMouseUp"}) {
        ActionAssembler::Label end = a.NewLabel();
        a.PushString("l").Op(aGetVariable).PushString(event);
        a.DefineFunction("", {"button"}, end).PushString(event[7] == 'D' ? "down" : "up").Op(aTrace).Bind(end);
        a.Op(aSetMember);
    }
    a.PushString("l").Op(aGetVariable).Push({V::Int(1), V::Str("Mouse")}).Op(aGetVariable);
    a.PushString("addListener").Op(aCallMethod).Op(aPop);
    PlayInSecondFrame(a);
    auto click = [this](UInt32 button) {
        for (UInt32 type : {GMvEvent::MouseDown, GMvEvent::MouseUp}) {
            Root->HandleEvent(GMvEvent::Mouse(type, 10, 10, button));
            Root->Advance(0, 0);
        }
        return TakeTraces();
    };
    const struct
    {
        bool Extensions;
        UInt32 Button;  // 0 left, 1 right, 2 middle
        const char* Heard;
    } cases[] = {{false, 1, ""}, {false, 2, ""}, {false, 0, "down\nup\n"}, {true, 1, "down\nup\n"},
                 {true, 2, "down\nup\n"}};
    for (const auto& c : cases) {
        Root->GetGlobalContext()->SetGmvExtensions(c.Extensions ? 1 : 2);
        EXPECT_EQ(click(c.Button), c.Heard) << c.Button << (c.Extensions ? " with extensions" : "");
    }
}
