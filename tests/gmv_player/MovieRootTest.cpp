// The movie root: creation from a definition, levels, background colour,
// restart and release of level 0.
#include "PlayerFixture.h"
#include "gmv_script/ScriptFixture.h"

#include "Gmv/Loader/GMvSpriteDef.h"
#include "Gmv/Player/GMvIMEManager.h"
#include "Gmv/Player/GMvInputEvent.h"
#include "Gmv/Player/GMvScriptExtension.h"
#include "Gmv/Script/GASObject.h"
#include "Gmv/Script/GASGlobalContext.h"
#include "Gmv/Script/GASIntervalTimer.h"
#include "Gmv/Script/GMvKeyboardState.h"

#include <limits>

using namespace qv::swf;

// Builds the same definition twice: created with false, level 0 stays empty until a zero-time
// Advance runs frame 0; created with true, frame 0 has already run. Movie(3, 24) gives a frame
// time of 1/24 s, about 0.0417.
TEST_F(PlayerTest, CreationSetsLevel0FrameTimeAndLoadsFrame0)
{
    MovieWriter m = Movie(3, 24);
    // PlaceObject2 takes depth then character here, and Layout prints "depth:character", so shape
    // 1 at depth 1 reads "1:1".
    m.Add(kDefineShape, tags::DefineShapeRect(1, {0, 20, 0, 20}, 0, 0, 0))
        .Add(kPlaceObject2, tags::PlaceObject2(1, 1))
        .ShowFrame().ShowFrame().ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load("make.swf", m.Build());
    ASSERT_TRUE(def);

    GPtr<GMvMovieRoot> lazy = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(false));
    ASSERT_TRUE(lazy);
    EXPECT_EQ(Layout(lazy->GetLevel0Movie()), "");  // first frame not run yet
    // A zero-length advance is enough to run the first frame of a root made without it.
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
    // The play state is 0 right after creation; releasing level 0 or going to a label sets it to
    // 1.
    EXPECT_EQ(root->GetPlayState(), 0);
    // The loader's log is found through the root's states.
    EXPECT_EQ(root->GetCachedLog(), Log.GetPtr());
}

// Sprites built straight against the root are put at levels 3 and 1, out of order; a second sprite
// for level 1 is refused and the first one stays.
TEST_F(PlayerTest, LevelsStayOrderedAndATakenLevelIsRefused)
{
    MovieWriter m = Movie(1);
    m.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load("levels.swf", m.Build());
    ASSERT_TRUE(def);
    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true));
    ASSERT_TRUE(root);

    // Each call gives a fresh, unplaced sprite over the same data definition, with a null fourth
    // argument and an invalid character id.
    auto make = [&]() {
        return GPtr<GMvSprite>::Adopt(new GMvSprite(def->GetDataDef(), def, root, nullptr, GMvCharacterDef::CharId_Invalid, true));
    };
    GPtr<GMvSprite> three = make(), one = make(), other = make();
    EXPECT_TRUE(root->SetLevelMovie(3, three));
    EXPECT_TRUE(root->SetLevelMovie(1, one));
    EXPECT_FALSE(root->SetLevelMovie(1, other));
    // Three levels are held (0, 1 and 3). The empty slot 2 is not counted, so the count is not the
    // highest level plus one.
    EXPECT_EQ(root->GetLevelCount(), 3u);
    EXPECT_EQ(root->GetLevelMovie(1), one.GetPtr());
    EXPECT_EQ(root->GetLevelMovie(3), three.GetPtr());
    EXPECT_EQ(root->GetLevelMovie(2), nullptr);
    // Installing the sprite also names it after its level.
    EXPECT_EQ(one->GetName(), GString("_level1"));
    // Any level reaches level 0 through its own GetLevelMovie.
    EXPECT_EQ(three->GetLevelMovie(0), root->GetLevel0Movie());

    // One full frame time on this one-frame movie makes it loop. So HasLooped on level 1 shows
    // that levels other than 0 are advanced too.
    root->Advance(root->GetFrameTime(), 0);
    EXPECT_TRUE(one->HasLooped());  // every level advances

    // Releasing a level unloads its sprite and empties the slot. The other levels are not touched.
    EXPECT_TRUE(root->ReleaseLevelMovie(3));
    EXPECT_EQ(root->GetLevelMovie(3), nullptr);
    EXPECT_TRUE(three->IsUnloaded());

    // Dropping level 0 also resets the root: play state 1, frame 0, and no loop.
    EXPECT_TRUE(root->ReleaseLevelMovie(0));
    EXPECT_EQ(root->GetLevelCount(), 0u);
    EXPECT_EQ(root->GetLevel0Movie(), nullptr);
    EXPECT_EQ(root->GetPlayState(), 1);
    EXPECT_EQ(root->GetCurrentFrame(), 0u);
    EXPECT_FALSE(root->HasLooped());
    float total = root->GetTotalTime();
    // With no level 0, Advance(1.0f, 2) still returns a delay of 1/12 s, about 0.0833. The total
    // time does not grow.
    EXPECT_NEAR(root->Advance(1.0f, 2), 1.0f / 12, 1e-5);
    EXPECT_EQ(root->GetTotalTime(), total);
}

