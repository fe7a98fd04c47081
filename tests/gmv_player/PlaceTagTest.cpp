// Place tag bodies as the player reads and runs them: place types, ratio,
// blend modes, clip actions of both widths, and malformed bodies that must
// give a clear error and place nothing.
#include "PlayerFixture.h"

#include "Gmv/Player/GMvExecuteTags.h"

using namespace qv::swf;

namespace {

struct ClipAction { uint32_t bits; Bytes actions; uint8_t keyCode = 0; int lengthDelta = 0; };

// PlaceObject2/3 body with the optional parts the tests need.
Bytes PlaceBody(bool po3, uint8_t flags, uint16_t depth, uint16_t charId, int ratio = -1, int blend = -1,
                const std::vector<ClipAction>* actions = nullptr, bool wide = true, const Bytes* filters = nullptr)
{
    BitWriter w;
    if (actions)
        flags |= 0x80;
    if (ratio >= 0)
        flags |= 0x10;
    w.U8(flags);
    if (po3)
        w.U8(uint8_t((blend >= 0 ? 0x02 : 0x00) | (filters ? 0x01 : 0x00)));
    w.U16(depth);
    if (flags & 0x02)
        w.U16(charId);
    if (ratio >= 0)
        w.U16(uint16_t(ratio));
    if (po3 && filters)
        for (uint8_t b : *filters)
            w.U8(b);
    if (po3 && blend >= 0)
        w.U8(uint8_t(blend));
    if (actions) {
        auto bits = [&](uint32_t v) { wide ? w.U32(v) : w.U16(uint16_t(v)); };
        w.U16(0);
        uint32_t all = 0;
        for (const ClipAction& a : *actions)
            all |= a.bits;
        bits(all);
        for (const ClipAction& a : *actions) {
            bits(a.bits);
            bool key = (a.bits & 0x20000) != 0;
            w.U32(uint32_t(int(a.actions.size()) + (key ? 1 : 0) + a.lengthDelta));
            if (key)
                w.U8(a.keyCode);
            for (uint8_t b : a.actions)
                w.U8(b);
        }
        bits(0);
    }
    return w.Take();
}

// The action bytes a clip action was read with.
Bytes ActionsOf(const GMvSwfEvent& ev)
{
    return ev.Data ? Bytes(ev.Data->GetBufferPtr(), ev.Data->GetBufferPtr() + ev.Data->GetLength()) : Bytes();
}

}  // namespace

class PlaceTagTest : public PlayerTest
{
protected:
    // Loads a one-frame movie of the given SWF version whose frame 0 holds
    // these tags after shape 1, and returns frame 0's tag list.
    GMvTimelineDef::Frame Frame0(uint8_t version, const std::vector<std::pair<uint16_t, Bytes>>& frameTags)
    {
        MovieWriter m(Signature::Fws, version);
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameCount(1);
        m.Add(kDefineShape, tags::DefineShapeRect(1, {0, 20, 0, 20}, 0, 0, 0));
        for (const auto& t : frameTags)
            m.Add(t.first, t.second);
        m.ShowFrame().End();
        Def = Load("place" + std::to_string(++Count) + ".swf", m.Build());
        EXPECT_TRUE(Def) << Log->All();
        return Def ? Def->GetDataDef()->GetPlaylist(0) : GMvTimelineDef::Frame();
    }
    static GMvPlaceObject2* Place(const GMvTimelineDef::Frame& f, unsigned i)
    {
        return i < f.TagCount ? static_cast<GMvPlaceObject2*>(f.GetTag(i)) : nullptr;
    }
    // Plays a movie (SWF 8) that places an empty clip at depths 1, 2... with
    // each list of clip actions, and returns the clips in that order.
    std::vector<GMvSprite*> PlayClips(const std::vector<std::vector<ClipAction>>& actions)
    {
        TagList empty;
        empty.ShowFrame().End();
        MovieWriter m(Signature::Fws, 8);
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameCount(1);
        m.Add(kDefineSprite, tags::DefineSprite(9, 1, empty));
        for (size_t i = 0; i < actions.size(); ++i)
            m.Add(kPlaceObject2, PlaceBody(false, 0x02, uint16_t(i + 1), 9, -1, -1, &actions[i]));
        m.ShowFrame().End();
        Root = Play("clips" + std::to_string(++Count) + ".swf", m);
        std::vector<GMvSprite*> clips;
        for (size_t i = 0; Root && i < actions.size(); ++i) {
            GMvCharacter* ch = Root->GetLevel0Movie()->GetDisplayList().GetCharacterAtDepth(int(i + 1));
            clips.push_back(ch ? ch->ToSprite() : nullptr);
        }
        return clips;
    }
    GPtr<GMvMovieDefImpl> Def;
    GPtr<GMvMovieRoot> Root;
    int Count = 0;
};

