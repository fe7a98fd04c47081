// Loads that scripts ask for: movies into levels and clips, unloads and
// variables files, carried out after the frame's actions and found beside
// the loading movie.
#include "PlayerFixture.h"

#include <algorithm>
#include <fstream>

using namespace qv::swf;
using V = ActionAssembler::Value;

namespace {

class LoadQueueTest : public PlayerTest
{
protected:
    // A one-frame movie running the script.
    static MovieWriter ScriptMovie(ActionAssembler& a)
    {
        MovieWriter m = Movie(1);
        m.Add(kDoAction, tags::DoAction(a.End().Finish())).ShowFrame().End();
        return m;
    }
    void WriteText(const std::string& name, const std::string& bytes)
    {
        std::ofstream(Dir + "/" + name, std::ios::binary) << bytes;
    }
    static void CallClip(ActionAssembler& a, const std::string& target, const std::string& method,
                         const std::vector<V>& args)
    {
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            a.Push({*it});
        a.Push({V::Int(int32_t(args.size())), V::Str(target)}).Op(aGetVariable);
        a.PushString(method).Op(aCallMethod).Op(aPop);
    }
};

}  // namespace

TEST_F(LoadQueueTest, MoviesLoadIntoLevelsAndClips)
{
    // The loaded movie sets x and traces where it runs.
    ActionAssembler loaded;
    loaded.Push({V::Str("x"), V::Int(5)}).Op(aSetVariable);
    loaded.PushString("loaded").Op(aTrace);
    ASSERT_TRUE(WriteFile(Dir + "/child.swf", ScriptMovie(loaded).Build()));

    ActionAssembler a;
    a.GetUrl("child.swf", "_level2");
    CallClip(a, "_root", "createEmptyMovieClip", {V::Str("holder"), V::Int(1)});
    CallClip(a, "_root.holder", "loadMovie", {V::Str("child.swf")});
    CallClip(a, "_root", "createEmptyMovieClip", {V::Str("kept"), V::Int(2)});
    CallClip(a, "_root.kept", "loadMovie", {V::Str("missing.swf")});
    // Nothing has loaded while the script runs.
    a.PushString("_level2.x").Op(aGetVariable).Op(aTrace);
    GPtr<GMvMovieRoot> root = Play("main.swf", ScriptMovie(a));
    ASSERT_TRUE(root);
    root->Advance(0, 0);

    EXPECT_EQ(Traces(), "undefined\nloaded\nloaded\n");
    GMvSprite* level2 = root->GetLevelMovie(2);
    ASSERT_TRUE(level2);
    EXPECT_NE(std::string(level2->GetResourceMovieDef()->GetFileURL()).find("child.swf"), std::string::npos);
    GMvSprite* level0 = root->GetLevel0Movie();
    GMvCharacter* holder = level0->GetDisplayList().GetCharacterByName("holder", true);
    ASSERT_TRUE(holder && holder->ToSprite());
    EXPECT_EQ(holder->ToSprite()->GetResourceMovieDef(), level2->GetResourceMovieDef());
    EXPECT_EQ(holder->GetDepth(), 16385);
    EXPECT_EQ(holder->ToSprite()->GetNamePath(), GString("_level0.holder"));
    // A failed load says why and leaves the clip.
    EXPECT_TRUE(Log->Contains("Error loading URL \"missing.swf\""));
    GMvCharacter* kept = level0->GetDisplayList().GetCharacterByName("kept", true);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->ToSprite()->GetResourceMovieDef(), level0->GetResourceMovieDef());

    // Unloading the clip leaves an empty clip of the same name and depth;
    // unloading the level empties it.
    Log->Messages.clear();
    root->AddLoadQueueEntryForCharacter(holder->ToASCharacter(), "", 0, false);
    root->AddLoadQueueEntryByPath("_level2", "", nullptr, 0);
    root->Advance(root->GetFrameTime(), 0);
    GMvCharacter* emptied = level0->GetDisplayList().GetCharacterByName("holder", true);
    ASSERT_TRUE(emptied && emptied->ToSprite());
    EXPECT_NE(emptied, holder);
    EXPECT_EQ(emptied->GetDepth(), 16385);
    EXPECT_EQ(emptied->ToSprite()->GetDisplayList().GetCount(), 0u);
    EXPECT_FALSE(root->GetLevelMovie(2));

    // A bare number names a level as "_level" and the number does; a path
    // with more after the number names nothing.
    root->AddLoadQueueEntryByPath("5", "child.swf", nullptr, 0);
    root->AddLoadQueueEntryByPath("6x", "child.swf", nullptr, 0);
    root->Advance(root->GetFrameTime(), 0);
    EXPECT_TRUE(root->GetLevelMovie(5));
    EXPECT_FALSE(root->GetLevelMovie(6));
}

