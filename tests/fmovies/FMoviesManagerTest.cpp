// The movie manager: templates linked as resource type 14, overlays made
// from them, advanced every frame (clamped, paused), drawn over the scene in
// z-order, hit-tested, and the game reset's and the device's steps.
#include "fmovies/FMoviesTestEnvironment.h"
#include "fmovies/ProbeMovie.h"

#include "Gmv/Kernel/GAllocator.h"
#include "Gmv/Kernel/GMemory.h"
#include "Gmv/Loader/GMvStates.h"
#include "Gmv/Ogre/AbstractGMvOgreRenderSystemAdapter.h"
#include "Gmv/Player/GMvInputEvent.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Platform/DeviceEvents.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/Statistics.h"
#include "Quivrance/Resource/FMovies/FMovieOverlay.h"
#include "Quivrance/Resource/FMovies/FMoviesManager.h"
#include "Quivrance/Resource/Resource.h"
#include "tests/support/OgreTestLog.h"

#include <OGRE/OgreRenderTarget.h>
#include <OGRE/OgreRoot.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace qv::resource;
using qv::core::Handle;
using fmoviestest::Rgb;

namespace {

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0};

FMoviesManager& movies() { return *FMoviesManager::getInstance(); }

class FMoviesManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fmoviestest::addMovieFile("probe.swf", fmoviestest::probeMovie());
        fmoviestest::addOverlayTemplate("probe", "probe.swf");
        fmoviestest::addOverlayTemplate("lost", "absent.swf");
    }
    void TearDown() override {
        movies().setPaused(false);
        movies().resumeAll();
        movies().unlinkUnreferenced();
    }
    // Where the probe movie draws red, green, and nothing, in a full-window overlay.
    static void expectProbeDrawn(const fmoviestest::Frame& frame) {
        EXPECT_TRUE(fmoviestest::near(frame.at(20, 20), kRed));
        const Rgb g = frame.at(120, 90);
        EXPECT_TRUE(fmoviestest::near(g, kGreen)) << g.r << " " << g.g << " " << g.b;
        EXPECT_TRUE(fmoviestest::near(frame.at(120, 20), fmoviestest::kBackground));
    }
    static void expectNothingDrawn(const fmoviestest::Frame& frame) {
        for (auto [x, y] : {std::pair{20, 20}, {120, 90}, {120, 20}})
            EXPECT_TRUE(fmoviestest::near(frame.at(x, y), fmoviestest::kBackground)) << x << "," << y;
    }
};

TEST_F(FMoviesManagerTest, DrawsAVisibleOverlayOverTheSceneAndNothingElse) {
    Handle<FMovieOverlay> overlay = FMoviesManager::instanciateFMovieOverlayFromTemplate("probe");
    ASSERT_TRUE(overlay->view());
    EXPECT_FALSE(overlay->isVisible());
    expectNothingDrawn(fmoviestest::renderFrame());

    overlay->setVisible(true);
    expectProbeDrawn(fmoviestest::renderFrame());

    // The device goes and comes back; the overlay is drawn as before.
    qv::platform::raiseDeviceEvent("DeviceLost");
    qv::platform::raiseDeviceEvent("DeviceRestored");
    expectProbeDrawn(fmoviestest::renderFrame());

    // The view follows the window: its viewport is the whole window.
    const GViewport& viewport = overlay->view()->GetViewport();
    EXPECT_EQ(viewport.BufferWidth, fmoviestest::kStageWidth);
    EXPECT_EQ(viewport.Width, fmoviestest::kStageWidth);
    EXPECT_EQ(viewport.Height, fmoviestest::kStageHeight);
}