TEST_F(PlaceTagTest, FlagsGivePlaceTypeRatioAndBlendMode)
{
    struct Case { uint8_t flags; GMvPlaceObject2::PlaceType type; };
    const Case cases[] = {
        {0x06 & ~0x04, GMvPlaceObject2::Place_Add},  // character only
        {0x03, GMvPlaceObject2::Place_Replace},
        {0x01, GMvPlaceObject2::Place_Move},
        {0x00, GMvPlaceObject2::Place_Add},
    };
    for (const Case& c : cases) {
        GMvTimelineDef::Frame f = Frame0(8, {{kPlaceObject2, PlaceBody(false, c.flags, 2, 1)}});
        ASSERT_EQ(f.TagCount, 1u);
        EXPECT_EQ(Place(f, 0)->GetPlaceType(), c.type) << int(c.flags);
        EXPECT_EQ(Place(f, 0)->GetDepthId().Id, 0x40000u);
    }

    GMvTimelineDef::Frame f = Frame0(8, {{kPlaceObject3, PlaceBody(true, 0x02, 1, 1, 65535, 15)},
                                         {kPlaceObject3, PlaceBody(true, 0x02, 2, 1, 32768, 0)},
                                         {kPlaceObject3, PlaceBody(true, 0x02, 3, 1, -1, 5)}});
    ASSERT_EQ(f.TagCount, 3u);
    EXPECT_FLOAT_EQ(Place(f, 0)->GetPosInfo().Ratio, 1.0f);
    EXPECT_EQ(Place(f, 0)->GetPosInfo().BlendMode, 1);
    EXPECT_NEAR(Place(f, 1)->GetPosInfo().Ratio, 0.50001f, 1e-5);
    EXPECT_EQ(Place(f, 1)->GetPosInfo().BlendMode, 1);
    EXPECT_EQ(Place(f, 2)->GetPosInfo().BlendMode, 5);

    // Placed: the ratio and blend mode reach the characters.
    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(Def->CreateInstance(true));
    ASSERT_TRUE(root);
    EXPECT_EQ(Layout(root->GetLevel0Movie()), "1:1 2:1 3:1");
    EXPECT_FLOAT_EQ(root->GetLevel0Movie()->GetDisplayList().GetCharacterAtDepth(1)->GetRatio(), 1.0f);
}

TEST_F(PlaceTagTest, ClipActionsUseTheWidthOfTheVersionAndTag)
{
    // 16-bit flags cannot hold the key-press bit: the narrow case uses unload.
    std::vector<ClipAction> wide = {{0x000001, {0x07, 0x00}}, {0x20000, {0x06, 0x00, 0x00, 0x00}, 0x41}};
    std::vector<ClipAction> narrow = {{0x000001, {0x07, 0x00}}, {0x000004, {0x06, 0x00, 0x00, 0x00}}};
    struct Case { uint8_t version; bool po3; bool wide; };
    const Case cases[] = {{5, false, false}, {6, false, true}, {5, true, true}};
    for (const Case& c : cases) {
        const std::vector<ClipAction>& actions = c.wide ? wide : narrow;
        GMvTimelineDef::Frame f =
            Frame0(c.version, {{c.po3 ? kPlaceObject3 : kPlaceObject2,
                                PlaceBody(c.po3, 0x02, 1, 1, -1, -1, &actions, c.wide)}});
        ASSERT_EQ(f.TagCount, 1u);
        const auto& read = Place(f, 0)->GetClipActions();
        ASSERT_EQ(read.size(), 2u) << "version " << int(c.version);
        EXPECT_EQ(read[0].Event.Id, 1u);
        EXPECT_EQ(ActionsOf(read[0]), Bytes({0x07, 0x00}));
        // A key press with length 5: one key-code byte and four bytes, of which
        // the actions end after two; the length skips the rest, with an error.
        EXPECT_EQ(read[1].Event.Id, actions[1].bits);
        EXPECT_EQ(read[1].Event.KeyCode, c.wide ? 0x41 : 0);
        EXPECT_EQ(ActionsOf(read[1]), Bytes({0x06, 0x00}));
        EXPECT_TRUE(Log->Contains("Error: GMvSwfEvent::Read - EventLength = 4, but read 2\n", GMvLog::Log_Error));
        EXPECT_TRUE(Place(f, 0)->IsValid());
        Log->Messages.clear();
    }
}

