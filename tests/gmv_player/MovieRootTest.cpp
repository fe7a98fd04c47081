// The movie root: creation from a definition, levels, background colour,
// restart and release of level 0.
#include "PlayerFixture.h"

#include "Gmv/Loader/GMvSpriteDef.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASIntervalTimer.h"
#include "Gmv/Script/GMvKeyboardState.h"

using namespace qv::swf;

TEST_F(PlayerTest, CreationSetsLevel0FrameTimeAndLoadsFrame0)
{
    MovieWriter m = Movie(3, 24);
    m.Add(kDefineShape, tags::DefineShapeRect(1, {0, 20, 0, 20}, 0, 0, 0))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 1))
        .ShowFrame().ShowFrame().ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load("make.swf", m.Build());
    ASSERT_TRUE(def);

    GPtr<GMvMovieRoot> lazy = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(false));
    ASSERT_TRUE(lazy);
    EXPECT_EQ(Layout(lazy->GetLevel0Movie()), "");  // first frame not run yet
    lazy->Advance(0, 0);
    EXPECT_EQ(Layout(lazy->GetLevel0Movie()), "1:1");

    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetMovieDef(), def.GetPtr());
    EXPECT_FLOAT_EQ(root->GetFrameTime(), 1.0f / 24);
    GMvSprite* level0 = root->GetLevel0Movie();
    ASSERT_TRUE(level0);
    EXPECT_EQ(level0->GetName(), GString("_level0"));
    EXPECT_EQ(level0->GetLevel(), 0);
    EXPECT_EQ(Layout(level0), "1:1");
    EXPECT_EQ(root->GetPlayState(), 0);
    // The loader's log is found through the root's states.
    EXPECT_EQ(root->GetCachedLog(), Log.GetPtr());
}

TEST_F(PlayerTest, LevelsStayOrderedAndATakenLevelIsRefused)
{
    MovieWriter m = Movie(1);
    m.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load("levels.swf", m.Build());
    ASSERT_TRUE(def);
    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true));
    ASSERT_TRUE(root);

    auto make = [&]() {
        return GPtr<GMvSprite>::Adopt(new GMvSprite(def->GetDataDef(), def, root, nullptr, GMvCharacterDef::CharId_Invalid, true));
    };
    GPtr<GMvSprite> three = make(), one = make(), other = make();
    EXPECT_TRUE(root->SetLevelMovie(3, three));
    EXPECT_TRUE(root->SetLevelMovie(1, one));
    EXPECT_FALSE(root->SetLevelMovie(1, other));
    EXPECT_EQ(root->GetLevelCount(), 3u);
    EXPECT_EQ(root->GetLevelMovie(1), one.GetPtr());
    EXPECT_EQ(root->GetLevelMovie(3), three.GetPtr());
    EXPECT_EQ(root->GetLevelMovie(2), nullptr);
    EXPECT_EQ(one->GetName(), GString("_level1"));
    EXPECT_EQ(three->GetLevelMovie(0), root->GetLevel0Movie());

    root->Advance(root->GetFrameTime(), 0);
    EXPECT_TRUE(one->HasLooped());  // every level advances

    EXPECT_TRUE(root->ReleaseLevelMovie(3));
    EXPECT_EQ(root->GetLevelMovie(3), nullptr);
    EXPECT_TRUE(three->IsUnloaded());

    EXPECT_TRUE(root->ReleaseLevelMovie(0));
    EXPECT_EQ(root->GetLevelCount(), 0u);
    EXPECT_EQ(root->GetLevel0Movie(), nullptr);
    EXPECT_EQ(root->GetPlayState(), 1);
    EXPECT_EQ(root->GetCurrentFrame(), 0u);
    EXPECT_FALSE(root->HasLooped());
    float total = root->GetTotalTime();
    EXPECT_NEAR(root->Advance(1.0f, 2), 1.0f / 12, 1e-5);
    EXPECT_EQ(root->GetTotalTime(), total);
}

