// Timelines: frame tags put, move, replace and remove characters by depth;
// wrapping removes what frame 0 does not place again; sprites inside
// sprites advance with their parents.
#include "PlayerFixture.h"

#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASIntervalTimer.h"

#include <cmath>

using namespace qv::swf;

namespace {

Matrix At(int x, int y)
{
    Matrix m;
    m.translateX = x;
    m.translateY = y;
    return m;
}

}  // namespace

TEST_F(PlayerTest, FrameTagsPlaceMoveReplaceAndRemoveByDepth)
{
    Matrix moved = At(400, 60);
    MovieWriter m = Movie(4);
    m.Add(kDefineShape, tags::DefineShapeRect(1, {0, 200, 0, 100}, 255, 0, 0))
        .Add(kDefineShape, tags::DefineShapeRect(2, {0, 40, 0, 40}, 0, 255, 0))
        .Add(kPlaceObject2, tags::PlaceObject2(3, 2))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 1))
        .ShowFrame()
        .Add(kPlaceObject2, tags::PlaceObject2(1, 0, &moved, "", true))  // move
        .ShowFrame()
        .Add(kPlaceObject2, tags::PlaceObject2(3, 1, nullptr, "", true))  // replace
        .ShowFrame()
        .Add(kRemoveObject2, tags::RemoveObject2(1))
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("ops.swf", m);
    ASSERT_TRUE(root);
    GMvSprite* level0 = root->GetLevel0Movie();
    ASSERT_TRUE(level0);
    const float frame = root->GetFrameTime();

    EXPECT_EQ(Layout(level0), "1:1 3:2");
    root->Advance(frame, 0);
    EXPECT_EQ(root->GetCurrentFrame(), 1u);
    GMvCharacter* first = level0->GetDisplayList().GetCharacterAtDepth(1);
    ASSERT_TRUE(first);
    EXPECT_FLOAT_EQ(first->GetMatrix().GetX(), 400);
    EXPECT_FLOAT_EQ(first->GetMatrix().GetY(), 60);
    GRectF b = first->GetBounds(first->GetMatrix());
    EXPECT_FLOAT_EQ(b.Left, 400);
    EXPECT_FLOAT_EQ(b.Right, 600);

    root->Advance(frame, 0);
    EXPECT_EQ(Layout(level0), "1:1 3:1");
    root->Advance(frame, 0);
    EXPECT_EQ(Layout(level0), "3:1");
    EXPECT_FALSE(root->HasLooped());

    // Wrapping: frame 0 places depth 1 again; depth 3 (placed at frame 0 and
    // replaced at frame 2) is not placed by frame 0 as character 1, so the
    // replacement goes and frame 0's shape 2 comes back.
    root->Advance(frame, 0);
    EXPECT_TRUE(root->HasLooped());
    EXPECT_EQ(root->GetCurrentFrame(), 0u);
    EXPECT_EQ(Layout(level0), "1:1 3:2");
}

TEST_F(PlayerTest, AnUnknownCharacterIsReportedEvenAtADepthAScriptTookOver)
{
    MovieWriter m = Movie(2);
    TagList clip;
    clip.ShowFrame().End();
    m.Add(kDefineSprite, tags::DefineSprite(1, 1, clip))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 1))
        .ShowFrame()
        .Add(kPlaceObject2, tags::PlaceObject2(1, 77))
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("unknown.swf", m);
    ASSERT_TRUE(root);
    GMvSprite* level0 = root->GetLevel0Movie();
    GMvCharacter* taken = level0->GetDisplayList().GetCharacterAtDepth(1);
    ASSERT_TRUE(taken);
    taken->SetAcceptAnimMoves(false);
    root->Advance(root->GetFrameTime(), 0);
    EXPECT_EQ(root->GetCurrentFrame(), 1u);
    EXPECT_EQ(Layout(level0), "1:1");
    EXPECT_TRUE(Log->Contains("GMvSprite::AddDisplayObject(): unknown cid = 77", 0x10)) << Log->All();
}