// The root's background comes only from the first SetBackgroundColor that level 0 runs. An alpha
// the host sets beforehand survives it.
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
    // Before any frame runs, the background is opaque black.
    EXPECT_EQ(root->GetBackgroundColor().Raw, GColor(0, 0, 0, 255).Raw);
    root->SetBackgroundAlpha(0.999f);
    // 0.999 × 255 = 254.745, truncated to 254.
    EXPECT_EQ(root->GetBackgroundColor().GetAlpha(), 254);
    root->Advance(0, 0);
    // Frame 0's tag supplies the RGB part only. The host's alpha of 254 is kept.
    EXPECT_EQ(root->GetBackgroundColor().Raw, GColor(10, 20, 30, 254).Raw);
    // Frame 1 carries a grey tag, but once a background is set, later tags leave it unchanged.
    root->Advance(root->GetFrameTime(), 0);
    EXPECT_EQ(root->GetCurrentFrame(), 1u);
    EXPECT_EQ(root->GetBackgroundColor().Raw, GColor(10, 20, 30, 254).Raw);

    // The same movie in level 2 of a fresh root changes nothing there.
    GPtr<GMvMovieRoot> other = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(false));
    // The same movie as a level 2 sprite runs its colour tag through ExecuteFrameTags. The root
    // stays unset because it is not level 0.
    GPtr<GMvSprite> level2 =
        GPtr<GMvSprite>::Adopt(new GMvSprite(def->GetDataDef(), def, other, nullptr, GMvCharacterDef::CharId_Invalid, true));
    ASSERT_TRUE(other->SetLevelMovie(2, level2));
    level2->ExecuteFrameTags(0);
    EXPECT_FALSE(other->IsBackgroundSet());
    EXPECT_EQ(other->GetBackgroundColor().Raw, GColor(0, 0, 0, 255).Raw);
}

// The host's alpha is truncated to a byte; beyond 0..1 it takes the nearest end.
TEST_F(PlayerTest, TheHostsBackgroundAlphaIsHeldToItsRange)
{
    MovieWriter m = Movie(1);
    m.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load("alpha.swf", m.Build());
    ASSERT_TRUE(def);
    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(false));
    ASSERT_TRUE(root);
    const struct
    {
        float Alpha;
        int Byte;
    } cases[] = {{0.999f, 254}, {0.5f, 127}, {2.0f, 255}, {1e30f, 255}, {-0.5f, 0},
                 {-1e30f, 0},   {std::numeric_limits<float>::infinity(), 255},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        root->SetBackgroundAlpha(c.Alpha);
        EXPECT_EQ(root->GetBackgroundColor().GetAlpha(), c.Byte) << c.Alpha;
        // The getter reads the stored byte back over 255, so 0.999 returns 254/255 ≈ 0.99608
        // rather than the value set.
        EXPECT_FLOAT_EQ(root->GetBackgroundAlpha(), c.Byte / 255.0f) << c.Alpha;
    }
}

namespace {

// An input-method manager whose command handler does nothing and whose language is always
// "UNKNOWN". The restart and shutdown tests can attach it without extra behaviour.
class QuietIME : public GMvIMEManager
{
public:
    void HandleCommand(GMvMovieRoot*, const char*, const char*) override {}
    GString GetInputLanguage() override { return GString("UNKNOWN"); }
};

// Records the host's user events, and whether the input-method manager was
// attached to the movie when each came.
class RestartWatcher : public GMvUserEventHandler
{
public:
    // Each watcher owns its own manager. HandleEvent can then ask, at the moment each event
    // arrives, whether that manager serves the movie.
    RestartWatcher() : IME(GPtr<QuietIME>::Adopt(new QuietIME())) {}
    void HandleEvent(GMvMovieRoot* movie, const GMvUserEvent& e) override
    {
        const char* ime = IME->IsManagedMovie(movie) ? "ime-on" : "ime-off";
        // Only ShowMouse and SetCursorType events are recorded, each ended by "|". Other event
        // types are dropped.
        if (e.Type == GMvUserEvent::ShowMouse)
            Events += "show " + std::to_string(e.MouseIndex) + " " + ime + "|";
        else if (e.Type == GMvUserEvent::SetCursorType)
            Events += "cursor " + std::to_string(e.MouseIndex) + " " + std::to_string(e.CursorShape) + " " + ime + "|";
    }
    // The test also registers this manager in the root's state bag and points it at the root, so
    // the two can be compared.
    GPtr<QuietIME> IME;
    std::string Events;
};

}  // namespace

