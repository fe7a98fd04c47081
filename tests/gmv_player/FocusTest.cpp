// Keyboard focus through the movie root and the Selection class: tab and
// arrow order, script focus moves and their broadcasts, focus that ends.
#include "InputFixture.h"

#include "Gmv/Player/GMvButtonCharacter.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "tools/SwfWriter/SwfButtonTags.h"

using namespace qv::swf;

class FocusTest : public InputTest
{
protected:
    // Buttons named b1..bN, each a 20-pixel square at the given pixel position.
    void PlayButtons(const std::vector<std::pair<int, int>>& positions, const Bytes& script = {})
    {
        MovieWriter m = Movie(1);
        AddSquare(m, 1);
        std::vector<ButtonRecord> records(1);
        records[0].states = ButtonRecord::Up | ButtonRecord::Over | ButtonRecord::Down | ButtonRecord::HitTest;
        records[0].characterId = 1;
        m.Add(kDefineButton2, tags::DefineButton2(2, records, {}));
        for (size_t i = 0; i < positions.size(); ++i) {
            Matrix at;
            at.translateX = positions[i].first * 20;
            at.translateY = positions[i].second * 20;
            m.Add(kPlaceObject2, tags::PlaceObject2(uint16_t(i + 1), 2, &at, "b" + std::to_string(i + 1)));
        }
        if (!script.empty())
            m.Add(kDoAction, tags::DoAction(script));
        m.ShowFrame().End();
        Root = Play("focus.swf", m);
        ASSERT_TRUE(Root);
        Root->Advance(0, 0);
    }
    std::string FocusName()
    {
        GMvASCharacter* f = Root->GetFocusedCharacter();
        return f ? std::string(f->GetName().ToCStr()) : "none";
    }
};

TEST_F(FocusTest, TabFollowsRowsAndShiftTabGoesBack)
{
    // Row one: b2 (x 0), b1 (x 60) with tops 20 twips apart; row two: b3.
    PlayButtons({{60, 1}, {0, 0}, {30, 40}});
    const char* forward[] = {"b2", "b1", "b3", "b2"};
    for (const char* expected : forward) {
        Key(9, true);
        Key(9, false);
        EXPECT_EQ(FocusName(), expected);
    }
    EXPECT_TRUE(Root->IsFocusRectShown());
    Key(9, true, 0, GMvEvent::Mod_Shift);
    EXPECT_EQ(FocusName(), "b3");  // from the first back to the last
}

TEST_F(FocusTest, ArrowsPickTheNearestInTheirBand)
{
    //  b1 (0,0)   b2 (100,0)
    //  b3 (0,100) b4 (100,100)   b5 (300,5)
    PlayButtons({{0, 0}, {100, 0}, {0, 100}, {100, 100}, {300, 5}});
    GMvASCharacter* b1 = Root->GetLevel0Movie()->GetDisplayList().GetCharacter(0)->ToASCharacter();
    Root->SetFocusTo(b1);
    struct Case
    {
        UInt32 Key;
        const char* Focus;
    };
    const Case cases[] = {{39, "b2"}, {39, "b5"}, {37, "b2"}, {40, "b4"}, {37, "b3"}, {38, "b1"}, {38, "b1"}};
    for (const Case& c : cases) {
        Key(c.Key, true);
        Key(c.Key, false);
        EXPECT_EQ(FocusName(), c.Focus) << c.Key;
    }
}

// Selection.moveFocus with an arrow moves like the key: with no focus
// rectangle shown and alwaysEnableArrowKeys off the arrow picks nothing,
// and the focus goes to the start character itself.
TEST_F(FocusTest, MoveFocusByArrowNeedsTheRectangleAsTheKeyDoes)
{
    // _global.gmvExtensions = true; trace(Selection.moveFocus("right", b1));
    ActionAssembler a;
    a.PushString("_global").Op(aGetVariable).PushString("gmvExtensions").Push({V::Bool(true)}).Op(aSetMember);
    a.PushString("b1").Op(aGetVariable).PushString("right").Push({V::Int(2), V::Str("Selection")}).Op(aGetVariable);
    a.PushString("moveFocus").Op(aCallMethod).Op(aTrace);
    PlayButtons({{0, 0}, {100, 0}}, a.End().Finish());
    EXPECT_EQ(Traces(), "_level0.b1\n");
    Root->Advance(0, 0);
    EXPECT_EQ(FocusName(), "b1");
}