TEST_F(PlayerTest, ElapsedTimeAdvancesFramesAtTheMovieRate)
{
    MovieWriter m = Movie(100, 30);
    for (int i = 0; i < 100; ++i)
        m.ShowFrame();
    m.End();
    GPtr<GMvMovieRoot> root = Play("rate.swf", m);
    ASSERT_TRUE(root);
    EXPECT_FLOAT_EQ(root->GetFrameTime(), 1.0f / 30);

    struct Case { float delta; unsigned catchUp; unsigned frameAfter; float accumulated; };
    // Catch-up 2: at most three frames a call, the rest stays accumulated
    // and plays on the next call; catch-up 0 drops what is beyond one frame.
    const Case cases[] = {
        {0.01f, 2, 0, 0.01f},
        {0.2f - 0.01f, 2, 3, 0.1f},
        {0.0f, 2, 6, 0.0f},
        {-1.0f, 2, 6, 0.0f},
        {0.21f, 0, 7, std::fmod(0.21f, 1.0f / 30)},
    };
    for (const Case& c : cases) {
        root->Advance(c.delta, c.catchUp);
        EXPECT_EQ(root->GetCurrentFrame(), c.frameAfter) << "delta " << c.delta;
        EXPECT_NEAR(root->GetTimeSinceLastFrame(), c.accumulated, 1e-4) << "delta " << c.delta;
    }
}

TEST_F(PlayerTest, RestartingAClipStartsItOverWithNoMouseOverIt)
{
    MovieWriter m = Movie(3);
    m.ShowFrame().ShowFrame().ShowFrame().End();
    GPtr<GMvMovieRoot> root = Play("restart.swf", m);
    ASSERT_TRUE(root);
    root->Advance(root->GetFrameTime(), 0);
    GMvSprite* clip = root->GetLevel0Movie();
    clip->SetPlayState(GMvSprite::State_Stopped);
    clip->SetRollOverCount(2);
    clip->Restart();
    EXPECT_EQ(clip->GetCurrentFrame(), 0u);
    EXPECT_EQ(clip->GetPlayState(), GMvSprite::State_Playing);
    EXPECT_EQ(clip->GetRollOverCount(), 0u);
}

TEST_F(PlayerTest, AdvanceResultIsTheTimeToTheNextFrame)
{
    MovieWriter m = Movie(2, 12);
    m.ShowFrame().ShowFrame().End();
    GPtr<GMvMovieRoot> root = Play("wait.swf", m);
    ASSERT_TRUE(root);
    float wait = root->Advance(0.01f, 2);
    EXPECT_EQ(root->GetCurrentFrame(), 0u);
    EXPECT_NEAR(wait, 1.0f / 12 - 0.01f, 1e-4);

    // A due timer shortens the wait.
    auto* timer = new GASIntervalTimer(GASFunctionRef(), root->GetGlobalContext()->CreateString(""));
    timer->SetInterval(20);
    root->AddIntervalTimer(timer);
    timer->Start(root);
    wait = root->Advance(0.0f, 2);
    EXPECT_NEAR(wait, 0.02f, 1e-4);
}