// Level 0 is given state to lose before Restart: a timer, a held key, a modal clip, focus options,
// two mice and a manager. The test then checks what is rebuilt, what is cleared and what is kept.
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
    // The timer has an empty function and name; only the timer count is checked afterwards.
    auto* timer = new GASIntervalTimer(GASFunctionRef(), root->GetGlobalContext()->CreateString(""));
    timer->SetInterval(1000);
    root->AddIntervalTimer(timer);
    // One frame on, frame 1's placement of shape 1 at depth 4 is visible.
    root->Advance(root->GetFrameTime(), 0);
    GPtr<GMvSprite> old = root->GetLevel0Movie();
    EXPECT_EQ(Layout(old), "4:1");
    root->GetKeyboardState()->SetKeyDown(65);
    root->GetDirtyFlag(true);
    // The log is cleared, so the later "first" trace can only come from Restart running frame 0
    // again.
    Log->Messages.clear();
    // What the old movie set up around itself: a host viewport, a modal clip,
    // Selection's options, two mice, an input-method manager; and a host that
    // hears of the cursors.
    root->SetViewport(GViewport(300, 200, 0, 0, 300, 200));
    // The modal clip is the old level 0. Restart is expected to clear it.
    root->SetModalClip(old);
    root->SetFocusOption(GMvMovieRoot::Opt_DisableFocusKeys, 1);
    // With two mice, Restart reports a show and an arrow cursor (shape 0) for each index, 0 and 1.
    root->SetMouseCount(2);
    GPtr<RestartWatcher> watcher = GPtr<RestartWatcher>::Adopt(new RestartWatcher());
    root->GetStateBag()->SetState(GMvState::State_UserEventHandler, watcher);
    root->GetStateBag()->SetState(GMvState::State_IMEManager, watcher->IME);
    watcher->IME->SetMovie(root);
    root->Restart();
    // Each mouse is shown with the arrow while the input-method manager is away.
    EXPECT_EQ(watcher->Events, "show 0 ime-off|cursor 0 0 ime-off|show 1 ime-off|cursor 1 0 ime-off|");
    EXPECT_EQ(watcher->IME->GetMovie(), root.GetPtr());
    EXPECT_EQ(root->GetModalClip(), nullptr);
    EXPECT_EQ(root->GetFocusOption(GMvMovieRoot::Opt_DisableFocusKeys), 0);
    // The host viewport survives the restart, unlike the movie-set state checked around it.
    EXPECT_EQ(root->GetViewport().Width, 300);
    EXPECT_EQ(root->GetIntervalTimerCount(), 0u);
    ASSERT_TRUE(root->GetLevel0Movie());
    EXPECT_NE(root->GetLevel0Movie(), old.GetPtr());
    EXPECT_TRUE(old->IsUnloaded());
    // The old sprite is unloaded, and its display list is emptied as well.
    EXPECT_EQ(Layout(old), "");
    // The restart ran the first frame, reset the keys and asks for a redraw.
    EXPECT_TRUE(Log->Contains("first", GMvLog::Log_ScriptMessage));
    EXPECT_FALSE(root->GetKeyboardState()->IsKeyDown(65));
    EXPECT_TRUE(root->GetDirtyFlag());
    // The new level 0 stays at frame 0 with nothing placed, because the shape only appears in
    // frame 1.
    root->Advance(0, 0);
    EXPECT_EQ(root->GetCurrentFrame(), 0u);
    EXPECT_EQ(Layout(root->GetLevel0Movie()), "");
}


namespace {

// Counts the movies it was told are going away.
class ClosingIME : public QuietIME
{
public:
    void ShutDownForMovie(GMvMovieRoot* movie) override
    {
        ++ShutDowns;
        GMvIMEManager::ShutDownForMovie(movie);
    }
    int ShutDowns = 0;
};

}  // namespace