TEST_F(PlaceTagTest, FieldsAfterAFilterOfUnknownKindAreFoundFromTheTagsEnd)
{
    // Two filters: kind 9 (no such kind; its length is not written) with
    // seven bytes of data, then a glow that is read over with it.
    Bytes filters = {2, 9, 1, 2, 3, 4, 5, 6, 7, 2, 0xFF, 0, 0, 0xFF};
    for (int i = 0; i < 11; ++i)
        filters.push_back(0);
    std::vector<ClipAction> actions = {{0x000001, {0x07, 0x00}}, {0x000004, {0x06, 0x00}}};
    // A closing zero left out: the clip actions cannot be told from the end.
    std::vector<ClipAction> unterminated = {{0x000001, {0x07, 0x00, 0x00, 0x00}, 0, -2}};
    Bytes broken = PlaceBody(true, 0x02, 3, 1, -1, 5, &unterminated, true, &filters);
    broken.resize(broken.size() - 4);
    GMvTimelineDef::Frame f = Frame0(8, {{kPlaceObject3, PlaceBody(true, 0x02, 1, 1, -1, 5, nullptr, true, &filters)},
                                         {kPlaceObject3, PlaceBody(true, 0x02, 2, 1, -1, 12, &actions, true, &filters)},
                                         {kPlaceObject3, broken}});
    ASSERT_EQ(f.TagCount, 3u);
    EXPECT_EQ(Place(f, 0)->GetPosInfo().BlendMode, 5);
    EXPECT_TRUE(Place(f, 0)->IsValid());
    EXPECT_EQ(Place(f, 1)->GetPosInfo().BlendMode, 12);
    ASSERT_EQ(Place(f, 1)->GetClipActions().size(), 2u);
    EXPECT_EQ(Place(f, 1)->GetClipActions()[1].Event.Id, 4u);
    EXPECT_EQ(ActionsOf(Place(f, 1)->GetClipActions()[1]), Bytes({0x06, 0x00}));
    EXPECT_TRUE(Log->Contains("Unknown filter code 9"));
    // The third keeps what came before its filters and says what it dropped.
    EXPECT_EQ(Place(f, 2)->GetPosInfo().BlendMode, 0);
    EXPECT_TRUE(Place(f, 2)->GetClipActions().empty());
    EXPECT_TRUE(Log->Contains("PlaceObject3 at depth 3 - unknown filter; rest of tag skipped")) << Log->All();
    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(Def->CreateInstance(true));
    ASSERT_TRUE(root);
    EXPECT_EQ(Layout(root->GetLevel0Movie()), "1:1 2:1 3:1");
}

TEST_F(PlaceTagTest, MalformedBodiesGiveCleanErrorsAndPlaceNothing)
{
    // A body cut after its depth although it announces a character and a
    // matrix; a clip action longer than its tag; an unknown character.
    Bytes cut = {0x06, 0x02, 0x00};
    std::vector<ClipAction> tooLong = {{0x000001, {0x07, 0x00}, 0, 200}};
    GMvTimelineDef::Frame f = Frame0(8, {{kPlaceObject2, cut},
                                         {kPlaceObject2, PlaceBody(false, 0x02, 3, 1, -1, -1, &tooLong)},
                                         {kPlaceObject2, tags::PlaceObject2(4, 77)},
                                         {kPlaceObject, {}},
                                         {kPlaceObject2, tags::PlaceObject2(5, 1)}});
    ASSERT_EQ(f.TagCount, 5u);
    EXPECT_FALSE(Place(f, 0)->IsValid());
    EXPECT_TRUE(Log->Contains("PlaceObject2 at depth 2 - body runs past the end of its tag", 0x10)) << Log->All();
    // The actions of a record longer than its tag are kept; the tag ends there.
    EXPECT_TRUE(Log->Contains("EventLength = 202, but read 2", 0x10));
    ASSERT_EQ(Place(f, 1)->GetClipActions().size(), 1u);
    EXPECT_EQ(ActionsOf(Place(f, 1)->GetClipActions()[0]), Bytes({0x07, 0x00}));
    EXPECT_FALSE(Place(f, 3)->IsValid());

    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(Def->CreateInstance(true));
    ASSERT_TRUE(root);
    // Only the sound placements remain: depth 3 (its character is fine) and 5.
    EXPECT_EQ(Layout(root->GetLevel0Movie()), "3:1 5:1");
    EXPECT_TRUE(Log->Contains("GMvSprite::AddDisplayObject(): unknown cid = 77", 0x10));
    root->Advance(root->GetFrameTime(), 0);
    EXPECT_EQ(Layout(root->GetLevel0Movie()), "3:1 5:1");
}