TEST_F(FocusTest, AFocusedClipThatLeavesTakesTheFocusWithIt)
{
    PlayButtons({{0, 0}, {40, 0}});
    GMvASCharacter* b2 = Root->GetLevel0Movie()->GetDisplayList().GetCharacter(1)->ToASCharacter();
    Root->SetFocusTo(b2);
    EXPECT_EQ(FocusName(), "b2");
    Root->GetLevel0Movie()->RemoveDisplayObject(2, 2);
    EXPECT_EQ(Root->GetFocusedCharacter(), nullptr);
    EXPECT_FALSE(Root->IsFocusRectShown());
    // Tab goes on from nothing.
    Key(9, true);
    EXPECT_EQ(FocusName(), "b1");
}

TEST_F(FocusTest, FocusHandlersThatHandTheFocusBackAndForthEnd)
{
    // b1.onSetFocus = function () { Selection.setFocus(b2); } and the other
    // way round for b2: every change asks for the other one again.
    ActionAssembler a;
    for (const char* name : {"b1", "b2"}) {
        ActionAssembler::Label end = a.NewLabel();
        a.PushString(name).Op(aGetVariable).PushString("onSetFocus");
        a.DefineFunction("", {}, end);
        a.Push({V::Str(name[1] == '1' ? "b2" : "b1")}).Op(aGetVariable);
        a.Push({V::Int(1), V::Str("Selection")}).Op(aGetVariable);
        a.PushString("setFocus").Op(aCallMethod).Op(aPop).Bind(end);
        a.Op(aSetMember);
    }
    PlayButtons({{0, 0}, {40, 0}}, a.End().Finish());
    GMvDisplayList& list = Root->GetLevel0Movie()->GetDisplayList();
    Root->SetFocusTo(list.GetCharacter(0)->ToASCharacter());
    EXPECT_TRUE(Log->Contains("focus handlers keep moving the focus"));
    EXPECT_NE(Root->GetFocusedCharacter(), nullptr);
}

TEST_F(FocusTest, SelectionMovesAndReportsTheFocus)
{
    // l = {}; l.onSetFocus = function (o, n) { trace(o + " -> " + n); }; Selection.addListener(l);
    // trace(Selection.getFocus()); trace(Selection.setFocus(b1)); trace(Selection.getFocus());
    // trace(Selection.getCaretIndex()); trace(Selection.setFocus(null)); trace(Selection.getFocus());
    // trace(Selection.setFocus("nothing.here"));
    ActionAssembler a;
    a.PushString("l").Push({V::Int(0), V::Str("Object")}).Op(aNewObject).Op(aSetVariable);
    ActionAssembler::Label end = a.NewLabel();
    a.PushString("l").Op(aGetVariable).PushString("onSetFocus");
    a.DefineFunction("", {"o", "n"}, end);
    a.PushString("o").Op(aGetVariable).PushString(" -> ").Op(aAdd2).PushString("n").Op(aGetVariable).Op(aAdd2);
    a.Op(aTrace).Bind(end).Op(aSetMember);
    auto call = [&](const char* method, std::vector<V> args, bool trace) {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            a.Push({*it});
        a.Push({V::Int(int32_t(args.size())), V::Str("Selection")}).Op(aGetVariable);
        a.PushString(method).Op(aCallMethod).Op(trace ? aTrace : aPop);
    };
    a.PushString("l").Op(aGetVariable).Push({V::Int(1), V::Str("Selection")}).Op(aGetVariable);
    a.PushString("addListener").Op(aCallMethod).Op(aPop);
    call("getFocus", {}, true);
    a.PushString("b1").Op(aGetVariable).Push({V::Int(1), V::Str("Selection")}).Op(aGetVariable);
    a.PushString("setFocus").Op(aCallMethod).Op(aTrace);
    call("getFocus", {}, true);
    call("getCaretIndex", {}, true);
    call("setFocus", {V::Nul()}, true);
    call("getFocus", {}, true);
    call("setFocus", {V::Str("nothing.here")}, true);
    // A path names a target: "" is the calling clip, a root that takes no focus.
    call("setFocus", {V::Str("b1")}, true);
    call("setFocus", {V::Str("")}, true);
    call("getFocus", {}, true);
    PlayButtons({{0, 0}}, a.End().Finish());
    EXPECT_EQ(Traces(), "null\nnull -> _level0.b1\ntrue\n_level0.b1\n-1\n_level0.b1 -> null\ntrue\nnull\ntrue\n"
                        "null -> _level0.b1\ntrue\nfalse\n_level0.b1\n");
}