// Two roots share one manager in their state bags. Destroying the root it does not serve leaves it
// alone; destroying the served root shuts it down once.
TEST_F(PlayerTest, ADestroyedMovieShutsDownTheInputMethodManagerServingIt)
{
    MovieWriter m = Movie(1);
    m.ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load("ime.swf", m.Build());
    ASSERT_TRUE(def);
    GPtr<ClosingIME> ime = GPtr<ClosingIME>::Adopt(new ClosingIME());
    GPtr<GMvMovieRoot> served = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true));
    GPtr<GMvMovieRoot> other = GPtr<GMvMovieRoot>::Adopt(def->CreateInstance(true));
    ASSERT_TRUE(served && other);
    served->GetStateBag()->SetState(GMvState::State_IMEManager, ime);
    other->GetStateBag()->SetState(GMvState::State_IMEManager, ime);
    ime->SetMovie(served);
    ime->SetCompositionField(served->GetLevel0Movie());
    // A movie the manager does not serve leaves it alone.
    other = nullptr;
    EXPECT_EQ(ime->ShutDowns, 0);
    EXPECT_EQ(ime->GetMovie(), served.GetPtr());
    served = nullptr;
    EXPECT_EQ(ime->ShutDowns, 1);
    EXPECT_EQ(ime->GetMovie(), nullptr);
    EXPECT_EQ(ime->GetCompositionField(), nullptr);
}

TEST_F(PlayerTest, TheMainMovieGoesToFramesAndLabels)
{
    MovieWriter m = Movie(8);
    for (int i = 0; i < 8; ++i) {
        if (i == 4)
            m.Add(kFrameLabel, tags::FrameLabel("Five"));
        m.ShowFrame();
    }
    m.End();
    GPtr<GMvMovieRoot> root = Play("labels.swf", m);
    ASSERT_TRUE(root);
    // The movie's own labels ignore letter case and are never frame numbers.
    EXPECT_TRUE(root->GotoLabeledFrame("FIVE", 2));
    EXPECT_EQ(root->GetCurrentFrame(), 6u);
    EXPECT_EQ(root->GetPlayState(), 1);
    Log->Messages.clear();
    // "2" is looked up only as a label. It fails, logs exactly one error and leaves the frame at
    // 6.
    EXPECT_FALSE(root->GotoLabeledFrame("2", 0));
    EXPECT_EQ(root->GetCurrentFrame(), 6u);
    EXPECT_EQ(Log->Messages.size(), 1u);
    EXPECT_TRUE(Log->Contains("Error: MovieImpl::GotoLabeledFrame('2') unknown label\n", GMvLog::Log_Error));
    root->GotoFrame(1);
    EXPECT_EQ(root->GetCurrentFrame(), 1u);
    // An index past the end is held to the last frame, 7 of 8.
    root->GotoFrame(4294967295u);
    EXPECT_EQ(root->GetCurrentFrame(), 7u);

    int mark = 0;
    root->SetUserData(&mark);
    EXPECT_EQ(root->GetUserData(), &mark);
}

namespace {

// Adds _global.fromHost to every new movie.
class HostClasses : public GMvScriptExtension
{
public:
    // Every request code is recorded. _global.fromHost is set to that code only when the request
    // names the context passed in.
    void HandleRequest(GASGlobalContext* gc, const Request& request) override
    {
        Codes.push_back(request.Code);
        if (request.pGlobalContext != gc)
            return;
        GASStringContext sc(gc, 8);
        gc->GetGlobal()->SetMemberRaw(&sc, gc->CreateString("fromHost"), GASValue(int(request.Code)));
    }
    std::vector<unsigned> Codes;
};

}  // namespace

// The extension is set on the loader, and the played root inherits it. The one request arrives
// with code 8, which the frame script traces.
TEST_F(PlayerTest, AScriptExtensionAddsToEveryNewMovie)
{
    GPtr<HostClasses> extension = GPtr<HostClasses>::Adopt(new HostClasses());
    Loader->SetState(GMvState::State_ScriptExtension, extension);
    ActionAssembler a;
    a.PushString("fromHost").Op(aGetVariable).Op(aTrace).End();
    MovieWriter m = Movie(1);
    m.Add(kDoAction, tags::DoAction(a.Finish())).ShowFrame().End();
    GPtr<GMvMovieRoot> root = Play("extended.swf", m);
    ASSERT_TRUE(root);
    EXPECT_EQ(Traces(), "8\n");
    EXPECT_EQ(extension->Codes, std::vector<unsigned>({8u}));
}