// The window grows in a frame whose cut-scene overlay scene is drawn before
// the main scene: every overlay, not only the subtitles, fits the new size.
TEST_F(FMoviesManagerTest, AResizeSeenFirstByTheSubtitlesDrawingFitsEveryOverlay) {
    fmoviestest::addOverlayTemplate("subtitles", "probe.swf");
    Handle<FMovieOverlay> hud = FMoviesManager::instanciateFMovieOverlayFromTemplate("probe");
    Handle<FMovieOverlay> subtitles = FMoviesManager::instanciateFMovieOverlayFromTemplate("subtitles");
    fmoviestest::renderFrame();
    fmoviestest::resizeGameWindow(200, 150);
    ASSERT_EQ(Ogre::Root::getSingleton().getRenderTarget("Quivrance/Game")->getWidth(), 200u);
    movies().drawOverlays(true);
    movies().drawOverlays(false);
    for (FMovieOverlay* overlay : {hud.get(), subtitles.get()}) {
        const GViewport& viewport = overlay->view()->GetViewport();
        EXPECT_EQ(viewport.BufferWidth, 200);
        EXPECT_EQ(viewport.Width, 200);
        EXPECT_EQ(viewport.Height, 150);
    }
    fmoviestest::resizeGameWindow(fmoviestest::kStageWidth, fmoviestest::kStageHeight);
    fmoviestest::renderFrame();
}

TEST_F(FMoviesManagerTest, AMissingMovieGivesAnOverlayThatDrawsNothing) {
    qvtest::takeOgreLogLines();
    Handle<FMovieOverlay> overlay = FMoviesManager::instanciateFMovieOverlayFromTemplate("lost");
    // OGRE's reason reaches the log as one of the movie player's lines.
    const std::vector<std::string> lines = qvtest::takeOgreLogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("[FMovies] ", 0) == 0 && line.find("absent.swf") != std::string::npos;
    }));
    EXPECT_EQ(overlay->view(), nullptr);
    EXPECT_EQ(overlay->overlayTemplate()->fileName(), "absent.swf");
    EXPECT_EQ(overlay->overlayTemplate()->movieDef(), nullptr);
    overlay->setVisible(true);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(overlay->invoke("join", "a,b"), "");
    EXPECT_FALSE(overlay->setVariableDouble("count", 1));
    expectNothingDrawn(fmoviestest::renderFrame());
    // The template stays linked, failed.
    EXPECT_TRUE(movies().isLinked("lost"));
}

