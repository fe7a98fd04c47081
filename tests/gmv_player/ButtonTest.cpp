// Buttons driven through the movie root: their states, the condition
// actions of each transition, key presses, the keyboard activation, their
// records and the Button class.
#include "InputFixture.h"

#include "Gmv/Player/GMvButtonCharacter.h"
#include "tools/SwfWriter/SwfButtonTags.h"

using namespace qv::swf;

namespace {

// Builds a script that pushes the text and traces it, so a transition shows up in the traces as
// the text plus a newline, for example "press\n".
Bytes TraceActions(const std::string& text)
{
    ActionAssembler a;
    a.PushString(text).Op(aTrace);
    return a.End().Finish();
}

}  // namespace

class ButtonTest : public InputTest
{
protected:
    // A 20-pixel button at the origin: one shape per state (ids 1 up,
    // 2 over, 3 down, 4 hit test), condition actions tracing each
    // transition and Enter's key press.
    GMvButtonCharacter* PlayButton(bool trackAsMenu, const Bytes& frameScript = {})
    {
        // The square shapes cover 0 to 400 twips, which is the 20-pixel box the pointer steps aim
        // at.
        MovieWriter m = Movie(1);
        for (uint16_t id = 1; id <= 4; ++id)
            AddSquare(m, id);
        std::vector<ButtonRecord> records(4);
        // Each record carries one distinct state bit, and record i+1 shows character i+1 at depth
        // i+1.
        const uint8_t states[4] = {0x01, 0x02, 0x04, 0x08};
        for (int i = 0; i < 4; ++i) {
            records[i].states = states[i];
            records[i].characterId = uint16_t(i + 1);
            records[i].depth = uint16_t(i + 1);
        }
        using C = ButtonCondAction;
        // The last action has no transition but key 13, so it fires on an Enter key press rather
        // than on a mouse transition.
        std::vector<ButtonCondAction> actions = {
            {C::IdleToOverUp, 0, TraceActions("rollOver")},      {C::OverUpToIdle, 0, TraceActions("rollOut")},
            {C::OverUpToOverDown, 0, TraceActions("press")},     {C::OverDownToOverUp, 0, TraceActions("release")},
            {C::OverDownToOutDown, 0, TraceActions("dragOut")},  {C::OutDownToOverDown, 0, TraceActions("dragOver")},
            {C::OutDownToIdle, 0, TraceActions("releaseOutside")}, {0, 13, TraceActions("enterKey")},
        };
        m.Add(kDefineButton2, tags::DefineButton2(10, records, actions, trackAsMenu))
            .Add(kPlaceObject2, tags::PlaceObject2(1, 10, nullptr, "btn"));
        // The optional frame script is added after the placement so it can reach "btn".
        if (!frameScript.empty())
            m.Add(kDoAction, tags::DoAction(frameScript));
        m.ShowFrame().End();
        Root = Play("button.swf", m);
        if (!Root)
            return nullptr;
        Root->Advance(0, 0);
        TakeTraces();
        GMvCharacter* ch = Root->GetLevel0Movie()->GetDisplayList().GetCharacter(0);
        // Returns null unless the first child is a button, which each test asserts before use.
        return ch && ch->GetObjectType() == GMvCharacter::Object_Button ? static_cast<GMvButtonCharacter*>(ch)
                                                                         : nullptr;
    }

    // One pointer action, plus the traces and the button state expected right after it.
    struct Step
    {
        const char* What;
        float X, Y;
        int Button;  // -1 move, 0 release, 1 press
        const char* Traces;
        GMvButtonCharacter::ButtonState State;
    };
    void RunSteps(GMvButtonCharacter* button, const std::vector<Step>& steps)
    {
        for (const Step& s : steps) {
            if (s.Button < 0)
                Move(s.X, s.Y);
            else
                Press(s.X, s.Y, s.Button == 1);
            // TakeTraces also clears the traces, so each step is checked only against its own
            // output.
            EXPECT_EQ(TakeTraces(), s.Traces) << s.What;
            EXPECT_EQ(button->GetButtonState(), s.State) << s.What;
        }
    }
};