// A clip removed in the frame that asked for a load into it takes nothing:
// each such load is said with its URL and the path of the clip it was for,
// and a clip made at that path meanwhile takes the load in its place.
TEST_F(LoadQueueTest, LoadsIntoClipsRemovedBeforeTheyRunAreSaid)
{
    ActionAssembler loaded;
    loaded.PushString("loaded").Op(aTrace);
    ASSERT_TRUE(WriteFile(Dir + "/child.swf", ScriptMovie(loaded).Build()));
    WriteText("vars.txt", "v=set");
    ActionAssembler a;
    int depth = 1;
    for (const char* name : {"movie", "vars", "again"})
        CallClip(a, "_root", "createEmptyMovieClip", {V::Str(name), V::Int(depth++)});
    CallClip(a, "_root.movie", "loadMovie", {V::Str("child.swf")});
    CallClip(a, "_root.vars", "loadVariables", {V::Str("vars.txt")});
    CallClip(a, "_root.again", "loadMovie", {V::Str("child.swf")});
    for (const char* path : {"_root.movie", "_root.vars", "_root.again"})
        CallClip(a, path, "removeMovieClip", {});
    CallClip(a, "_root", "createEmptyMovieClip", {V::Str("again"), V::Int(depth)});
    GPtr<GMvMovieRoot> root = Play("main.swf", ScriptMovie(a));
    ASSERT_TRUE(root);
    root->Advance(0, 0);

    EXPECT_EQ(Traces(), "loaded\n");
    for (const char* said : {"Error: the clip '_level0.movie' was removed before \"child.swf\" could be loaded into it; "
                             "nothing is loaded\n",
                             "Error: the clip '_level0.vars' was removed before \"vars.txt\" could be loaded into it; "
                             "nothing is loaded\n"})
        EXPECT_TRUE(Log->Contains(said)) << said << Log->All();
    EXPECT_FALSE(Log->Contains("'_level0.again'")) << Log->All();
    GMvSprite* level0 = root->GetLevel0Movie();
    EXPECT_FALSE(level0->GetDisplayList().GetCharacterByName("movie", true));
    EXPECT_FALSE(level0->GetDisplayList().GetCharacterByName("vars", true));
    GMvCharacter* again = level0->GetDisplayList().GetCharacterByName("again", true);
    ASSERT_TRUE(again && again->ToSprite());
    EXPECT_NE(again->ToSprite()->GetResourceMovieDef(), level0->GetResourceMovieDef());
}

TEST_F(LoadQueueTest, VariablesFilesSetMembersOfTheirTarget)
{
    WriteText("vars.txt", "\xEF\xBB\xBFname=J%C3%B6rg&score=12&broken&=skip");
    // UTF-16 little-endian: "a=b".
    WriteText("wide.txt", std::string("\xFF\xFE" "a\0=\0b\0", 8));
    ActionAssembler a;
    CallClip(a, "_root", "createEmptyMovieClip", {V::Str("box"), V::Int(1)});
    CallClip(a, "_root.box", "loadVariables", {V::Str("vars.txt")});
    a.Push({V::Str("wide.txt"), V::Str("_level4")}).Raw(aGetUrl2, {0xC0});
    GPtr<GMvMovieRoot> root = Play("vars.swf", ScriptMovie(a));
    ASSERT_TRUE(root);
    root->Advance(0, 0);

    GASEnvironment* env = root->GetLevel0Environment();
    GASValue v;
    ASSERT_TRUE(env->GetVariable(env->CreateString("_root.box.name"), &v));
    EXPECT_STREQ(v.ToString(env).ToCStr(), "J\xC3\xB6rg");
    ASSERT_TRUE(env->GetVariable(env->CreateString("_root.box.score"), &v));
    EXPECT_STREQ(v.ToString(env).ToCStr(), "12");
    // An empty level is made to hold variables loaded into it.
    GMvSprite* level4 = root->GetLevelMovie(4);
    ASSERT_TRUE(level4);
    ASSERT_TRUE(env->GetVariable(env->CreateString("_level4.a"), &v));
    EXPECT_STREQ(v.ToString(env).ToCStr(), "b");
}

