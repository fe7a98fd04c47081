// Host input reaching a movie: the input ring, the mouse states and the
// routing of mouse and key events to clips and listeners.
#include "InputFixture.h"

#include "Gmv/Player/GMvInputEventQueue.h"
#include "Gmv/Script/GASGlobalContext.h"

using namespace qv::swf;

TEST(InputEventQueueTest, AFullRingLosesItsOldestEntry)
{
    GMvInputEventQueue q;
    // One hundred and one keys go into a ring that holds 100, so the key with code 1 is pushed out
    // and the count stays at 100.
    for (UInt16 code = 1; code <= 101; ++code)
        q.AddKey(code, 0, 0, true, 0);
    EXPECT_EQ(q.GetCount(), 100u);
    // Entries come out oldest first, from code 2 up to code 101.
    for (UInt16 code = 2; code <= 101; ++code) {
        const GMvInputEntry* e = q.GetEntry();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->KeyCode, code);
    }
    // After the last entry is taken, GetEntry returns nullptr.
    EXPECT_EQ(q.GetEntry(), nullptr);
}

TEST(InputEventQueueTest, MovesAreCoalescedAndAPressCarriesItsOwnPosition)
{
    GMvInputEventQueue q;
    // Both moves of mouse 0 wait outside the ring as one pending move, and the later one replaces
    // the earlier.
    q.AddMouseMove(0, 200, 200);
    q.AddMouseMove(0, 400, 400);
    // Mouse 1 has its own pending move, so it survives the press of mouse 0.
    q.AddMouseMove(1, 10, 20);
    q.AddMouseButton(0, 600, 600, 1, 0);
    // The press comes out first with its own 600 rather than the pending move's 400, because
    // pending moves are only made into entries once the ring is empty.
    const GMvInputEntry* e = q.GetEntry();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->IsButton());
    EXPECT_EQ(e->X, 600);
    // Mouse 0's move was dropped by its press; mouse 1's is made once the
    // ring is empty.
    e = q.GetEntry();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->IsMove());
    EXPECT_EQ(e->MouseIndex, 1);
    EXPECT_EQ(e->Y, 20);
    EXPECT_EQ(q.GetEntry(), nullptr);

    // A burst of moves never pushes a key out.
    q.AddKey(65, 'a', 'a', true, 0);
    // Five hundred moves after a key still leave the key first: moves merge into one pending move
    // instead of filling the ring.
    for (int i = 0; i < 500; ++i)
        q.AddMouseMove(0, float(i), 0);
    e = q.GetEntry();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->KeyCode, 65);
    e = q.GetEntry();
    ASSERT_TRUE(e);
    // The single move that follows carries the last x of the burst, 499.
    EXPECT_EQ(e->X, 499);
}

TEST_F(InputTest, HostEventsAreQueuedByKind)
{
    MovieWriter m = Movie(1);
    m.ShowFrame().End();
    Root = Play("empty.swf", m);
    ASSERT_TRUE(Root);
    // The test reads the queue directly, so entry counts can be checked without advancing the
    // movie.
    GMvInputEventQueue& q = Root->GetInputQueue();

    struct Case
    {
        GMvEvent Event;
        UInt32 Result;
        unsigned Entries;  // queued entries (moves stay pending)
    };
    // A key down with a character adds two entries: the key and the character. A delete, a key up,
    // a character, a press or a wheel adds one entry. A move is queued but stays pending, so it
    // adds none. A move of mouse index 1 is ignored, and focus is answered with Result_Focus.
    const Case cases[] = {
        {GMvEvent::Key(GMvEvent::KeyDown, 65, 'a', 'a'), GMvEvent::Result_Queued, 2},  // key and character
        {GMvEvent::Key(GMvEvent::KeyDown, 46, 127, 127), GMvEvent::Result_Queued, 1},  // delete: no character
        {GMvEvent::Key(GMvEvent::KeyUp, 65, 'a', 'a'), GMvEvent::Result_Queued, 1},
        {GMvEvent::Character(0x3042), GMvEvent::Result_Queued, 1},
        {GMvEvent::Mouse(GMvEvent::MouseDown, 1, 1), GMvEvent::Result_Queued, 1},
        {GMvEvent::Wheel(1, 1, 3), GMvEvent::Result_Queued, 1},
        {GMvEvent::Mouse(GMvEvent::MouseMove, 1, 1), GMvEvent::Result_Queued, 0},
        {GMvEvent::Mouse(GMvEvent::MouseMove, 1, 1, 0, 1), GMvEvent::Result_Ignored, 0},  // one mouse only
        {GMvEvent::Focus(true), GMvEvent::Result_Focus, 0},
    };
    for (const Case& c : cases) {
        // Clearing before each case makes every count belong to that one event alone.
        q.Clear();
        EXPECT_EQ(Root->HandleEvent(c.Event), c.Result) << c.Event.Type;
        EXPECT_EQ(q.GetCount(), c.Entries) << c.Event.Type;
    }

    // Without the movie focus only the focus event is taken.
    q.Clear();
    // Losing focus is itself answered with Result_Ignored, and the press after it is dropped
    // without an entry.
    EXPECT_EQ(Root->HandleEvent(GMvEvent::Focus(false)), GMvEvent::Result_Ignored);
    EXPECT_EQ(Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseDown, 1, 1)), GMvEvent::Result_Ignored);
    EXPECT_EQ(q.GetCount(), 0u);
    // Focus is taken back here so that the NotifyMouseState step below queues its presses.
    EXPECT_EQ(Root->HandleEvent(GMvEvent::Focus(true)), GMvEvent::Result_Focus);

    // Two buttons going down together: two presses, the left one first.
    q.Clear();
    // Button mask 3 has two bits set, so it becomes two separate press entries: mask 1 and then
    // mask 2.
    Root->NotifyMouseState(5, 6, 3);
    const GMvInputEntry* e = q.GetEntry();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Buttons, 1);
    e = q.GetEntry();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Buttons, 2);
}