TEST_F(PlayerTest, SpritesInsideSpritesAdvanceWithTheirParents)
{
    // Shape 1; sprite 2 (3 frames) places shape 1 at depth 1 in frame 1;
    // sprite 3 (2 frames) holds sprite 2 at depth 5; the movie places 3.
    TagList inner;
    inner.ShowFrame().Add(kPlaceObject2, tags::PlaceObject2(1, 1)).ShowFrame().ShowFrame().End();
    TagList outer;
    outer.Add(kPlaceObject2, tags::PlaceObject2(5, 2, nullptr, "inner")).ShowFrame().ShowFrame().End();
    MovieWriter m = Movie(1);
    m.Add(kDefineShape, tags::DefineShapeRect(1, {0, 20, 0, 20}, 0, 0, 255))
        .Add(kDefineSprite, tags::DefineSprite(2, 3, inner))
        .Add(kDefineSprite, tags::DefineSprite(3, 2, outer))
        .Add(kPlaceObject2, tags::PlaceObject2(2, 3, nullptr, "outer"))
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("nested.swf", m);
    ASSERT_TRUE(root);
    GMvSprite* level0 = root->GetLevel0Movie();
    GMvCharacter* outerCh = level0->GetDisplayList().GetCharacterByName("outer", false);
    ASSERT_TRUE(outerCh);
    GMvSprite* outerSprite = outerCh->ToSprite();
    ASSERT_TRUE(outerSprite);
    GMvSprite* innerSprite = outerSprite->GetDisplayList().GetCharacterAtDepth(5)->ToSprite();
    ASSERT_TRUE(innerSprite);
    EXPECT_EQ(innerSprite->GetNamePath(), GString("_level0.outer.inner"));
    EXPECT_EQ(innerSprite->GetASRootMovie(), level0);
    EXPECT_EQ(innerSprite->GetMovieRoot(), root.GetPtr());

    const float frame = root->GetFrameTime();
    root->Advance(frame, 0);
    // The one-frame main timeline stays on 0 but has looped; its clip stays.
    // The inner clip was placed by the outer one's first frame and starts
    // advancing a frame later.
    EXPECT_EQ(root->GetCurrentFrame(), 0u);
    EXPECT_TRUE(root->HasLooped());
    EXPECT_EQ(level0->GetDisplayList().GetCharacterByName("outer", false), outerCh);
    EXPECT_EQ(outerSprite->GetCurrentFrame(), 1u);
    EXPECT_EQ(innerSprite->GetCurrentFrame(), 0u);
    EXPECT_EQ(Layout(innerSprite), "");

    root->Advance(frame, 0);
    // The outer clip wrapped and placed the same inner clip again: kept.
    EXPECT_EQ(outerSprite->GetCurrentFrame(), 0u);
    EXPECT_EQ(outerSprite->GetDisplayList().GetCharacterAtDepth(5), innerSprite);
    EXPECT_EQ(innerSprite->GetCurrentFrame(), 1u);
    EXPECT_EQ(Layout(innerSprite), "1:1");

    root->Advance(frame, 0);
    EXPECT_EQ(innerSprite->GetCurrentFrame(), 2u);
    root->Advance(frame, 0);
    // The inner clip wrapped: its frame-1 shape is not placed by frame 0.
    EXPECT_EQ(innerSprite->GetCurrentFrame(), 0u);
    EXPECT_TRUE(innerSprite->HasLooped());
    EXPECT_EQ(Layout(innerSprite), "");

    // Stopped clips stay where they are while the others go on.
    innerSprite->SetPlayState(GMvSprite::State_Stopped);
    root->Advance(frame, 0);
    EXPECT_EQ(innerSprite->GetCurrentFrame(), 0u);
    EXPECT_EQ(outerSprite->GetCurrentFrame(), 1u);
}

TEST_F(PlayerTest, FrameActionsRunInTheirFrame)
{
    MovieWriter m = Movie(2);
    m.Add(kDoAction, tags::DoAction({0x07, 0x00}))  // stop
        .ShowFrame()
        .Add(kDoAction, tags::DoAction({0x06, 0x00}))  // play
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("actions.swf", m);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetActionQueue().GetEntryCount(4), 0u);
    EXPECT_EQ(root->GetPlayState(), 1);
    // Stopped on frame 1: the second frame's play never runs.
    root->Advance(root->GetFrameTime(), 0);
    EXPECT_EQ(root->GetCurrentFrame(), 0u);
    EXPECT_EQ(root->GetPlayState(), 1);
}