TEST_F(LoadQueueTest, AnEmptyLevelMadeForVariablesIsAMovieOfItsOwn)
{
    // loadVariablesNum("v.txt", 3); the level made for it comes from no file.
    WriteText("v.txt", "a=b");
    ActionAssembler a;
    a.Push({V::Str("v.txt"), V::Str("_level3")}).Raw(aGetUrl2, {0xC0});
    GPtr<GMvMovieRoot> root = Play("main.swf", ScriptMovie(a));
    ASSERT_TRUE(root);
    root->Advance(0, 0);
    GMvSprite* level3 = root->GetLevelMovie(3);
    ASSERT_TRUE(level3);
    EXPECT_NE(level3->GetResourceMovieDef(), root->GetLevel0Movie()->GetResourceMovieDef());
    GASEnvironment* env = root->GetLevel0Environment();
    GASValue v;
    ASSERT_TRUE(env->GetVariable(env->CreateString("_level3._url"), &v));
    EXPECT_STREQ(v.ToString(env).ToCStr(), "");
    ASSERT_TRUE(env->GetVariable(env->CreateString("_level3._totalframes"), &v));
    EXPECT_EQ(v.ToNumber(env), 1);
    ASSERT_TRUE(env->GetVariable(env->CreateString("_level3.a"), &v));
    EXPECT_STREQ(v.ToString(env).ToCStr(), "b");
}

TEST_F(LoadQueueTest, LoadsArriveBeforeTheNextFramePlays)
{
    // Frame 1 loads a.txt; frame 2 reads it and loads b.txt; frame 3 reads
    // that. One call plays the first frame and two more (catch-up 2): each
    // frame's loads are done before the following frame runs its script.
    WriteText("a.txt", "a=first");
    WriteText("b.txt", "b=second");
    ActionAssembler f1, f2, f3;
    CallClip(f1, "_root", "loadVariables", {V::Str("a.txt")});
    f2.PushString("a").Op(aGetVariable).Op(aTrace);
    CallClip(f2, "_root", "loadVariables", {V::Str("b.txt")});
    f3.PushString("b").Op(aGetVariable).Op(aTrace).Op(aStop);
    MovieWriter m = Movie(3);
    m.Add(kDoAction, tags::DoAction(f1.End().Finish())).ShowFrame();
    m.Add(kDoAction, tags::DoAction(f2.End().Finish())).ShowFrame();
    m.Add(kDoAction, tags::DoAction(f3.End().Finish())).ShowFrame().End();
    GPtr<GMvMovieRoot> root = Play("frames.swf", m);
    ASSERT_TRUE(root);
    root->Advance(root->GetFrameTime() * 2.5f, 2);
    EXPECT_EQ(Traces(), "first\nsecond\n");
}

TEST_F(LoadQueueTest, MoviesExportedForThePlayerLoadTheExportedFormFirst)
{
    auto tracing = [](const std::string& text, Signature sig) {
        ActionAssembler a;
        a.PushString(text).Op(aTrace);
        MovieWriter m(sig, 8);
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
        m.Add(kDoAction, tags::DoAction(a.End().Finish())).ShowFrame().End();
        return m.Build();
    };
    ASSERT_TRUE(WriteFile(Dir + "/menu.swf", tracing("menu.swf", Signature::Fws)));
    ASSERT_TRUE(WriteFile(Dir + "/menu.gmv", tracing("menu.gmv", Signature::Gmv)));
    ASSERT_TRUE(WriteFile(Dir + "/only.swf", tracing("only.swf", Signature::Fws)));
    auto loader = [](Signature sig) {
        ActionAssembler a;
        a.GetUrl("menu.swf", "_level1");
        a.GetUrl("only.swf", "_level2");
        MovieWriter m(sig, 8);
        m.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
        m.Add(kDoAction, tags::DoAction(a.End().Finish())).ShowFrame().End();
        return m;
    };
    GPtr<GMvMovieRoot> exported = Play("main.gmv", loader(Signature::Gmv));
    ASSERT_TRUE(exported);
    exported->Advance(0, 0);
    // The missing only.gmv is tried quietly.
    EXPECT_EQ(Traces(), "menu.gmv\nonly.swf\n");
    EXPECT_FALSE(Log->Contains("only.gmv")) << Log->All();

    Log->Messages.clear();
    GPtr<GMvMovieRoot> plain = Play("main.swf", loader(Signature::Fws));
    ASSERT_TRUE(plain);
    plain->Advance(0, 0);
    EXPECT_EQ(Traces(), "menu.swf\nonly.swf\n");
}