namespace {

// An empty subclass, so these script-built tests run under their own suite name.
class HostCallsTest : public ScriptTest
{
};

}  // namespace

TEST_F(HostCallsTest, FormattedInvokesReachMethodsAndCallbacks)
{
    using script::Script;
    Script s;
    s.Function("add", {"a", "b"}, [](Script& f) { f.GetVar("a").GetVar("b").Op(0x47).Op(0x3E); });
    s.Function("ping", {"x"}, [](Script& f) { f.Push("pong ").GetVar("x").Op(0x47).Op(0x3E); });
    // ExternalInterface.addCallback("alias", null, ping)
    s.GetVar("ping").Push(nullptr, "alias", 3);
    script::Path(s, "flash.external.ExternalInterface");
    s.Push("addCallback").Op(0x52).Op(0x17);
    // f(a, b, c) traces its arguments.
    s.Function("f", {"a", "b", "c"}, [](Script& f) {
        f.GetVar("a").Push(",").Op(0x47).GetVar("b").Op(0x47).Push(",").Op(0x47).GetVar("c").Op(0x47).Trace();
    });
    Root = Start(s);
    ASSERT_TRUE(Root);

    // Asks for the result converted to a string. Returns whether the invoke succeeded and the
    // text, or an empty string if it failed.
    auto call = [&](const char* method, const char* format, auto... args) {
        GMvValue result;
        result.Type = GMvValue::VT_ConvertFlag | GMvValue::VT_String;
        const bool ok = Root->InvokeFormat(method, &result, format, args...);
        return std::make_pair(ok, std::string(ok ? result.pString : ""));
    };
    EXPECT_EQ(call("add", "%d %d", 2, 3), std::make_pair(true, std::string("5")));
    // %ls takes the UTF-16 u"x" and %hf the double 1.5; add gives "x1.5".
    EXPECT_EQ(call("add", "%ls, %hf", u"x", 1.5), std::make_pair(true, std::string("x1.5")));
    // The name registered through addCallback reaches ping, even though no function of that name
    // is defined.
    EXPECT_EQ(call("alias", "%s", "ball"), std::make_pair(true, std::string("pong ball")));
    // An unknown method makes the invoke fail.
    EXPECT_EQ(call("missing", "%d", 1).first, false);

    // A queued script function runs with its arguments when the queue does.
    GASEnvironment* env = Root->GetLevel0Environment();
    GASValue f;
    ASSERT_TRUE(env->GetVariable(env->CreateString("f"), &f));
    ClearLog();
    // A function entry at frame priority, aimed at level 0, with three arguments. Nothing runs
    // until ExecuteActionQueue, and f then traces them joined by commas.
    GMvActionEntry* e = Root->GetActionQueue().InsertEntry(GMvActionPriority::AP_Frame);
    ASSERT_TRUE(e);
    e->Type = GMvActionEntry::Entry_Function;
    e->SetTarget(Root->GetLevel0Movie()->GetCharacterHandle());
    e->Function = f.ToFunction(env);
    e->Arguments = {GASValue(1), GASValue(2.5), GASValue(true)};
    EXPECT_EQ(Traces(), "");
    Root->ExecuteActionQueue();
    EXPECT_EQ(Traces(), "1,2.5,true");
}