TEST_F(InputTest, MouseStateFollowsTheDrainedEntries)
{
    MovieWriter m = Movie(1);
    m.ShowFrame().End();
    Root = Play("empty.swf", m);
    ASSERT_TRUE(Root);
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseMove, 12, 34));
    // The button argument 1 shows up in the mouse state as mask value 2.
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseDown, 15, 30, 1));
    float x = 0, y = 0;
    unsigned buttons = 0;
    ASSERT_TRUE(Root->GetMouseState(0, &x, &y, &buttons));
    // HandleEvent only queues the input; the mouse state changes when Advance drains the queue.
    EXPECT_EQ(buttons, 0u);  // nothing happens before the advance
    Root->Advance(0, 0);
    ASSERT_TRUE(Root->GetMouseState(0, &x, &y, &buttons));
    EXPECT_FLOAT_EQ(x, 15);
    EXPECT_FLOAT_EQ(y, 30);
    EXPECT_EQ(buttons, 2u);
    // Only one mouse is tracked, so asking for index 1 fails.
    EXPECT_FALSE(Root->GetMouseState(1, &x, nullptr, nullptr));
    Root->HandleEvent(GMvEvent::Mouse(GMvEvent::MouseUp, 15, 30, 1));
    Root->Advance(0, 0);
    // Null output pointers are allowed here, and only the buttons are read.
    Root->GetMouseState(0, nullptr, nullptr, &buttons);
    EXPECT_EQ(buttons, 0u);
}