TEST_F(PlayerTest, OnlyTheFirstBackgroundOfLevel0CountsAndTheHostAlphaStays)
{
    MovieWriter m = Movie(2);
    m.Add(kSetBackgroundColor, tags::SetBackgroundColor(10, 20, 30))
        .ShowFrame()
        .Add(kSetBackgroundColor, tags::SetBackgroundColor(200, 200, 200))
        .ShowFrame()
        .End();
    GPtr<GMvMovieDefImpl> def = Load("bg.swf", m.Build());
    ASSERT_TRUE(def);
    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(false));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetBackgroundColor().Raw, GColor(0, 0, 0, 255).Raw);
    root->SetBackgroundAlpha(0.999f);
    EXPECT_EQ(root->GetBackgroundColor().GetAlpha(), 254);
    root->Advance(0, 0);
    EXPECT_EQ(root->GetBackgroundColor().Raw, GColor(10, 20, 30, 254).Raw);
    root->Advance(root->GetFrameTime(), 0);
    EXPECT_EQ(root->GetCurrentFrame(), 1u);
    EXPECT_EQ(root->GetBackgroundColor().Raw, GColor(10, 20, 30, 254).Raw);

    // The same movie in level 2 of a fresh root changes nothing there.
    GPtr<GMvMovieRoot> other = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(false));
    GPtr<GMvSprite> level2 =
        GPtr<GMvSprite>::Adopt(new GMvSprite(def->GetDataDef(), def, other, nullptr, GMvCharacterDef::CharId_Invalid, true));
    ASSERT_TRUE(other->SetLevelMovie(2, level2));
    level2->ExecuteFrameTags(0);
    EXPECT_FALSE(other->IsBackgroundSet());
    EXPECT_EQ(other->GetBackgroundColor().Raw, GColor(0, 0, 0, 255).Raw);
}

TEST_F(PlayerTest, RestartGivesAFreshLevel0AtItsFirstFrame)
{
    ActionAssembler first;
    first.PushString("first").Op(aTrace).End();
    MovieWriter m = Movie(3);
    m.Add(kDefineShape, tags::DefineShapeRect(1, {0, 20, 0, 20}, 0, 0, 0))
        .Add(kDoAction, tags::DoAction(first.Finish()))
        .ShowFrame()
        .Add(kPlaceObject2, tags::PlaceObject2(4, 1))
        .ShowFrame()
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("restart.swf", m);
    ASSERT_TRUE(root);
    auto* timer = new GASIntervalTimer(GASFunctionRef(), root->GetGlobalContext()->CreateString(""));
    timer->SetInterval(1000);
    root->AddIntervalTimer(timer);
    root->Advance(root->GetFrameTime(), 0);
    GPtr<GMvSprite> old = root->GetLevel0Movie();
    EXPECT_EQ(Layout(old), "4:1");
    root->GetKeyboardState()->SetKeyDown(65);
    root->GetDirtyFlag(true);
    Log->Messages.clear();
    root->Restart();
    EXPECT_EQ(root->GetIntervalTimerCount(), 0u);
    ASSERT_TRUE(root->GetLevel0Movie());
    EXPECT_NE(root->GetLevel0Movie(), old.GetPtr());
    EXPECT_TRUE(old->IsUnloaded());
    EXPECT_EQ(Layout(old), "");
    // The restart ran the first frame, reset the keys and asks for a redraw.
    EXPECT_TRUE(Log->Contains("first", GMvLog::Log_ScriptMessage));
    EXPECT_FALSE(root->GetKeyboardState()->IsKeyDown(65));
    EXPECT_TRUE(root->GetDirtyFlag());
    root->Advance(0, 0);
    EXPECT_EQ(root->GetCurrentFrame(), 0u);
    EXPECT_EQ(Layout(root->GetLevel0Movie()), "");
}