// A template that gives no movie is one data error naming its description,
// with the player's reason; the player's own line is not written besides.
TEST_F(FMoviesManagerTest, ATemplateWithoutItsMovieIsOneDataErrorOfItsDescription) {
    fmoviestest::addMovieFile("garbled.swf", qv::swf::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'});
    fmoviestest::addOverlayTemplate("garbled", "garbled.swf");
    fmoviestest::addOverlayTemplate("typo", "hud.sfw");
    fmoviestest::archive().add("unnamed", TypeIds::FMovieOverlay,
                               "<fMovieOverlay><flashMovie>hud.swf</flashMovie></fMovieOverlay>");
    const std::string noMovie = ", so overlays made from it show nothing and take no variables";
    const struct {
        const char* identifier;
        std::string line;
    } cases[] = {
        {"typo", "Data error in movie overlay typo: <flashMovieName> hud.sfw gives no movie" + noMovie +
                     ": Cannot locate resource hud.sfw in resource group General or any other group.\n"},
        {"unnamed", "Data error in movie overlay unnamed: no <flashMovieName> in <fMovieOverlay> names a movie file" +
                        noMovie + "\n"},
        {"garbled", "Data error in movie overlay garbled: <flashMovieName> garbled.swf gives no movie" + noMovie +
                        ": Unknown file format at URL \"garbled.swf\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        Handle<FMovieOverlay> overlay = FMoviesManager::instanciateFMovieOverlayFromTemplate(c.identifier);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.rfind(c.line, 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_FALSE(overlay->setVariableString("score", "12"));
    }
    fmoviestest::archive().remove("unnamed");
}

TEST_F(FMoviesManagerTest, AdvancesUnpausedOverlaysByTheClampedFrameTime) {
    Handle<FMovieOverlay> menu = FMoviesManager::instanciateFMovieOverlayFromTemplate("probe");
    Handle<FMovieOverlay> game = FMoviesManager::instanciateFMovieOverlayFromTemplate("probe");
    menu->setPausable(false);
    EXPECT_EQ(menu->getVariableDouble("stage"), 1);

    // The game pause stops the pausable overlays only; a long frame counts one second.
    movies().pauseAll();
    const float before = menu->view()->GetTotalTime();
    movies().update(2.5f);
    EXPECT_FLOAT_EQ(menu->view()->GetTotalTime() - before, 1.0f);
    EXPECT_EQ(menu->getVariableDouble("stage"), 2);
    EXPECT_EQ(game->getVariableDouble("stage"), 1);
    movies().resumeAll();

    // The Lua pause stops every overlay, and they are still drawn.
    game->restart();
    movies().setPaused(true);
    movies().update(0.5f);
    EXPECT_EQ(game->getVariableDouble("stage"), 1);
    movies().setPaused(false);
    movies().update(0.5f);
    EXPECT_EQ(game->getVariableDouble("stage"), 2);
}

// A movie of 30 frames at 10 a second; each frame sets `frame` to its number.
qv::swf::Bytes countingMovie() {
    using namespace qv::swf;
    MovieWriter movie(Signature::Fws, 8);
    movie.SetFrameRect(Rect{0, 20 * 20, 0, 20 * 20}).SetFrameRate(10 << 8).SetFrameCount(30);
    for (int frame = 1; frame <= 30; ++frame) {
        ActionAssembler a;
        a.Push({ActionAssembler::Value::Str("frame"), ActionAssembler::Value::Int(frame)}).Op(aSetVariable);
        movie.Add(kDoAction, tags::DoAction(a.End().Finish())).ShowFrame();
    }
    movie.End();
    return movie.Build();
}

// Makes the manager again, as the game loop makes it, under config.
void remakeManager(const std::string& config) {
    if (FMoviesManager* old = FMoviesManager::peekInstance()) {
        old->release();
        delete old;
    }
    ASSERT_EQ(fmoviestest::runLua("config = " + config), "");
    FMoviesManager::getInstance();
}

// The catch-up count is read as an int and given to the movie player,
// which takes it unsigned: a fraction is truncated and a negative count sets
// no limit. The curve error is held to what the tessellator can use.
TEST_F(FMoviesManagerTest, TakesTheCatchUpCountAndTheCurveErrorFromTheConfiguration) {
    fmoviestest::addMovieFile("counting.swf", countingMovie());
    fmoviestest::addOverlayTemplate("counting", "counting.swf");
    const struct {
        const char* config;
        double frameAfter;  // after 0.95 s: nine frames owed
        float curveError;
    } cases[] = {
        {"{}", 4, 1.0f},
        {"{ frameCatchUpCount = 0.9, GMV_maxCurvePixelError = 0.001 }", 2, 0.001f},
        {"{ frameCatchUpCount = -1, GMV_maxCurvePixelError = 1e9 }", 10, 1e6f},
        {"{ frameCatchUpCount = 500, GMV_maxCurvePixelError = 0 }", 10, 1e-6f},
        {"{ GMV_maxCurvePixelError = 1e300 }", 4, 1e6f},
        {"{ GMV_maxCurvePixelError = -1e300 }", 4, 1e-6f},
        {"{ GMV_maxCurvePixelError = 0/0 }", 4, 1e-6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        remakeManager(c.config);
        Handle<FMovieOverlay> counting = FMoviesManager::instanciateFMovieOverlayFromTemplate("counting");
        ASSERT_EQ(counting->getVariableDouble("frame"), 1);
        movies().update(0.95f);
        EXPECT_EQ(counting->getVariableDouble("frame"), c.frameAfter);
        ASSERT_NE(movies().adapter(), nullptr);
        GPtr<GMvRenderConfig> renderConfig = GPtr<GMvRenderConfig>::Adopt(movies().adapter()->getRenderConfig());
        EXPECT_FLOAT_EQ(renderConfig->GetMaxCurvePixelError(), c.curveError);
    }
    remakeManager("{}");
}

TEST_F(FMoviesManagerTest, DrawsInZOrderKeepingTheOrderOfEquals) {
    Handle<FMovieOverlay> a = FMoviesManager::instanciateFMovieOverlayFromTemplate("probe");
    Handle<FMovieOverlay> b = FMoviesManager::instanciateFMovieOverlayFromTemplate("probe");
    Handle<FMovieOverlay> c = FMoviesManager::instanciateFMovieOverlayFromTemplate("probe");
    c->setZOrder(-1);
    fmoviestest::renderFrame();
    const std::list<FMovieOverlay*> expected{c.get(), a.get(), b.get()};
    EXPECT_EQ(movies().overlays(), expected);
    a->setZOrder(5);
    c->setZOrder(0);
    fmoviestest::renderFrame();
    const std::list<FMovieOverlay*> then{c.get(), b.get(), a.get()};
    EXPECT_EQ(movies().overlays(), then);
}

TEST_F(FMoviesManagerTest, HitTestsShapesAtWindowFractionsFromTheBottom) {
    Handle<FMovieOverlay> overlay = FMoviesManager::instanciateFMovieOverlayFromTemplate("probe");
    fmoviestest::renderFrame();
    struct Case { float x, y; bool hit; } cases[] = {
        {0.25f, 0.75f, true},   // the red top-left quarter
        {0.75f, 0.25f, true},   // the picture's bottom-right quarter
        {0.75f, 0.75f, false},  // nothing there
        {0.25f, 0.25f, false},
    };
    for (const Case& c : cases) EXPECT_EQ(movies().hitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
}

// A movie that draws nothing itself and loads the probe movie into _level1:
// the probe's shapes are hit there, on the level above the movie's own.
qv::swf::Bytes levelLoaderMovie() {
    using namespace qv::swf;
    MovieWriter movie(Signature::Fws, 8);
    movie.SetFrameRect(Rect{0, fmoviestest::kStageWidth * 20, 0, fmoviestest::kStageHeight * 20})
        .SetFrameRate(30 << 8)
        .SetFrameCount(1);
    ActionAssembler actions;
    actions.GetUrl("probe.swf", "_level1").Op(aStop);
    movie.Add(kDoAction, tags::DoAction(actions.End().Finish())).ShowFrame().End();
    return movie.Build();
}

TEST_F(FMoviesManagerTest, HitTestsEveryLevelOfTheMovie) {
    fmoviestest::addMovieFile("levels.swf", levelLoaderMovie());
    fmoviestest::addOverlayTemplate("levels", "levels.swf");
    Handle<FMovieOverlay> overlay = FMoviesManager::instanciateFMovieOverlayFromTemplate("levels");
    ASSERT_TRUE(overlay->view());
    for (int i = 0; i < 3; ++i) movies().update(1.0f / 30);
    ASSERT_NE(overlay->view()->GetLevelMovie(1), nullptr);
    fmoviestest::renderFrame();
    EXPECT_TRUE(movies().hitTest(0.25f, 0.75f));  // the probe's red quarter, on _level1
    EXPECT_FALSE(movies().hitTest(0.75f, 0.75f));
}

// The archive's error comes back at every request; nothing stays linked.
TEST_F(FMoviesManagerTest, ATemplateWhoseDescriptionCannotBeOpenedIsNotLinked) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(FMoviesManager::instanciateFMovieOverlayFromTemplate("nowhere"), std::runtime_error);
        EXPECT_FALSE(movies().isLinked("nowhere"));
    }
}

TEST_F(FMoviesManagerTest, KeepsTemplatesInUseLinkedThroughUnlinks) {
    Handle<FMovieOverlay> overlay = FMoviesManager::instanciateFMovieOverlayFromTemplate("probe");
    EXPECT_EQ(Resource::typeNameOf(TypeIds::FMovieOverlay), "FMovieOverlay");
    Resource::unlink("probe");
    EXPECT_TRUE(movies().isLinked("probe"));
    overlay.release();
    EXPECT_TRUE(movies().overlays().empty());
    movies().unlinkUnreferenced();
    EXPECT_FALSE(movies().isLinked("probe"));
    Resource::link("probe");
    EXPECT_TRUE(movies().isLinked("probe"));
    // The editor's list of linked identifiers comes through the registry.
    const std::vector<std::string> linked = Resource::linkedResources();
    EXPECT_NE(std::find(linked.begin(), linked.end(), "probe"), linked.end());

    qv::core::Statistics statistics;
    overlay = FMoviesManager::instanciateFMovieOverlayFromTemplate("probe");
    movies().notify(statistics);
    EXPECT_EQ(statistics.child("Quivrance").child("FMovie Overlays").value(), 1u);
    EXPECT_EQ(statistics.child("Quivrance").child("Movie overlays").value(), 1u);
    EXPECT_EQ(statistics.child("Identifier").child("probe").value(), 2u);
}

// The memory statistic counts the allocator's blocks, headers and rounding
// included, not the bytes the player asked for.
TEST(FMoviesMemoryStatistic, CountsBlockBytesInUse) {
    const struct {
        std::uint64_t requestedIn, requestedOut, blockIn, blockOut, expected;
    } cases[] = {
        {100, 40, 160, 64, 96},
        {0, 0, 0, 0, 0},
        {5000000000ull, 0, 6000000000ull, 1000000000ull, 5000000000ull},  // past 32 bits
        {10, 0, 64, 128, 0},                                             // more freed than taken
    };
    for (const auto& c : cases) {
        GAllocatorStats stats;
        stats.RequestedBytesAllocated = c.requestedIn;
        stats.RequestedBytesFreed = c.requestedOut;
        stats.BlockBytesAllocated = c.blockIn;
        stats.BlockBytesFreed = c.blockOut;
        EXPECT_EQ(FMoviesManager::memoryInUse(stats), c.expected) << c.blockIn << " - " << c.blockOut;
    }
}

// The manager's statistics carry that figure for the player's allocator.
TEST_F(FMoviesManagerTest, ReportsTheAllocatorsBlockBytesInUse) {
    Handle<FMovieOverlay> overlay = FMoviesManager::instanciateFMovieOverlayFromTemplate("probe");
    void* held = GMemory::Alloc(1);  // a block far larger than the byte asked for
    ASSERT_TRUE(held);
    bool compared = false;
    // Another thread of the player may allocate meanwhile: compare only when
    // the counts did not move around the report.
    for (int attempt = 0; attempt < 100 && !compared; ++attempt) {
        const GAllocatorStats before = *GMemory::GetAllocator()->GetStats();
        qv::core::Statistics statistics;
        movies().notify(statistics);
        const GAllocatorStats after = *GMemory::GetAllocator()->GetStats();
        if (before.BlockBytesAllocated != after.BlockBytesAllocated || before.BlockBytesFreed != after.BlockBytesFreed ||
            before.RequestedBytesAllocated != after.RequestedBytesAllocated ||
            before.RequestedBytesFreed != after.RequestedBytesFreed)
            continue;
        compared = true;
        const std::uint64_t requested = before.RequestedBytesAllocated - before.RequestedBytesFreed;
        ASSERT_NE(FMoviesManager::memoryInUse(before), requested);
        EXPECT_EQ(statistics.child("Memory").child("Tessamire").value(),
                  qv::core::Statistics::bytes(FMoviesManager::memoryInUse(before)).ownValue());
    }
    EXPECT_TRUE(compared) << "the allocator's counts kept moving";
    GMemory::Free(held);
}

TEST_F(FMoviesManagerTest, InstallsAnExternalInterfaceAndAUserEventHandlerThatIgnoresEvents) {
    Handle<FMovieOverlay> overlay = FMoviesManager::instanciateFMovieOverlayFromTemplate("probe");
    ASSERT_TRUE(overlay->view());
    GPtr<GMvState> external = GPtr<GMvState>::Adopt(overlay->view()->GetStateAddRef(GMvState::State_ExternalInterface));
    GPtr<GMvState> events = GPtr<GMvState>::Adopt(overlay->view()->GetStateAddRef(GMvState::State_UserEventHandler));
    ASSERT_TRUE(external);
    ASSERT_TRUE(events);
    GMvUserEvent hide;
    hide.Type = GMvUserEvent::HideMouse;
    static_cast<GMvUserEventHandler*>(events.GetPtr())->HandleEvent(overlay->view(), hide);
    EXPECT_TRUE(overlay->view());
}

TEST_F(FMoviesManagerTest, AfterTheManagerIsReleasedItsLuaCallsAreClearErrors) {
    ASSERT_EQ(fmoviestest::runLua("held = FMoviesManager.instanciateFMovieOverlayFromTemplate('probe')"), "");
    FMoviesManager* manager = &movies();
    manager->release();
    const char* calls[] = {
        "FMoviesManager.hitTest(0.5, 0.5)",
        "FMoviesManager.pause()",
        "FMoviesManager.resume()",
        "FMoviesManager.statistics()",
        "FMoviesManager.instanciateFMovieOverlayFromTemplate('probe')",
        "FMoviesManager.registerFMovieThread(coroutine.create(function() end), held)",
        "FMoviesManager.unregisterFMovieThread(coroutine.create(function() end), held)",
        "held:setVisible(true)",
        "held:getVariableString('stage')",
        "held:setZOrder(2)",
    };
    for (const char* call : calls) {
        const std::string error = fmoviestest::runLua(call);
        EXPECT_NE(error.find("the movie manager has been released"), std::string::npos) << call << ": " << error;
    }
    // Overlays that scripts still held go quietly; the next test makes the manager afresh.
    EXPECT_EQ(fmoviestest::runLua("held = nil; collectgarbage()"), "");
    delete manager;
}

TEST_F(FMoviesManagerTest, ResetSilencesHeldOverlaysAndRemakesTheTRCOverlay) {
    Handle<FMovieOverlay> held = FMoviesManager::instanciateFMovieOverlayFromTemplate("probe");
    held->setVisible(true);
    fmoviestest::addOverlayTemplate("TRCOverlay", "probe.swf");
    movies().reset();
    movies().createTRCOverlay();
    EXPECT_TRUE(movies().hasTRCOverlay());
    EXPECT_TRUE(movies().overlays().empty());
    EXPECT_TRUE(movies().isLinked("probe"));  // the held overlay keeps its template
    // The held overlay is neither advanced nor drawn; the TRC overlay is never drawn.
    movies().update(0.5f);
    EXPECT_EQ(held->getVariableDouble("stage"), 1);
    expectNothingDrawn(fmoviestest::renderFrame());

    // A new overlay after the reset is drawn.
    Handle<FMovieOverlay> fresh = FMoviesManager::instanciateFMovieOverlayFromTemplate("probe");
    fresh->setVisible(true);
    expectProbeDrawn(fmoviestest::renderFrame());

    // Without its template the TRC overlay is not made again: the manager
    // keeps no overlay (nor linked template) for the tests after this one.
    fmoviestest::archive().remove("TRCOverlay");
    movies().createTRCOverlay();
    EXPECT_FALSE(movies().hasTRCOverlay());
}

}  // namespace