TEST_F(LoadQueueTest, LoadedMoviesTakeTheMainMoviesLoadSettings)
{
    // The child imports from a file that is not there: bound with its
    // imports, it fails; without them, it plays.
    ActionAssembler loaded;
    loaded.PushString("child").Op(aTrace);
    MovieWriter child = Movie(1);
    child.Add(kImportAssets2, tags::ImportAssets2("absent.swf", {{7, "Box"}}))
        .Add(kDoAction, tags::DoAction(loaded.End().Finish()))
        .ShowFrame()
        .End();
    ASSERT_TRUE(WriteFile(Dir + "/child.swf", child.Build()));
    ActionAssembler a;
    a.GetUrl("child.swf", "_level1");
    ASSERT_TRUE(WriteFile(Dir + "/main.swf", ScriptMovie(a).Build()));

    struct Case
    {
        UInt32 MainFlags;
        bool ChildPlays;
    };
    for (const Case& c : {Case{GMvLoader::LoadWaitCompletion, false},
                          Case{GMvLoader::LoadWaitCompletion | GMvLoader::LoadDisableImports, true}}) {
        SCOPED_TRACE(c.MainFlags);
        Log->Messages.clear();
        Loader.reset(new GMvLoader(GPtr<GMvFileOpener>::Adopt(new GMvFileOpener()),
                                   GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport()), nullptr));
        Loader->SetState(GMvState::State_Log, Log);
        GPtr<GMvMovieDefImpl> def =
            GPtr<GMvMovieDefImpl>::Adopt(Loader->CreateMovie((Dir + "/main.swf").c_str(), c.MainFlags));
        ASSERT_TRUE(def) << Log->All();
        GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true));
        ASSERT_TRUE(root);
        root->Advance(0, 0);
        EXPECT_EQ(root->GetLevelMovie(1) != nullptr, c.ChildPlays) << Log->All();
        EXPECT_EQ(Traces(), c.ChildPlays ? "child\n" : "");
    }
}

TEST_F(LoadQueueTest, HostImageURLsLoadAsOneFrameImageMovies)
{
    ActionAssembler a;
    CallClip(a, "_root", "createEmptyMovieClip", {V::Str("photo"), V::Int(1)});
    CallClip(a, "_root.photo", "loadMovie", {V::Str("IMGPS://portrait")});
    GPtr<GMvMovieRoot> root = Play("images.swf", ScriptMovie(a));
    ASSERT_TRUE(root);
    root->Advance(0, 0);
    GMvCharacter* photo = root->GetLevel0Movie()->GetDisplayList().GetCharacterByName("photo", true);
    ASSERT_TRUE(photo && photo->ToSprite());
    // No image loader is installed: the placeholder image (57 x 36) stands in.
    GRectF bounds = photo->ToSprite()->GetBounds(GMatrix2D());
    EXPECT_FLOAT_EQ(bounds.Right - bounds.Left, 57 * 20);
    EXPECT_FLOAT_EQ(bounds.Bottom - bounds.Top, 36 * 20);
    EXPECT_NE(photo->ToSprite()->GetResourceMovieDef(), root->GetLevel0Movie()->GetResourceMovieDef());
}