TEST_F(PlayerTest, TimelinesShorterThanTheirHeadersPlayAndLoopOverTheirFrames)
{
    // The movie promises 5 frames and has 2; its clip promises 4 and has 2.
    TagList clip;
    clip.ShowFrame().ShowFrame().End();
    MovieWriter m = Movie(5);
    m.Add(kDefineSprite, tags::DefineSprite(2, 4, clip))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 2, nullptr, "clip"))
        .ShowFrame()
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("short.swf", m);
    ASSERT_TRUE(root) << Log->All();
    EXPECT_TRUE(Log->Contains("the header promises 5 frames, the file has 2"));
    EXPECT_TRUE(Log->Contains("sprite 2 promises 4 frames and has 2"));
    GMvSprite* level0 = root->GetLevel0Movie();
    GMvSprite* sprite = level0->GetDisplayList().GetCharacterAtDepth(1)->ToSprite();
    ASSERT_TRUE(sprite);
    EXPECT_EQ(level0->GetFrameCount(), 2u);
    EXPECT_EQ(sprite->GetFrameCount(), 2u);
    for (int i = 0; i < 3; ++i)
        root->Advance(root->GetFrameTime(), 0);
    EXPECT_TRUE(level0->HasLooped());
    EXPECT_TRUE(sprite->HasLooped());
}

namespace {
// Ends a one-frame movie with clip symbol 2 (the given tags and declared
// frame count) placed at depth 1.
void PlaceClipSymbol(MovieWriter& m, uint16_t declared, const TagList& clip)
{
    m.Add(kDefineSprite, tags::DefineSprite(2, declared, clip)).Add(kPlaceObject2, tags::PlaceObject2(1, 2)).ShowFrame().End();
}
}  // namespace

TEST_F(PlayerTest, AClipPlaysOnlyTheFramesItsHeaderDeclaresAndItsShowFramesClose)
{
    // Each frame of the clip traces its letter. Frames past the declared
    // count and tags after the last ShowFrame are kept but never played; a
    // clip without any ShowFrame plays its tags as its one frame.
    struct Case
    {
        const char* What;
        uint16_t Declared;
        std::vector<std::string> Frames;  // "" closes no frame: the tags trail
        bool TrailingTags;
        const char* Traces;  // over three frames of the movie
    };
    const Case cases[] = {
        {"one declared, three shown", 1, {"a", "b", "c"}, false, "a\n"},
        {"one declared, tags after the last frame", 1, {"a", "b"}, true, "a\n"},
        {"three declared, one shown and trailing tags", 3, {"a", "b"}, true, "a\n"},
        {"two declared, two shown", 2, {"a", "b"}, false, "a\nb\na\n"},
        {"no ShowFrame at all", 1, {"a"}, true, "a\n"},
    };
    for (const Case& c : cases) {
        TagList clip;
        for (size_t i = 0; i < c.Frames.size(); ++i) {
            ActionAssembler a;
            a.PushString(c.Frames[i]).Op(aTrace).End();
            clip.Add(kDoAction, tags::DoAction(a.Finish()));
            if (!c.TrailingTags || i + 1 < c.Frames.size())
                clip.ShowFrame();
        }
        clip.End();
        MovieWriter m = Movie(1);
        PlaceClipSymbol(m, c.Declared, clip);
        const size_t before = Traces().size();
        GPtr<GMvMovieRoot> root = Play("frames.swf", m);
        ASSERT_TRUE(root) << c.What;
        for (int i = 0; i < 2; ++i)
            root->Advance(root->GetFrameTime(), 0);
        EXPECT_EQ(Traces().substr(before), c.Traces) << c.What;
    }
}