TEST_F(FocusTest, SelectionExtensionsSteerFocusKeys)
{
    // _global.gmvExtensions = true; trace(Selection.disableFocusKeys);
    // Selection.disableFocusKeys = true; trace(Selection.disableFocusKeys);
    ActionAssembler a;
    a.PushString("_global").Op(aGetVariable).PushString("gmvExtensions").Push({V::Bool(true)}).Op(aSetMember);
    a.PushString("Selection").Op(aGetVariable).PushString("disableFocusKeys").Op(aGetMember).Op(aTrace);
    a.PushString("Selection").Op(aGetVariable).PushString("disableFocusKeys").Push({V::Bool(true)}).Op(aSetMember);
    a.PushString("Selection").Op(aGetVariable).PushString("disableFocusKeys").Op(aGetMember).Op(aTrace);
    PlayButtons({{0, 0}, {40, 0}}, a.End().Finish());
    EXPECT_EQ(Traces(), "undefined\ntrue\n");
    Key(9, true);
    EXPECT_EQ(FocusName(), "none");  // Tab does not navigate any more
    Root->SetFocusOption(GMvMovieRoot::Opt_DisableFocusKeys, 2);
    Key(9, true);
    EXPECT_EQ(FocusName(), "b1");
}

TEST_F(FocusTest, KeyGetCodeIsTheKeyOfAFocusedButtonsKeyboardPress)
{
    // b1.onPress = function () { trace(Key.getCode()); }
    ActionAssembler a;
    ActionAssembler::Label end = a.NewLabel();
    a.PushString("b1").Op(aGetVariable).PushString("onPress");
    a.DefineFunction("", {}, end);
    a.Push({V::Int(0), V::Str("Key")}).Op(aGetVariable).PushString("getCode").Op(aCallMethod).Op(aTrace);
    a.Bind(end).Op(aSetMember);
    PlayButtons({{0, 0}}, a.End().Finish());
    Root->SetFocusTo(Root->GetLevel0Movie()->GetDisplayList().GetCharacter(0)->ToASCharacter());
    Key(65, true, 'a');
    Key(65, false, 'a');
    TakeTraces();
    // Enter on the focused button runs its press handler while the key is
    // being delivered, before the Key object's own listeners hear it.
    Key(13, true, 13);
    EXPECT_EQ(TakeTraces(), "13\n");
}

// A focus change whose queued entry the script time limit dropped is forgotten
// with it: the next change applies itself, not the dropped one.
TEST_F(FocusTest, AFocusChangeTheTimeLimitDroppedIsForgotten)
{
    // spin = true; setInterval(function () { if (spin) { spin = false; for (;;) {} } }, 10);
    ActionAssembler a;
    a.PushString("spin").Push({V::Bool(true)}).Op(aSetVariable);
    a.Push({V::Int(10)});
    ActionAssembler::Label end = a.NewLabel(), quiet = a.NewLabel(), spin = a.NewLabel();
    a.DefineFunction("", {}, end);
    a.PushString("spin").Op(aGetVariable).Op(aNot).If(quiet);
    a.PushString("spin").Push({V::Bool(false)}).Op(aSetVariable);
    a.Bind(spin).Jump(spin);
    a.Bind(quiet).Bind(end);
    a.Push({V::Int(2), V::Str("setInterval")}).Op(aCallFunction).Op(aPop);
    PlayButtons({{0, 0}, {40, 0}, {80, 0}}, a.End().Finish());
    Root->GetGlobalContext()->ScriptTimeLimitMs = 30;
    Root->SetFocusTo(Root->GetLevel0Movie()->GetDisplayList().GetCharacter(0)->ToASCharacter());

    // Tab's change to b2 is queued behind the timer that passes the limit.
    Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyDown, 9, 0, 0, 0));
    Root->Advance(0.05f, 0);
    Key(9, false);
    ASSERT_TRUE(Log->Contains("drops the")) << Log->All();
    EXPECT_EQ(FocusName(), "b1");
    // Shift+Tab from b1 goes back to the last button.
    Key(9, true, 0, GMvEvent::Mod_Shift);
    EXPECT_EQ(FocusName(), "b3");
}

TEST_F(FocusTest, AFocusHandlerMayComeFromAGetter)
{
    // b1.addProperty("onSetFocus", function () { return function (o) { trace("set " + o); }; }, null);
    ActionAssembler a;
    ActionAssembler::Label getterEnd = a.NewLabel(), handlerEnd = a.NewLabel();
    a.Push({V::Nul()});
    a.DefineFunction("", {}, getterEnd);
    a.DefineFunction("", {"o"}, handlerEnd);
    a.PushString("set ").PushString("o").Op(aGetVariable).Op(aAdd2).Op(aTrace);
    a.Bind(handlerEnd).Op(aReturn).Bind(getterEnd);
    a.PushString("onSetFocus").Push({V::Int(3), V::Str("b1")}).Op(aGetVariable);
    a.PushString("addProperty").Op(aCallMethod).Op(aPop);
    PlayButtons({{0, 0}, {40, 0}}, a.End().Finish());
    Root->SetFocusTo(Root->GetLevel0Movie()->GetDisplayList().GetCharacter(0)->ToASCharacter());
    EXPECT_EQ(FocusName(), "b1");
    EXPECT_EQ(Traces(), "set null\n") << Log->All();
}