TEST_F(InputTest, AButtonLikeClipGetsItsEventsAndShowsItsStateFrames)
{
    // A clip with frames "_up", "_over" and "_down" and tracing handlers.
    TagList frames;
    // Frames 0, 1 and 2 carry the labels _up, _over and _down. The shape placed on frame 0 gives
    // the clip an area the mouse can hit.
    frames.Add(kPlaceObject2, tags::PlaceObject2(1, 1)).Add(kFrameLabel, tags::FrameLabel("_up")).ShowFrame();
    frames.Add(kFrameLabel, tags::FrameLabel("_over")).ShowFrame();
    frames.Add(kFrameLabel, tags::FrameLabel("_down")).ShowFrame().End();
    ActionAssembler a;
    // Each handler traces its own name, so the traced text shows which event fired.
    for (const char* h : {"onRollOver", "onRollOut", "onPress", "onRelease", "onReleaseOutside", "onDragOut",
                          "onDragOver"})
        SetTracer(a, "_root.b", h, h);
    // Stopping the clip keeps it on whichever state frame the mouse picks, rather than playing
    // through all three.
    Call(a, "_root.b", "stop", {});
    MovieWriter m = Movie(1);
    AddSquare(m, 1);
    m.Add(kDefineSprite, tags::DefineSprite(2, 3, frames))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "b"))
        .Add(kDoAction, tags::DoAction(a.End().Finish()))
        .ShowFrame()
        .End();
    Root = Play("buttonclip.swf", m);
    ASSERT_TRUE(Root);
    Root->Advance(0, 0);
    // The clip at display list index 0 is the one placed as "b".
    GMvSprite* clip = Root->GetLevel0Movie()->GetDisplayList().GetCharacter(0)->ToSprite();
    ASSERT_TRUE(clip);

    struct Step
    {
        const char* What;
        float X, Y;
        int Button;  // -1 move, 0 release, 1 press
        const char* Traces;
        unsigned Frame;  // 0-based frame afterwards
    };
    // Frame 1 is _over, frame 2 is _down and frame 0 is _up. Dragging back over the clip while
    // pressed expects frame 1, and a release outside returns to frame 0.
    const Step steps[] = {
        {"move onto", 10, 10, -1, "onRollOver\n", 1},
        {"press", 10, 10, 1, "onPress\n", 2},
        {"drag off", 50, 50, -1, "onDragOut\n", 1},
        {"drag back", 10, 10, -1, "onDragOver\n", 1},
        {"release inside", 10, 10, 0, "onRelease\n", 1},
        {"press again", 10, 10, 1, "onPress\n", 2},
        {"drag off again", 50, 50, -1, "onDragOut\n", 1},
        {"release outside", 50, 50, 0, "onReleaseOutside\n", 0},
        {"move onto again", 10, 10, -1, "onRollOver\n", 1},
        {"move off", 50, 50, -1, "onRollOut\n", 0},
    };
    // This drops the traces made while setting up, so each step compares only its own output.
    TakeTraces();
    for (const Step& s : steps) {
        if (s.Button < 0)
            Move(s.X, s.Y);
        else
            Press(s.X, s.Y, s.Button == 1);
        EXPECT_EQ(TakeTraces(), s.Traces) << s.What;
        EXPECT_EQ(clip->GetCurrentFrame(), s.Frame) << s.What;
    }
}

TEST_F(InputTest, MouseAndKeyEventsReachClipHandlersAndListeners)
{
    // onMouseDown, onMouseUp on a clip; a Key listener object.
    MovieWriter m = Movie(1);
    ActionAssembler b;
    Call(b, "_root", "createEmptyMovieClip", {V::Str("c"), V::Int(1)});
    SetTracer(b, "_root.c", "onMouseDown", "down");
    SetTracer(b, "_root.c", "onMouseUp", "up");
    // This builds o = new Object(); the 0 is the count of constructor arguments.
    b.PushString("o").Push({V::Int(0), V::Str("Object")}).Op(aNewObject).Op(aSetVariable);
    SetTracer(b, "o", "onKeyDown", "key");
    // This calls Key.addListener(o) and pops the unused result.
    b.PushString("o").Op(aGetVariable).Push({V::Int(1), V::Str("Key")}).Op(aGetVariable);
    b.PushString("addListener").Op(aCallMethod).Op(aPop);
    m.Add(kDoAction, tags::DoAction(b.End().Finish())).ShowFrame().End();
    Root = Play("listeners.swf", m);
    ASSERT_TRUE(Root);
    Root->Advance(0, 0);
    TakeTraces();
    Press(30, 30, true);
    EXPECT_EQ(TakeTraces(), "down\n");
    Press(30, 30, false);
    EXPECT_EQ(TakeTraces(), "up\n");
    Key(65, true, 'a');
    EXPECT_EQ(TakeTraces(), "key\n");
    Key(65, false, 'a');
    // Key up traces nothing, because o has only an onKeyDown handler.
    EXPECT_EQ(TakeTraces(), "");
}