TEST_F(PlaceTagTest, PlaceObjectWithoutCxformAndRemoveObjectById)
{
    BitWriter w;
    w.U16(1);
    w.U16(6);
    Matrix m;
    m.translateX = 100;
    w.WriteMatrix(m);
    Bytes place = w.Take();
    BitWriter r;
    r.U16(2);  // wrong id: not removed
    r.U16(6);
    Bytes removeWrong = r.Take();

    GMvTimelineDef::Frame f = Frame0(8, {{kPlaceObject, place}, {kRemoveObject, removeWrong}});
    ASSERT_EQ(f.TagCount, 2u);
    EXPECT_TRUE(Place(f, 0)->GetPosInfo().ColorTransform.IsIdentity());
    EXPECT_FALSE(Place(f, 0)->GetPosInfo().HasMatrix);
    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(Def->CreateInstance(true));
    ASSERT_TRUE(root);
    GMvSprite* level0 = root->GetLevel0Movie();
    EXPECT_EQ(Layout(level0), "6:1");
    EXPECT_FLOAT_EQ(level0->GetDisplayList().GetCharacterAtDepth(6)->GetMatrix().GetX(), 100);
    level0->RemoveDisplayObject(6, 1);
    EXPECT_EQ(Layout(level0), "");
}

TEST_F(PlaceTagTest, ClipActionsBecomeEventHandlersOfThePlacedClip)
{
    // Each handler traces one letter.
    auto trace = [](char c) { return Bytes{0x96, 0x03, 0x00, 0x00, UByte(c), 0x00, 0x26, 0x00}; };
    std::vector<ClipAction> actions = {
        {0x000400 | 0x000800, trace('p')},  // press and release
        {0x000040, trace('k')},             // key down, any key
        {0x020000, trace('e'), 13},         // key press of Enter only
        {0x000002, trace('f')},             // enter frame
        {0x000004, {}},                     // unload without actions: no handler
    };
    const std::vector<GMvSprite*> clips = PlayClips({actions});
    ASSERT_TRUE(Root);
    GMvSprite* clip = clips[0];
    ASSERT_TRUE(clip);

    struct Case { GMvEventId id; bool handled; };
    GMvEventId secondMouse(GMvEventId::Event_Press);
    secondMouse.NestingIndex = 1;
    GMvEventId keyA(GMvEventId::Event_KeyDown, 65);
    keyA.AsciiCode = 'a';
    const Case cases[] = {
        {GMvEventId(GMvEventId::Event_Press), true},
        {GMvEventId(GMvEventId::Event_Release), true},
        {GMvEventId(GMvEventId::Event_Press | GMvEventId::Event_Release), false},
        {secondMouse, false},
        {keyA, true},
        {GMvEventId(GMvEventId::Event_KeyPress, 13), true},
        {GMvEventId(GMvEventId::Event_KeyPress, 32), false},
        {GMvEventId(GMvEventId::Event_Load), false},
    };
    EXPECT_FALSE(clip->HasEventHandler(GMvEventId(GMvEventId::Event_Unload)));
    auto traces = [&] {
        std::string t;
        for (const auto& msg : Log->Messages)
            if (msg.first == GMvLog::Log_ScriptMessage)
                t += msg.second.substr(0, 1);
        return t;
    };
    std::string expected;
    for (const Case& c : cases) {
        EXPECT_EQ(clip->ExecuteEvent(c.id), c.handled) << std::hex << c.id.Id;
        if (c.handled)
            expected += c.id.Id == GMvEventId::Event_KeyDown ? "k" : c.id.Id == GMvEventId::Event_KeyPress ? "e" : "p";
        EXPECT_EQ(traces(), expected) << std::hex << c.id.Id;
    }

    // The enter-frame handler is queued and runs every frame.
    Root->Advance(Root->GetFrameTime(), 0);
    Root->Advance(Root->GetFrameTime(), 0);
    EXPECT_EQ(traces(), expected + "ff");
}