// A movie that loads itself into a level in its first frame asks again from
// every copy: the chain stops after a bounded number of loads in one pass
// of the load queue, with a warning, and goes on in the next Advance.
TEST_F(LoadQueueTest, AMovieThatLoadsItselfDoesNotLoadWithoutEndInOneFrame)
{
    ActionAssembler a;
    a.GetUrl("self.swf", "_level1");
    a.PushString("tick").Op(aTrace);
    GPtr<GMvMovieRoot> root = Play("self.swf", ScriptMovie(a));
    ASSERT_TRUE(root);
    root->Advance(0, 0);
    const std::string first = Traces();
    const size_t ticks = std::count(first.begin(), first.end(), '\n');
    // Each of the few load passes of an Advance goes a bounded number of loads deep.
    EXPECT_GE(ticks, size_t(GMvMovieRoot::MaxLoadGenerations)) << first;
    EXPECT_LE(ticks, size_t(5 * GMvMovieRoot::MaxLoadGenerations)) << first;
    EXPECT_TRUE(Log->Contains("asked for loads 16 deep; the rest wait for the next frame")) << Log->All();
    root->Advance(1.0f / 12, 0);
    const std::string both = Traces();
    EXPECT_GT(size_t(std::count(both.begin(), both.end(), '\n')), ticks);
}

// A movie that loads itself into two levels doubles its loads with every
// generation: a pass also stops after a bounded number of loads in all, so
// the loads of a frame stay bounded however many wait from earlier frames.
TEST_F(LoadQueueTest, AMovieThatLoadsItselfTwiceDoesNotDoubleItsLoadsWithoutEnd)
{
    ActionAssembler a;
    a.GetUrl("fan.swf", "_level1");
    a.GetUrl("fan.swf", "_level2");
    a.PushString("tick").Op(aTrace);
    GPtr<GMvMovieRoot> root = Play("fan.swf", ScriptMovie(a));
    ASSERT_TRUE(root);
    root->Advance(0, 0);
    const std::string first = Traces();
    const size_t ticks = std::count(first.begin(), first.end(), '\n');
    EXPECT_GE(ticks, size_t(GMvMovieRoot::MaxLoadsPerPass)) << first;
    EXPECT_LE(ticks, size_t(5 * GMvMovieRoot::MaxLoadsPerPass)) << first;
    EXPECT_TRUE(Log->Contains("more than 64 loads were asked for in this frame; the rest wait for the next frame"))
        << Log->All();
    // Each of the few load passes of an Advance runs a bounded number of
    // loads; the waiting ones grow from frame to frame.
    size_t before = ticks;
    for (int frame = 0; frame < 3; ++frame) {
        root->Advance(1.0f / 12, 0);
        const std::string all = Traces();
        const size_t now = std::count(all.begin(), all.end(), '\n');
        EXPECT_GT(now, before) << "frame " << frame;
        EXPECT_LE(now - before, size_t(5 * GMvMovieRoot::MaxLoadsPerPass)) << "frame " << frame;
        before = now;
    }
    // Said once, not in every frame that stops at the bound.
    const size_t warnings = std::count_if(Log->Messages.begin(), Log->Messages.end(), [](const auto& m) {
        return m.second.find("more than 64 loads were asked for") != std::string::npos;
    });
    EXPECT_EQ(warnings, 1u) << Log->All();
}

TEST_F(LoadQueueTest, TargetPathsStartAtTheRootALoadedMovieSees)
{
    // The loaded movie makes a clip c and traces the paths of both; "locked"
    // sets _lockroot first, so that it is its own _root.
    auto child = [](bool lockRoot) {
        ActionAssembler a;
        if (lockRoot)
            a.Push({V::Str("this")}).Op(aGetVariable).PushString("_lockroot").Push({V::Bool(true)}).Op(aSetMember);
        a.Push({V::Int(1), V::Str("c"), V::Int(2), V::Str("this")}).Op(aGetVariable);
        a.PushString("createEmptyMovieClip").Op(aCallMethod).Op(aPop);
        a.Push({V::Str("this")}).Op(aGetVariable).PushString("_target").Op(aGetMember).Op(aTrace);
        a.Push({V::Str("c")}).Op(aGetVariable).PushString("_target").Op(aGetMember).Op(aTrace);
        return ScriptMovie(a);
    };
    ASSERT_TRUE(WriteFile(Dir + "/plain.swf", child(false).Build()));
    ASSERT_TRUE(WriteFile(Dir + "/locked.swf", child(true).Build()));
    ActionAssembler a;
    CallClip(a, "_root", "createEmptyMovieClip", {V::Str("holder"), V::Int(1)});
    CallClip(a, "_root.holder", "loadMovie", {V::Str("plain.swf")});
    GPtr<GMvMovieRoot> root = Play("main.swf", ScriptMovie(a));
    ASSERT_TRUE(root);
    root->Advance(0, 0);
    EXPECT_EQ(Traces(), "/holder\n/holder/c\n");

    Log->Messages.clear();
    root->AddLoadQueueEntryByPath("_root.holder", "locked.swf", nullptr, 0);
    root->AddLoadQueueEntryByPath("_level1", "plain.swf", nullptr, 0);
    root->Advance(root->GetFrameTime(), 0);
    EXPECT_EQ(Traces(), "/\n/c\n_level1\n/c\n");
}