// (10,10) lies inside the 20-pixel square and (50,50) outside it. While the button is held and
// dragged off it reports State_Over, and a release outside returns it to State_Up.
TEST_F(ButtonTest, MouseTransitionsChangeTheStateAndRunTheirConditionActions)
{
    GMvButtonCharacter* button = PlayButton(false);
    ASSERT_TRUE(button) << Log->All();
    using B = GMvButtonCharacter;
    RunSteps(button, {
        {"move onto", 10, 10, -1, "rollOver\n", B::State_Over},
        {"press", 10, 10, 1, "press\n", B::State_Down},
        {"drag off", 50, 50, -1, "dragOut\n", B::State_Over},
        {"drag back", 10, 10, -1, "dragOver\n", B::State_Down},
        {"release inside", 10, 10, 0, "release\n", B::State_Over},
        {"press again", 10, 10, 1, "press\n", B::State_Down},
        {"drag off again", 50, 50, -1, "dragOut\n", B::State_Over},
        {"release outside", 50, 50, 0, "releaseOutside\n", B::State_Up},
        {"move onto again", 10, 10, -1, "rollOver\n", B::State_Over},
        {"move off", 50, 50, -1, "rollOut\n", B::State_Up},
    });
}

// Unlike the plain button, a menu button falls to State_Up as soon as it is dragged off while
// pressed.
TEST_F(ButtonTest, AMenuButtonLetsGoWhenDraggedOff)
{
    GMvButtonCharacter* button = PlayButton(true);
    ASSERT_TRUE(button);
    using B = GMvButtonCharacter;
    RunSteps(button, {
        {"move onto", 10, 10, -1, "rollOver\n", B::State_Over},
        {"press", 10, 10, 1, "press\n", B::State_Down},
        {"drag off", 50, 50, -1, "dragOut\n", B::State_Up},
        // A menu item released outside sends nothing.
        {"release outside", 50, 50, 0, "", B::State_Up},
    });
}

TEST_F(ButtonTest, StatesShowTheirRecordsAndOnlyTheHitRecordsAreHit)
{
    GMvButtonCharacter* button = PlayButton(false);
    ASSERT_TRUE(button);
    // Displayed records follow the state; bounds too.
    EXPECT_EQ(button->GetBounds(GMatrix2D()), GRectF(0, 0, 400, 400));
    EXPECT_EQ(button->GetStateBounds(GMatrix2D(), GMvButtonCharacter::Bounds_HitTest), GRectF(0, 0, 400, 400));
    EXPECT_EQ(button->GetFocusRect(), GRectF(0, 0, 400, 400));
    // Hit testing uses twips: (200,200) is inside and (500,200) is past the 400 edge.
    EXPECT_EQ(Root->GetTopMostEntity(GPointF(200, 200), false), button);
    EXPECT_EQ(Root->GetTopMostEntity(GPointF(500, 200), false), nullptr);
    EXPECT_TRUE(button->PointTestLocal(GPointF(200, 200), GMvCharacter::PointTest_Shape));
    EXPECT_FALSE(button->PointTestLocal(GPointF(401, 200), 0));
    // A disabled button ignores button events but is still hit.
    button->SetASFlag(GMvASCharacter::Flag_Enabled, false);
    Move(10, 10);
    EXPECT_EQ(TakeTraces(), "");
    EXPECT_EQ(button->GetButtonState(), GMvButtonCharacter::State_Up);
}