// A host call runs the called function and hands back its result; the frame
// actions of a goto in it wait for the next advance, as every queued action.
TEST_F(PlayerTest, HostCallsLeaveWhatTheScriptQueuedToTheNextAdvance)
{
    using V = ActionAssembler::Value;
    // Frame 1: function jump(n) { _root.gotoAndStop(n); trace("jumped " + n); return n; }
    // stop(); trace("frame 1"). Frame 2: trace("frame 2").
    ActionAssembler first;
    // The label marks the end of jump's body. Binding it after the return sets where the
    // definition stops and the frame code resumes.
    ActionAssembler::Label end = first.NewLabel();
    first.DefineFunction("jump", {"n"}, end);
    // Pushes n, then an argument count of 1 and _root, so that gotoAndStop gets a single argument.
    first.PushString("n").Op(aGetVariable).Push({V::Int(1), V::Str("_root")}).Op(aGetVariable);
    first.PushString("gotoAndStop").Op(aCallMethod).Op(aPop);
    first.PushString("jumped ").PushString("n").Op(aGetVariable).Op(aAdd2).Op(aTrace);
    first.PushString("n").Op(aGetVariable).Op(aReturn);
    first.Bind(end).Op(aStop).PushString("frame 1").Op(aTrace);
    ActionAssembler second;
    second.PushString("frame 2").Op(aTrace);
    MovieWriter m = Movie(2);
    m.Add(kDoAction, tags::DoAction(first.End().Finish()))
        .ShowFrame()
        .Add(kDoAction, tags::DoAction(second.End().Finish()))
        .ShowFrame()
        .End();
    GPtr<GMvMovieRoot> root = Play("calls.swf", m);
    ASSERT_TRUE(root);
    // Frame 0 ran its stop, so only "frame 1" has been traced.
    ASSERT_EQ(Traces(), "frame 1\n");

    Log->Messages.clear();
    GMvValue two(2.0), result;
    // jump(2) moves to frame index 1 and returns 2. Frame 2's trace waits for the next Advance,
    // even one of zero length.
    ASSERT_TRUE(root->Invoke("jump", &result, &two, 1));
    EXPECT_EQ(result.NValue, 2.0);
    EXPECT_EQ(Traces(), "jumped 2\n");
    root->Advance(0, 0);
    EXPECT_EQ(Traces(), "jumped 2\nframe 2\n");

    Log->Messages.clear();
    // Going back with jump(1) queues frame index 0's actions again. The next advance reruns them,
    // tracing "frame 1" and stopping once more.
    ASSERT_TRUE(root->InvokeFormat("jump", &result, "%d", 1));
    EXPECT_EQ(result.NValue, 1.0);
    EXPECT_EQ(Traces(), "jumped 1\n");
    root->Advance(0, 0);
    EXPECT_EQ(Traces(), "jumped 1\nframe 1\n");
}

TEST_F(HostCallsTest, ReleasedLevelsLetGoOfTheirClosuresFrames)
{
    using script::Script;
    // function mk() { var x = 1; return function () { return x; }; }  this.f = mk();
    Script s;
    s.Function("mk", {}, [](Script& outer) {
        outer.Push("x", 1).Op(0x3C);  // DefineLocal
        outer.Function("", {}, [](Script& inner) { inner.GetVar("x").Op(0x3E); }).Op(0x3E);
    });
    s.GetVar("this").Push("f").Call("mk").Op(0x4F);
    qv::swf::MovieWriter level(qv::swf::Signature::Fws, 8);
    // 12 << 8 is 12 frames per second in the 8.8 fixed-point form the frame rate is stored in.
    level.SetFrameRect({0, 2000, 0, 2000}).SetFrameRate(12 << 8).SetFrameCount(1);
    level.Add(qv::swf::kDoAction, qv::swf::tags::DoAction(s.Finish())).ShowFrame().End();
    GPtr<GMvMovieDefImpl> def = Load("closure.swf", level.Build());
    ASSERT_TRUE(def);

    // The host movie is empty; the closure movie is attached as level 1, and a zero-time advance
    // runs its frame action.
    Script empty;
    Root = Start(empty);
    ASSERT_TRUE(Root);
    GPtr<GMvSprite> one = GPtr<GMvSprite>::Adopt(
        new GMvSprite(def->GetDataDef(), def, Root, nullptr, GMvCharacterDef::CharId_Invalid, true));
    ASSERT_TRUE(Root->SetLevelMovie(1, one));
    Root->Advance(0, 0);
    GASEnvironment* env = one->GetASEnvironment();
    // Returns the local frame captured by this.f on level 1. Returns null when f is missing or is
    // not a function.
    auto frameOfF = [&]() {
        GASValue f;
        if (!one->GetASObject()->GetMemberRaw(env->GetSC(), env->CreateString("f"), &f) || !f.IsFunction())
            return static_cast<GASLocalFrame*>(nullptr);
        return f.ToFunction(env).GetLocalFrame();
    };
    EXPECT_NE(frameOfF(), nullptr) << Log->All();
    // Releasing the level is expected to drop the frames its closures captured, while the
    // functions themselves remain.
    ASSERT_TRUE(Root->ReleaseLevelMovie(1));
    EXPECT_EQ(frameOfF(), nullptr);
    // The function itself stays, without what it captured.
    GASValue f;
    EXPECT_TRUE(one->GetASObject()->GetMemberRaw(env->GetSC(), env->CreateString("f"), &f));
    EXPECT_TRUE(f.IsFunction());
}