namespace {

// PlaceObject2 of a named clip with clip actions, each {event bits, actions}
// (32-bit event flags, SWF 6 on).
qv::swf::Bytes PlaceWithClipActions(uint16_t depth, uint16_t id, const std::string& name,
                                    const std::vector<std::pair<uint32_t, qv::swf::Bytes>>& records)
{
    using namespace qv::swf;
    BitWriter w;
    // These are the PlaceObject2 flags for has clip actions, has name and has character. They make
    // the tag carry the depth, the character id, the name and then the clip actions, in that
    // order.
    w.U8(0x02 | 0x20 | 0x80);
    w.U16(depth);
    w.U16(id);
    for (char c : name)
        w.U8(uint8_t(c));
    // This byte ends the name.
    w.U8(0);
    // This is the reserved 16-bit field that opens the clip actions.
    w.U16(0);
    // The header holds the union of the event bits of every record.
    uint32_t all = 0;
    for (const auto& record : records)
        all |= record.first;
    w.U32(all);
    for (const auto& [bits, actions] : records) {
        w.U32(bits);
        // The size of each record is the byte length of its actions.
        w.U32(uint32_t(actions.size()));
        for (uint8_t b : actions)
            w.U8(b);
    }
    // A zero event word marks the end of the records.
    w.U32(0);
    return w.Take();
}

// The same for press and release actions that trace "press" and "release".
qv::swf::Bytes PlaceWithButtonActions(uint16_t depth, uint16_t id, const std::string& name)
{
    using namespace qv::swf;
    auto trace = [](const std::string& text) {
        ActionAssembler a;
        a.PushString(text).Op(aTrace);
        return a.End().Finish();
    };
    // Each event bit is paired with the actions that trace its name, so a click should trace
    // "press" and then "release".
    return PlaceWithClipActions(depth, id, name, {{0x400, trace("press")}, {0x800, trace("release")}});
}

}  // namespace

TEST_F(InputTest, ButtonClipEventsOfThePlaceTagMakeAClipAndItsDuplicatesButtons)
{
    // Clip c has press and release actions from its place tag and no handler
    // members; d is its duplicate, moved beside it.
    TagList frame;
    frame.Add(kPlaceObject2, tags::PlaceObject2(1, 1)).ShowFrame().End();
    ActionAssembler a;
    // The duplicate d is made at depth 2 from c and moved 50 pixels to the right. This shows that
    // the place tag's clip actions are copied to it.
    Call(a, "_root.c", "duplicateMovieClip", {V::Str("d"), V::Int(2)});
    a.PushString("_root.d").Op(aGetVariable).PushString("_x").Push({V::Int(50)}).Op(aSetMember);
    MovieWriter m = Movie(1);
    AddSquare(m, 1);
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, frame))
        .Add(kPlaceObject2, PlaceWithButtonActions(1, 2, "c"))
        .Add(kDoAction, tags::DoAction(a.End().Finish()))
        .ShowFrame()
        .End();
    Root = Play("clipevents.swf", m);
    ASSERT_TRUE(Root);
    Root->Advance(0, 0);
    TakeTraces();
    // A click at x 10 lands on c and a click at x 60 lands on d. Each click must trace both
    // events.
    for (float x : {10.0f, 60.0f}) {
        // The pointer is moved onto the clip before the press, as a real mouse would be.
        Move(x, 10);
        Press(x, 10, true);
        Press(x, 10, false);
        EXPECT_EQ(TakeTraces(), "press\nrelease\n") << "clicked at x " << x;
    }
}

TEST_F(InputTest, ADraggedClipFollowsTheMouseWhenItAdvances)
{
    TagList frame;
    frame.Add(kPlaceObject2, tags::PlaceObject2(1, 1)).ShowFrame().End();
    ActionAssembler a;
    // startDrag(true) locks the clip's origin to the mouse, so its position should equal the mouse
    // position.
    Call(a, "_root.c", "startDrag", {V::Bool(true)});
    MovieWriter m = Movie(1);
    AddSquare(m, 1);
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, frame))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "c"))
        .Add(kDoAction, tags::DoAction(a.End().Finish()))
        .ShowFrame()
        .End();
    Root = Play("drag.swf", m);
    ASSERT_TRUE(Root);
    Root->Advance(0, 0);
    GMvSprite* clip = Root->GetLevel0Movie()->GetDisplayList().GetCharacter(0)->ToSprite();
    ASSERT_TRUE(clip);
    // Standard members 0 and 1 are read into x and y, without going through the script.
    auto position = [&] {
        GASValue x, y;
        EXPECT_TRUE(clip->GetStandardMember(0, &x, false));
        EXPECT_TRUE(clip->GetStandardMember(1, &y, false));
        return std::make_pair(x.ToNumber(nullptr), y.ToNumber(nullptr));
    };
    Move(40, 30);
    // The drag only moves the clip when the movie advances; the move alone leaves it in place.
    Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(position(), std::make_pair(40.0, 30.0));
    Move(70, 65);
    Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(position(), std::make_pair(70.0, 65.0));
}