TEST_F(ButtonTest, RecordsAreOrderedByDepthAndOddFieldsAreMended)
{
    MovieWriter m = Movie(1);
    AddSquare(m, 1);
    std::vector<ButtonRecord> records(3);
    records[0].states = 0x01;
    records[0].characterId = 1;
    records[0].depth = 3;
    records[0].blendMode = 20;
    records[1].states = 0x01;
    records[1].characterId = 1;
    records[1].depth = 1;
    records[2].states = 0x08;  // the only hit record names nothing
    records[2].characterId = 99;
    records[2].depth = 2;
    m.Add(kDefineButton2, tags::DefineButton2(10, records, {}))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 10))
        .ShowFrame()
        .End();
    Root = Play("records.swf", m);
    ASSERT_TRUE(Root);
    GMvButtonCharacter* button = static_cast<GMvButtonCharacter*>(Root->GetLevel0Movie()->GetDisplayList().GetCharacter(0));
    ASSERT_EQ(button->GetObjectType(), GMvCharacter::Object_Button);
    // The records come back sorted by depth as 1, 2, 3, although the tag lists depths 3, 1, 2.
    const auto& defRecords = static_cast<GMvButtonCharacterDef*>(button->GetCharacterDef())->GetRecords();
    ASSERT_EQ(defRecords.size(), 3u);
    EXPECT_EQ(defRecords[0].Depth, 1);
    EXPECT_EQ(defRecords[1].Depth, 2);
    EXPECT_EQ(defRecords[2].Depth, 3);
    EXPECT_EQ(defRecords[2].BlendMode, 1);
    EXPECT_EQ(defRecords[0].States, GMvButtonCharacterDef::State_Up);
    EXPECT_EQ(defRecords[1].States, GMvButtonCharacterDef::State_HitTest);
    // After sorting, index 1 is the hit record, and character 99 is not defined, so it has no
    // character and nothing can be hit.
    EXPECT_EQ(button->GetRecordCharacter(1), nullptr);
    EXPECT_EQ(Root->GetTopMostEntity(GPointF(200, 200), false), nullptr);
}

// A first-form button's single action list: pressing traces nothing, and only the release traces
// "clicked".
TEST_F(ButtonTest, DefineButtonActionsRunOnReleaseOnly)
{
    MovieWriter m = Movie(1);
    AddSquare(m, 1);
    std::vector<ButtonRecord> records(1);
    records[0].states = ButtonRecord::Up | ButtonRecord::Over | ButtonRecord::Down | ButtonRecord::HitTest;
    records[0].characterId = 1;
    m.Add(kDefineButton, tags::DefineButton(10, records, TraceActions("clicked")))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 10))
        .ShowFrame()
        .End();
    Root = Play("button1.swf", m);
    ASSERT_TRUE(Root);
    Move(10, 10);
    Press(10, 10, true);
    EXPECT_EQ(TakeTraces(), "");
    Press(10, 10, false);
    EXPECT_EQ(TakeTraces(), "clicked\n");
}

TEST_F(ButtonTest, KeyPressesAndTheFocusedButtonsActivation)
{
    GMvButtonCharacter* button = PlayButton(false);
    ASSERT_TRUE(button);
    // A key-press condition fires wherever the mouse is; other keys do not.
    Key(32, true, ' ');
    EXPECT_EQ(TakeTraces(), "");
    // Enter matches the key-13 condition while the mouse is away from the button.
    Key(13, true, 13);
    EXPECT_EQ(TakeTraces(), "enterKey\n");
    Key(13, false, 13);

    // Focused with the focus rectangle shown, Enter presses and releases it.
    Root->SetFocusTo(button);
    EXPECT_TRUE(Root->HasFocusRect(button));
    // A zero-time advance runs the rollOver queued by gaining the focus.
    Root->Advance(0, 0);
    EXPECT_EQ(TakeTraces(), "rollOver\n");  // a button that gains the focus rolls over
    Key(13, true, 13);
    // The key condition traces first, then the press and the release that Enter sends to the
    // focused button.
    EXPECT_EQ(TakeTraces(), "enterKey\npress\nrelease\n");
    Key(13, false, 13);
    // The mouse moving hides the rectangle: the button rolls out.
    Move(60, 60);
    EXPECT_FALSE(Root->IsFocusRectShown());
    EXPECT_EQ(TakeTraces(), "rollOut\n");
}