TEST_F(PlaceTagTest, ButtonClipEventsMakeTheClipAButtonEvenWithoutActions)
{
    // "on (press) {}" written with no action bytes at all still says the
    // clip takes the mouse as a button; an empty unload handler does not.
    const std::vector<GMvSprite*> clips = PlayClips({{{0x000400, {}}}, {{0x000004, {}}}});
    ASSERT_TRUE(Root);
    GMvSprite* pressed = clips[0];
    GMvSprite* unloaded = clips[1];
    ASSERT_TRUE(pressed && unloaded);
    EXPECT_TRUE(pressed->ActsAsButton());
    EXPECT_FALSE(pressed->HasEventHandler(GMvEventId(GMvEventId::Event_Press)));
    EXPECT_FALSE(unloaded->ActsAsButton());
}

TEST_F(PlaceTagTest, ClipEventFlagsAreSplitIntoOneHandlerPerBitWhateverTheBits)
{
    // Flags 0x80001 hold the load bit and an unknown high bit: one handler
    // for each, none under the whole word (which is the sequential code of
    // "onLoadError"); the load handler runs when the clip loads.
    const std::vector<GMvSprite*> clips = PlayClips({{{0x080001, {0x96, 0x03, 0x00, 0x00, 'l', 0x00, 0x26, 0x00}}}});
    ASSERT_TRUE(Root);
    GMvSprite* clip = clips[0];
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->HasEventHandler(GMvEventId(GMvEventId::Event_Load)));
    EXPECT_TRUE(clip->HasEventHandler(GMvEventId(0x080000)));
    EXPECT_FALSE(clip->HasEventHandler(GMvEventId(0x080001)));
    EXPECT_EQ(Traces(), "l\n");
}

TEST_F(PlaceTagTest, ARecordWithBytesAfterItsActionsLeavesTheNextRecordsWhole)
{
    // The first record's length counts two bytes after its end action: its
    // actions end there, and the stream goes where the length says, so the
    // records after it read as written.
    std::vector<ClipAction> actions = {{0x000001, {0x06, 0x00, 0xAA, 0xBB}},
                                       {0x000004, {0x07, 0x00}},
                                       {0x000010, {0x06, 0x00}}};
    GMvTimelineDef::Frame f = Frame0(8, {{kPlaceObject2, PlaceBody(false, 0x02, 1, 1, -1, -1, &actions)}});
    ASSERT_EQ(f.TagCount, 1u);
    const auto& read = Place(f, 0)->GetClipActions();
    ASSERT_EQ(read.size(), 3u) << Log->All();
    EXPECT_EQ(ActionsOf(read[0]), Bytes({0x06, 0x00}));
    EXPECT_EQ(read[1].Event.Id, 4u);
    EXPECT_EQ(ActionsOf(read[1]), Bytes({0x07, 0x00}));
    EXPECT_EQ(read[2].Event.Id, 0x10u);
    EXPECT_TRUE(Log->Contains("EventLength = 4, but read 2"));
    EXPECT_TRUE(Place(f, 0)->IsValid());
}

TEST_F(PlaceTagTest, VerboseParsingListsThePlacementAndItsClipActions)
{
    GPtr<GMvParseControl> pc = GPtr<GMvParseControl>::Adopt(new GMvParseControl(GMvParseControl::VerboseParse));
    Loader->SetState(GMvState::State_ParseControl, pc);
    std::vector<ClipAction> actions = {{0x000001, {0x07, 0x00}}, {0x20000, {0x06, 0x00}, 0x41}};
    BitWriter named;
    named.U8(0x02 | 0x20 | 0x40);
    named.U16(2);
    named.U16(1);
    for (char c : std::string("box"))
        named.U8(uint8_t(c));
    named.U8(0);
    named.U16(7);
    GMvTimelineDef::Frame f = Frame0(8, {{kPlaceObject2, PlaceBody(false, 0x02, 1, 1, 100, -1, &actions)},
                                         {kPlaceObject2, named.Take()},
                                         {kSetBackgroundColor, tags::SetBackgroundColor(1, 2, 3)}});
    ASSERT_EQ(f.TagCount, 3u);
    for (const char* line : {"  depth = 1\n", "  char id = 1\n", "  ratio: 0.001526\n", "  name = <null>\n",
                             "  actions: flags = 0x20001\n", "---- actions for event 0x1 (onLoad)\n",
                             "---- GMvSwfEvent::Read -- Event_KeyPress found, key code is 65\n",
                             "---- actions for event 0x20000 (@keyPress@)\n", "  name = box\n", "  ClipDepth = 7\n",
                             "  SetBackgroundColor: (1 2 3)\n"})
        EXPECT_TRUE(Log->Contains(line)) << line << Log->All();
}