TEST_F(PlayerTest, AClipWithoutAShowFrameHasNoLoadedFrameAndPlaysItsTagsAsItsFirstFrame)
{
    // The clip's only tags trace _totalframes and _framesloaded; no ShowFrame
    // closes them. The movie plays four frames.
    struct Case
    {
        uint16_t Declared;
        const char* Traces;
    };
    const Case cases[] = {
        {1, "1 1\n"},
        // Three declared frames play, the first holding the tags, then wrap.
        {3, "3 3\n3 3\n"},
    };
    for (const Case& c : cases) {
        ActionAssembler a;
        a.PushString("_totalframes").Op(aGetVariable).PushString(" ").Op(aAdd2);
        a.PushString("_framesloaded").Op(aGetVariable).Op(aAdd2).Op(aTrace).End();
        TagList clip;
        clip.Add(kDoAction, tags::DoAction(a.Finish())).End();
        MovieWriter m = Movie(1);
        PlaceClipSymbol(m, c.Declared, clip);
        const size_t before = Traces().size();
        GPtr<GMvMovieRoot> root = Play("noframe.swf", m);
        ASSERT_TRUE(root) << c.Declared;
        GMvSprite* sprite = root->GetLevel0Movie()->GetDisplayList().GetCharacterAtDepth(1)->ToSprite();
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->GetDef()->GetLoadingFrame(), 0u) << c.Declared;
        EXPECT_EQ(sprite->GetDef()->GetFrameCount(), c.Declared);
        for (int i = 0; i < 3; ++i)
            root->Advance(root->GetFrameTime(), 0);
        EXPECT_EQ(Traces().substr(before), c.Traces) << c.Declared;
    }
}

TEST_F(PlayerTest, AClipThatPlacesItselfStopsAtTheNestingLimit)
{
    // Sprite 2's first frame places sprite 2.
    TagList self;
    self.Add(kPlaceObject2, tags::PlaceObject2(1, 2)).ShowFrame().End();
    MovieWriter m = Movie(1);
    m.Add(kDefineSprite, tags::DefineSprite(2, 1, self)).Add(kPlaceObject2, tags::PlaceObject2(1, 2)).ShowFrame().End();
    GPtr<GMvMovieRoot> root = Play("self.swf", m);
    ASSERT_TRUE(root);
    root->Advance(root->GetFrameTime(), 0);
    EXPECT_TRUE(Log->Contains("nested deeper than 256 levels; not placed"));
    unsigned depth = 0;
    for (GMvSprite* s = root->GetLevel0Movie(); s && s->GetDisplayList().GetCount(); ++depth)
        s = s->GetDisplayList().GetCharacter(0)->ToSprite();
    EXPECT_EQ(depth, GMvASCharacter::MaxNesting - 1);
}

TEST_F(PlayerTest, InitActionsOfImportedMoviesRunFirst)
{
    ActionAssembler libInit, mainInit, frame;
    libInit.PushString("lib init").Op(aTrace).End();
    mainInit.PushString("main init").Op(aTrace).End();
    frame.PushString("frame").Op(aTrace).End();
    TagList empty;
    empty.ShowFrame().End();
    MovieWriter lib = Movie(1);
    lib.Add(kDefineSprite, tags::DefineSprite(1, 1, empty))
        .Add(kExportAssets, tags::ExportAssets({{1, "sym"}}))
        .Add(kDoInitAction, tags::DoInitAction(1, libInit.Finish()))
        .ShowFrame()
        .End();
    ASSERT_TRUE(WriteFile(Dir + "/lib.swf", lib.Build()));

    MovieWriter m = Movie(1);
    m.Add(kImportAssets, tags::ImportAssets("lib.swf", {{5, "sym"}}))
        .Add(kDefineSprite, tags::DefineSprite(2, 1, empty))
        .Add(kDoInitAction, tags::DoInitAction(2, mainInit.Finish()))
        .Add(kDoAction, tags::DoAction(frame.Finish()))
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("importer.swf", m);
    ASSERT_TRUE(root) << Log->All();
    root->Advance(0, 0);
    EXPECT_EQ(Traces(), "lib init\nmain init\nframe\n");
}