TEST_F(ButtonTest, EnterOnAFocusedButtonAdvancesTheMovieBetweenPressAndRelease)
{
    // The press asks for a movie in level 1; the movie advances by no time
    // before the release, so the release finds the level loaded.
    MovieWriter level = Movie(1);
    level.ShowFrame().End();
    // The level movie is written beside the main one so the press action can load it by its bare
    // name.
    ASSERT_TRUE(WriteFile(Dir + "/level.swf", level.Build()));
    MovieWriter m = Movie(1);
    AddSquare(m, 1);
    std::vector<ButtonRecord> records(1);
    records[0].states = ButtonRecord::Up | ButtonRecord::Over | ButtonRecord::Down | ButtonRecord::HitTest;
    records[0].characterId = 1;
    ActionAssembler press, release;
    // The press loads level.swf into _level1.
    press.GetUrl("level.swf", "_level1");
    // The release traces what op 0x44 gives for _level1; the expected "movieclip" appears only if
    // the level is loaded by then.
    release.PushString("_level1").Op(aGetVariable).Op(0x44).Op(aTrace);
    using C = ButtonCondAction;
    const std::vector<ButtonCondAction> actions = {
        {C::OverUpToOverDown, 0, press.End().Finish()},
        {C::OverDownToOverUp, 0, release.End().Finish()},
    };
    m.Add(kDefineButton2, tags::DefineButton2(10, records, actions, false))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 10, nullptr, "btn"))
        .ShowFrame()
        .End();
    Root = Play("enter.swf", m);
    ASSERT_TRUE(Root);
    Root->Advance(0, 0);
    GMvCharacter* button = Root->GetLevel0Movie()->GetDisplayList().GetCharacter(0);
    ASSERT_TRUE(button && button->GetObjectType() == GMvCharacter::Object_Button);
    Root->SetFocusTo(static_cast<GMvButtonCharacter*>(button));
    Root->Advance(0, 0);
    TakeTraces();
    // Enter sends both the press and the release to the focused button.
    Key(13, true, 13);
    EXPECT_EQ(TakeTraces(), "movieclip\n") << Log->All();
    EXPECT_TRUE(Root->GetLevelMovie(1));
}

TEST_F(ButtonTest, HandlerMethodsAndTheButtonClass)
{
    // btn.onPress = function () { trace("onPress"); }; trace(btn.useHandCursor);
    // b = new Button(); trace(b.useHandCursor); trace(btn._currentframe); trace(btn.getDepth());
    ActionAssembler a;
    SetTracer(a, "btn", "onPress", "onPress");
    a.PushString("btn").Op(aGetVariable).PushString("useHandCursor").Op(aGetMember).Op(aTrace);
    // A Button made with no arguments, stored in b, so the class's useHandCursor can be read apart
    // from an instance on the stage.
    a.PushString("b").Push({V::Int(0), V::Str("Button")}).Op(aNewObject).Op(aSetVariable);
    a.PushString("b").Op(aGetVariable).PushString("useHandCursor").Op(aGetMember).Op(aTrace);
    a.PushString("btn").Op(aGetVariable).PushString("_currentframe").Op(aGetMember).Op(aTrace);
    a.Push({V::Int(0), V::Str("btn")}).Op(aGetVariable).PushString("getDepth").Op(aCallMethod).Op(aTrace);
    GMvButtonCharacter* button = PlayButton(false, a.End().Finish());
    ASSERT_TRUE(button);
    // Both useHandCursor reads give true, _currentframe is undefined on a button, and timeline
    // depth 1 reports as 1 − 16384 = −16383.
    EXPECT_EQ(Traces(), "true\ntrue\nundefined\n-16383\n");
    EXPECT_TRUE(button->IsUsingHandCursor());
    Move(10, 10);
    TakeTraces();
    Press(10, 10, true);
    // The condition action's trace comes before the onPress handler's.
    EXPECT_EQ(TakeTraces(), "press\nonPress\n");
}