TEST_F(InputTest, DrawnContentOfAPlainChildClipTakesTheMouseForTheButtonClipAboveIt)
{
    // b has onPress; its child c has no handler and only a drawn square
    // (20..60 px): a press on the square belongs to b, as a shape's would.
    MovieWriter m = Movie(1);
    ActionAssembler a;
    Call(a, "_root", "createEmptyMovieClip", {V::Str("b"), V::Int(1)});
    Call(a, "_root.b", "createEmptyMovieClip", {V::Str("c"), V::Int(1)});
    // This draws a filled square from 20 to 60 pixels in child c, which has no handlers.
    Call(a, "_root.b.c", "beginFill", {V::Int(0xFF0000), V::Int(100)});
    Call(a, "_root.b.c", "moveTo", {V::Int(20), V::Int(20)});
    Call(a, "_root.b.c", "lineTo", {V::Int(60), V::Int(20)});
    Call(a, "_root.b.c", "lineTo", {V::Int(60), V::Int(60)});
    Call(a, "_root.b.c", "lineTo", {V::Int(20), V::Int(60)});
    Call(a, "_root.b.c", "lineTo", {V::Int(20), V::Int(20)});
    Call(a, "_root.b.c", "endFill", {});
    SetTracer(a, "_root.b", "onPress", "b.onPress");
    m.Add(kDoAction, tags::DoAction(a.End().Finish())).ShowFrame().End();
    Root = Play("drawnbutton.swf", m);
    ASSERT_TRUE(Root);
    Root->Advance(0, 0);
    TakeTraces();
    // At 80,80 the press lies outside the drawing, so b gets nothing.
    Press(80, 80, true);
    Press(80, 80, false);
    EXPECT_EQ(TakeTraces(), "") << "outside the drawing";
    // A move onto the square comes before the press, so the press starts over the drawing.
    Move(40, 40);
    Press(40, 40, true);
    EXPECT_EQ(TakeTraces(), "b.onPress\n") << "on the drawing";
    // The button is released at the end so the mouse is not left down.
    Press(40, 40, false);
}

TEST_F(InputTest, AKeyHandlerHearsItsOwnKeyFromTheKeyObject)
{
    // onClipEvent (keyDown) { trace(Key.getCode()); } on clip c; two keys go
    // down before the queue runs the handlers.
    ActionAssembler code;
    // This traces the result of Key.getCode().
    code.Push({V::Int(0), V::Str("Key")}).Op(aGetVariable).PushString("getCode").Op(aCallMethod).Op(aTrace);
    TagList frame;
    frame.ShowFrame().End();
    MovieWriter m = Movie(1);
    // This places clip c with a record for event bit 0x40 that runs the getCode trace.
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, frame))
        .Add(kPlaceObject2, PlaceWithClipActions(1, 2, "c", {{0x40, code.End().Finish()}}))
        .ShowFrame()
        .End();
    Root = Play("keys.swf", m);
    ASSERT_TRUE(Root);
    Root->Advance(0, 0);
    TakeTraces();
    Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyDown, 65, 'a', 'a', 0));
    Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyDown, 66, 'b', 'b', 0));
    // Both keys are queued before one Advance. The expected "65" and then "66" shows each handler
    // sees its own key, not the last one pressed.
    Root->Advance(0, 0);
    EXPECT_EQ(TakeTraces(), "65\n66\n");
}

TEST_F(InputTest, AKeyPressHandlerHearsEveryCharacterFromTheSpaceUp)
{
    // onClipEvent (keyPress "\u00e9") and onClipEvent (keyPress "a") on clip c: a
    // key-press record carries its key code before the actions.
    auto pressed = [](uint8_t key, const std::string& text) {
        ActionAssembler a;
        a.PushString(text).Op(aTrace);
        qv::swf::Bytes actions = a.End().Finish();
        // A key-press record puts its key code byte in front of the actions.
        actions.insert(actions.begin(), key);
        return std::pair<uint32_t, qv::swf::Bytes>(0x20000, actions);
    };
    TagList frame;
    frame.ShowFrame().End();
    MovieWriter m = Movie(1);
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, frame))
        .Add(kPlaceObject2, PlaceWithClipActions(1, 2, "c", {pressed(0xE9, "e acute"), pressed('a', "a")}))
        .ShowFrame()
        .End();
    Root = Play("keypress.swf", m);
    ASSERT_TRUE(Root);
    Root->Advance(0, 0);
    TakeTraces();
    struct Case
    {
        UInt16 Code;
        UByte Ascii;
        const char* Traces;
    };
    const Case cases[] = {
        {50, 0xE9, "e acute\n"},  // past ASCII: the key of "2" on a French keyboard
        {65, 'a', "a\n"},
    };
    for (const Case& c : cases) {
        // Down and up both go in before the Advance that runs the handlers.
        Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyDown, c.Code, c.Ascii, c.Ascii, 0));
        Root->HandleEvent(GMvEvent::Key(GMvEvent::KeyUp, c.Code, c.Ascii, c.Ascii, 0));
        Root->Advance(0, 0);
        EXPECT_EQ(TakeTraces(), c.Traces) << int(c.Ascii);
    }
}