TEST_F(LoadQueueTest, ALoadedLevelLeavesNoFirstFramePassForTheNextAdvance)
{
    // setInterval(function () { trace(v); }, 1); loadMovieNum("child.swf", 1);
    // The load finishes the new level's first frame itself; the next advance
    // runs its timers before the loads the host asked for in between.
    ActionAssembler nothing;
    ASSERT_TRUE(WriteFile(Dir + "/child.swf", ScriptMovie(nothing).Build()));
    WriteText("v.txt", "v=loaded");
    ActionAssembler a;
    ActionAssembler::Label end = a.NewLabel();
    a.Push({V::Int(1)});
    a.DefineFunction("", {}, end);
    a.PushString("v").Op(aGetVariable).Op(aTrace);
    a.Bind(end);
    a.Push({V::Int(2), V::Str("setInterval")}).Op(aCallFunction).Op(aPop);
    a.GetUrl("child.swf", "_level1");
    GPtr<GMvMovieRoot> root = Play("main.swf", ScriptMovie(a));
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->GetLevelMovie(1));
    EXPECT_EQ(Traces(), "");

    root->AddVarsLoadQueueEntryByPath("_level0", "v.txt", 0);
    root->Advance(0.01f, 0);
    EXPECT_EQ(Traces(), "undefined\n");
    root->Advance(0.01f, 0);
    EXPECT_EQ(Traces(), "undefined\nloaded\n");
}