TEST_F(InputTest, HandlerMethodsGetTheMouseAndNestingIndexWithTheExtensions)
{
    // c.onRollOver = function (m, n) { trace("two " + m + " " + n); };
    // d.onRollOver = function (m) { trace("one " + m); };  c.onPress, d.onPress likewise.
    auto handler = [](ActionAssembler& a, const char* clip, const char* member, std::vector<std::string> params) {
        ActionAssembler::Label end = a.NewLabel();
        a.Push({V::Str(clip)}).Op(aGetVariable).PushString(member);
        // The function body runs from here to the end label.
        a.DefineFunction("", params, end);
        a.PushString(params.size() == 2 ? "two " : "one ");
        for (const std::string& p : params)
            a.PushString(p).Op(aGetVariable).Op(aAdd2).PushString(" ").Op(aAdd2);
        // After the body, SetMember stores the function on the clip.
        a.Op(aTrace).Bind(end).Op(aSetMember);
    };
    ActionAssembler a;
    Call(a, "_root", "createEmptyMovieClip", {V::Str("c"), V::Int(1)});
    Call(a, "_root", "createEmptyMovieClip", {V::Str("d"), V::Int(2)});
    handler(a, "c", "onRollOver", {"m", "n"});
    handler(a, "d", "onRollOver", {"m"});
    handler(a, "c", "onPress", {"m", "n"});
    MovieWriter m = Movie(1);
    m.Add(kDoAction, tags::DoAction(a.End().Finish())).ShowFrame().End();
    Root = Play("extensions.swf", m);
    ASSERT_TRUE(Root);
    Root->Advance(0, 0);
    // c and d sit at script depths 1 and 2, where createEmptyMovieClip put them.
    GMvSprite* c = Root->GetLevel0Movie()->GetCharacterAtScriptDepth(1)->ToSprite();
    GMvSprite* d = Root->GetLevel0Movie()->GetCharacterAtScriptDepth(2)->ToSprite();
    ASSERT_TRUE(c && d);

    struct Case
    {
        bool extensions;
        GMvSprite* clip;
        UInt32 event;
        SByte mouse;
        UByte nesting;
        const char* traced;
    };
    // Without extensions, the handler runs only at nesting 0, and both arguments are undefined.
    // With extensions, the mouse and nesting indexes are passed in. One-parameter d answers only
    // at nesting 0. A press passes the mouse index alone, and mouse -1 passes undefined.
    const Case cases[] = {
        {false, c, GMvEventId::Event_RollOver, 1, 0, "two undefined undefined \n"},
        {false, c, GMvEventId::Event_RollOver, 1, 1, ""},
        {true, c, GMvEventId::Event_RollOver, 1, 0, "two 1 0 \n"},
        {true, c, GMvEventId::Event_RollOver, 1, 1, "two 1 1 \n"},
        {true, d, GMvEventId::Event_RollOver, 1, 1, ""},
        {true, d, GMvEventId::Event_RollOver, 0, 0, "one 0 \n"},
        {true, c, GMvEventId::Event_Press, 2, 0, "two 2 undefined \n"},
        {true, c, GMvEventId::Event_Press, -1, 0, "two undefined undefined \n"},
    };
    for (const Case& k : cases) {
        // The extensions setting is changed before each case, so cases do not depend on one
        // another.
        Root->GetGlobalContext()->SetGmvExtensions(k.extensions ? 1 : 0);
        GMvEventId id(k.event);
        id.MouseIndex = k.mouse;
        id.NestingIndex = k.nesting;
        TakeTraces();
        // ExecuteEvent runs the handler at once, without the input queue.
        k.clip->ExecuteEvent(id);
        EXPECT_EQ(TakeTraces(), k.traced) << k.extensions << " " << k.event << " " << int(k.mouse) << " "
                                          << int(k.nesting);
    }
}