// A movie that asks for more loads every frame than the queue holds keeps
// the queue at its bound: each frame's pass takes a few loads off and the
// loop fills it again. The loads past the bound are refused, said once for
// all the frames, and the calls that answer answer false for them:
// MovieClipLoader.loadClip into a level as into a clip, LoadVars.load (its
// byte count untouched) and StyleSheet.load.
TEST_F(LoadQueueTest, AMovieAskingForLoadsInALoopKeepsTheQueueAtItsBound)
{
    ActionAssembler loaded;
    ASSERT_TRUE(WriteFile(Dir + "/child.swf", ScriptMovie(loaded).Build()));
    const int asks = GMvMovieRoot::MaxQueuedLoads + 1000;
    ActionAssembler a;
    CallClip(a, "_root", "createEmptyMovieClip", {V::Str("holder"), V::Int(1)});
    // for (i = 0; i < asks; i++) loadMovieNum("child.swf", 1);
    ActionAssembler::Label top = a.NewLabel(), done = a.NewLabel();
    a.Push({V::Str("i"), V::Int(0)}).Op(aSetVariable);
    a.Bind(top);
    a.Push({V::Str("i")}).Op(aGetVariable).Push({V::Int(asks)}).Op(0x48).Op(aNot).If(done);  // !(i < asks)
    a.Push({V::Str("child.swf"), V::Str("_level1")}).Raw(aGetUrl2, {0x00});
    a.Push({V::Str("i"), V::Str("i")}).Op(aGetVariable).Push({V::Int(1)}).Op(aAdd2).Op(aSetVariable);
    a.Jump(top);
    a.Bind(done);
    for (const char* target : {"_level2", "_root.holder"}) {
        // trace(new MovieClipLoader().loadClip("child.swf", target))
        a.Push({V::Str(target), V::Str("child.swf"), V::Int(2), V::Int(0), V::Str("MovieClipLoader")});
        a.Op(aNewObject).PushString("loadClip").Op(aCallMethod).Op(aTrace);
    }
    // lv = new LoadVars(); trace(lv.load("vars.txt")); trace(lv.getBytesLoaded())
    a.Push({V::Str("lv"), V::Int(0), V::Str("LoadVars")}).Op(aNewObject).Op(aSetVariable);
    a.Push({V::Str("vars.txt"), V::Int(1), V::Str("lv")}).Op(aGetVariable).PushString("load").Op(aCallMethod);
    a.Op(aTrace).Push({V::Int(0), V::Str("lv")}).Op(aGetVariable).PushString("getBytesLoaded").Op(aCallMethod);
    a.Op(aTrace);
    // trace(new TextField.StyleSheet().load("style.css"))
    a.Push({V::Str("style.css"), V::Int(1), V::Int(0), V::Str("TextField")}).Op(aGetVariable);
    a.PushString("StyleSheet").Op(0x53).PushString("load").Op(aCallMethod).Op(aTrace);
    // The same script in both frames, so that it runs in every frame.
    const Bytes script = a.End().Finish();
    MovieWriter m = Movie(2);
    m.Add(kDoAction, tags::DoAction(script)).ShowFrame();
    m.Add(kDoAction, tags::DoAction(script)).ShowFrame().End();
    GPtr<GMvMovieRoot> root = Play("asks.swf", m);
    ASSERT_TRUE(root);

    const unsigned bound = GMvMovieRoot::MaxQueuedLoads;
    for (int frame = 0; frame < 4; ++frame) {
        root->Advance(frame ? root->GetFrameTime() : 0, 0);
        EXPECT_LE(root->GetQueuedLoadCount(), bound) << "frame " << frame;
        EXPECT_GE(root->GetQueuedLoadCount(), bound - 5 * GMvMovieRoot::MaxLoadsPerPass) << "frame " << frame;
    }
    std::string refused;
    for (int frame = 0; frame < 4; ++frame)
        refused += "false\nfalse\nfalse\nundefined\nfalse\n";
    EXPECT_EQ(Traces(), refused);
    EXPECT_TRUE(root->GetLevelMovie(1));
    EXPECT_FALSE(root->GetLevelMovie(2));
    const size_t said = std::count_if(Log->Messages.begin(), Log->Messages.end(), [](const auto& m) {
        return m.second.find("Error: 4096 loads wait already; \"child.swf\" is not loaded") != std::string::npos;
    });
    EXPECT_EQ(said, 1u) << Log->All();
}

// The refusal of a full queue is said once while it stays full, and again
// when it fills once more after it has emptied: each time a movie fills it
// is told.
TEST_F(LoadQueueTest, AQueueThatHasEmptiedSaysItsNextRefusalAgain)
{
    ActionAssembler quiet;
    ASSERT_TRUE(WriteFile(Dir + "/quiet.swf", ScriptMovie(quiet).Build()));
    ActionAssembler none;
    GPtr<GMvMovieRoot> root = Play("fills.swf", ScriptMovie(none));
    ASSERT_TRUE(root);
    const auto said = [this] {
        return std::count_if(Log->Messages.begin(), Log->Messages.end(), [](const auto& m) {
            return m.second.find("loads wait already; \"quiet.swf\" is not loaded") != std::string::npos;
        });
    };
    const unsigned bound = GMvMovieRoot::MaxQueuedLoads;
    for (int fill = 1; fill <= 2; ++fill) {
        unsigned taken = 0;
        for (unsigned i = 0; i < bound + 10; ++i)
            taken += root->AddLoadQueueEntryByPath("_level1", "quiet.swf", nullptr, 0);
        EXPECT_EQ(taken, bound) << "fill " << fill;
        EXPECT_EQ(said(), fill) << "fill " << fill << "\n" << Log->All();
        for (int frame = 0; frame < 1000 && root->GetQueuedLoadCount() > 0; ++frame)
            root->Advance(root->GetFrameTime(), 0);
        ASSERT_EQ(root->GetQueuedLoadCount(), 0u) << "fill " << fill;
    }
}
