// Frame-by-frame playback: the first-frame nudge, camera states, takes that
// hold the picture, smoothed key frames, markers, the stop past the length,
// blending with the previous cut-scene, pause and the reset's unlinkAll.

#include "CutSceneFixtures.h"

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Resource/Camera/Camera.h"
#include "Quivrance/Resource/Camera/CameraManager.h"
#include "Quivrance/Resource/Effects/PostFXManager.h"
#include "Quivrance/Resource/Visual/Visual.h"
#include "Quivrance/Resource/Visual/VisualManager.h"

#include <Ogre.h>
#include <OgreCompositorManager.h>
#include <gtest/gtest.h>

namespace {

using namespace qvtest;
using qv::core::Handle;
using qv::resource::CameraManager;
using qv::resource::RTC;
using qv::resource::Visual;
using qv::resource::VisualManager;

Ogre::AnimationState* cameraState(RTC& cut) { return cut.getCamera()->animationStates().front(); }

// The camera animation's first node track (the one the file's keys made).
Ogre::NodeAnimationTrack* cameraTrack(RTC& cut) {
    Ogre::SceneManager* sm = cut.sceneManager();
    Ogre::Animation* animation = sm->getAnimation(cameraState(cut)->getAnimationName());
    return animation->_getNodeTrackList().begin()->second;
}

class Playback : public ::testing::Test {
protected:
    void TearDown() override {
        cutScenes()->stopCurrent();
        cutScenes()->setBlendDuration(0);
        if (cutScenes()->isPaused()) cutScenes()->resume();
    }
};

TEST_F(Playback, AdvancesFiresMarkersAndStopsOnlyPastTheLength) {
    std::string sceneName = writeActorsScene("Frames");
    writeCamera("frames.camera", 2);
    addCutScene("framesCut", description(sceneName, "frames.camera",
                                         "<actorsList><actor name='hero' animation='demoCharacterJump.skeleton'/></actorsList>"
                                         "<markers><marker name='zero' time='0'/><marker name='one' time='1'/></markers>"));
    Handle<RTC> cut = cutScenes()->get("framesCut");
    luaResult("fired = {}");
    qv::core::luaPushHandle(cut, lua());
    lua_setglobal(lua(), "framesCut");
    EXPECT_EQ(luaResult("framesCut:setMarkersCallback('zero', function() table.insert(fired, 'zero') end)"
                        "framesCut:setMarkersCallback('one', function() table.insert(fired, 'one') error('dropped') end)"
                        "framesCut:setMarkersCallback('nobody', function() end)"),
              "");

    cut->play();
    // The marker at 0 s fires during play itself.
    EXPECT_EQ(luaResult("return table.concat(fired, ',')"), "zero");
    EXPECT_EQ(cutScenes()->current(), cut.get());
    EXPECT_TRUE(cut->isAttached());
    EXPECT_EQ(CameraManager::getInstance()->getCurrentCamera().get(), cut->getCamera().get());
    Ogre::AnimationState* camera = cameraState(*cut);
    EXPECT_TRUE(camera->getEnabled());
    EXPECT_FALSE(camera->getLoop());
    EXPECT_DOUBLE_EQ(cut->length(), 2.0);  // the camera's 2 s beat the 0.8 s jump

    // A zero frame (timer paused) neither advances nor nudges.
    frame(0);
    EXPECT_EQ(cut->time(), 0.0);
    // The first real frame only nudges the time off 0.
    frame(0.5);
    EXPECT_DOUBLE_EQ(cut->time(), 1e-9);
    frame(0.5);
    EXPECT_NEAR(camera->getTimePosition(), 0.5, 1e-6);
    Ogre::AnimationState* jump = *cut->animationStates().begin()->second.begin();
    EXPECT_NEAR(jump->getTimePosition(), 0.5, 1e-6);
    EXPECT_FLOAT_EQ(jump->getWeight(), 1.0f);
    EXPECT_EQ(luaResult("return table.concat(fired, ',')"), "zero");
    frame(0.5);
    // A callback's error is dropped; the marker is consumed all the same.
    EXPECT_EQ(luaResult("return table.concat(fired, ',')"), "zero,one");
    frame(0.5);  // t = 1.5 (+ the nudge): still playing
    EXPECT_EQ(cutScenes()->current(), cut.get());
    frame(0.5);  // t just past the 2 s length: stopped
    EXPECT_EQ(cutScenes()->current(), nullptr);
    EXPECT_FALSE(cut->isPlaying());
    EXPECT_FALSE(cut->isAttached());
    EXPECT_FALSE(camera->getEnabled());
    EXPECT_EQ(CameraManager::getInstance()->getCurrentCamera().get(),
              CameraManager::getInstance()->getDefaultCamera().get());
    lua_pushnil(lua());
    lua_setglobal(lua(), "framesCut");
    lua_gc(lua(), LUA_GCCOLLECT, 0);
}

// A marker whose callback plays its own cut-scene again loops it: every run
// fires every marker, the one at 0 s during the play inside the callback.
TEST_F(Playback, AMarkerThatPlaysItsCutSceneAgainFiresEveryMarkerOnEveryRun) {
    writeCamera("looped.camera", 2);
    addCutScene("loopedCut", description(writeEmptyScene("Looped"), "looped.camera",
                                         "<markers><marker name='start' time='0'/><marker name='again' time='1'/>"
                                         "</markers>"));
    Handle<RTC> cut = cutScenes()->get("loopedCut");
    qv::core::luaPushHandle(cut, lua());
    lua_setglobal(lua(), "loopedCut");
    EXPECT_EQ(luaResult("fired, runs = {}, 1\n"
                        "loopedCut:setMarkersCallback('start', function() table.insert(fired, 'start') end)\n"
                        "loopedCut:setMarkersCallback('again', function()\n"
                        "  table.insert(fired, 'again')\n"
                        "  if runs < 3 then runs = runs + 1; loopedCut:play() end\n"
                        "end)"),
              "");
    cut->play();
    for (int i = 0; i < 10; ++i) frame(0.5);  // each run: the nudge, then 1 s to its second marker
    EXPECT_EQ(luaResult("return table.concat(fired, ',')"), "start,again,start,again,start,again");
    EXPECT_EQ(cutScenes()->current(), cut.get()) << "the third run goes on to its end";
    lua_pushnil(lua());
    lua_setglobal(lua(), "loopedCut");
    lua_gc(lua(), LUA_GCCOLLECT, 0);
}

// Switching back to the game camera at the end of a cut-scene fails while an
// effect lacks one of the render targets the camera is given: the cut-scene
// stops all the same, its callback runs, and the failure is reported from
// the frame instead of ending the game.
TEST_F(Playback, AnEndThatCannotSwitchTheCameraBackStillStopsAndIsReported) {
    static const std::string effect =
        "compositor Test/CutSceneOnly\n{\ntechnique\n{\ntexture Scene target_width target_height PF_R8G8B8\n"
        "target Scene\n{\ninput previous\n}\ntarget_output\n{\ninput none\npass render_quad\n{\n"
        "material BaseWhiteNoLighting\ninput 0 Scene\n}\n}\n}\n}\n";
    Ogre::DataStreamPtr script(
        new Ogre::MemoryDataStream("cutEffect.compositor", const_cast<char*>(effect.data()), effect.size()));
    Ogre::CompositorManager::getSingleton().parseScript(script, "General");
    Handle<qv::resource::Camera> gameCamera = CameraManager::getInstance()->getDefaultCamera();
    writeCamera("effectEnd.camera", 1);
    addCutScene("effectEndCut", description(writeEmptyScene("EffectEnd"), "effectEnd.camera"));
    Handle<RTC> cut = cutScenes()->get("effectEndCut");
    qv::core::luaPushHandle(cut, lua());
    lua_setglobal(lua(), "effectEndCut");
    EXPECT_EQ(luaResult("stopped = false effectEndCut:setStopCallback(function() stopped = true end)"), "");

    cut->play();
    qv::resource::PostFXManager::enable("Test/CutSceneOnly");
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) EXPECT_NO_THROW(frame(0.5));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cutScenes()->current(), nullptr);
    EXPECT_FALSE(cut->isPlaying());
    EXPECT_EQ(luaResult("return stopped"), "true");
    EXPECT_NE(said.find("Script error in the end of a cut-scene: PostFXManager: compositor 'Test/CutSceneOnly' "
                        "(cutEffect.compositor), render target 'rt0': Non-existent local texture name"),
              std::string::npos)
        << said;

    qv::resource::PostFXManager::removeAll();
    CameraManager::getInstance()->setCurrentCamera(gameCamera);
    lua_pushnil(lua());
    lua_setglobal(lua(), "effectEndCut");
    lua_gc(lua(), LUA_GCCOLLECT, 0);
}

TEST_F(Playback, TakeHoldsThePictureAndSmoothsTheKeys) {
    std::string sceneName = writeEmptyScene("Takes");
    writeCamera("takes.camera", 4, 1.0, 2.0);
    addCutScene("takesCut", description(sceneName, "takes.camera"));
    Handle<RTC> cut = cutScenes()->get("takesCut");
    ASSERT_EQ(cut->getCamera()->takes().size(), 1u);
    Ogre::NodeAnimationTrack* track = cameraTrack(*cut);
    ASSERT_EQ(track->getNumKeyFrames(), 2u);

    cut->play();
    // Key frames at 0.4 and 0.6 of the take hold the values around the cut.
    ASSERT_EQ(track->getNumKeyFrames(), 4u);
    auto* atA = static_cast<Ogre::TransformKeyFrame*>(track->getKeyFrame(1));
    auto* atB = static_cast<Ogre::TransformKeyFrame*>(track->getKeyFrame(2));
    EXPECT_FLOAT_EQ(atA->getTime(), 1.4f);
    EXPECT_FLOAT_EQ(atB->getTime(), 1.6f);
    EXPECT_EQ(atA->getTranslate(), Ogre::Vector3(0, 0, 0));
    EXPECT_EQ(atB->getTranslate(), Ogre::Vector3(8, 0, 0));

    Ogre::AnimationState* camera = cameraState(*cut);
    frame(0.25);  // nudge
    frame(0.75);  // t = 0.75
    EXPECT_NEAR(camera->getTimePosition(), 0.75, 1e-6);
    frame(0.5);  // t = 1.25: entering the take poses at its start once
    EXPECT_NEAR(camera->getTimePosition(), 1.0, 1e-6);
    camera->setTimePosition(0.1f);
    frame(0.5);  // t = 1.75: still inside, nothing is posed
    EXPECT_NEAR(camera->getTimePosition(), 0.1, 1e-6);
    frame(0.5);  // t = 2.25: out of the take
    EXPECT_NEAR(camera->getTimePosition(), 2.25, 1e-6);

    // Playing again adds the take key frames again.
    cut->play();
    EXPECT_EQ(track->getNumKeyFrames(), 6u);
    // Replaying the current cut-scene leaves it playing and shown.
    EXPECT_EQ(cutScenes()->current(), cut.get());
    EXPECT_TRUE(cut->isPlaying());
    EXPECT_TRUE(cut->isAttached());
    cut->stop();
    cut = Handle<RTC>();
    cutScenes()->unlink("takesCut");
}

// The take's 0.4 and 0.6 points are computed from its times in double
// precision and rounded to single precision once. Computed in single
// precision throughout (the difference, the product and the sum each
// rounded), every row below would put both points a float step off the
// nearest float to the exact point.
TEST_F(Playback, TakeKeyFramesAreRoundedOnce) {
    struct Case {
        double start, end;
        float at04, at06;
    } cases[] = {
        {0.1, 0.84, 0.396f, 0.544f},
        {0.2, 1.27, 0.628f, 0.842f},
        {0.1, 3.0, 1.26f, 1.84f},
    };
    int row = 0;
    for (const Case& c : cases) {
        const std::string name = "fineTakes" + std::to_string(row++);
        writeCamera(name + ".camera", 4, c.start, c.end);
        addCutScene(name, description(writeEmptyScene(name), name + ".camera"));
        Handle<RTC> cut = cutScenes()->get(name);
        Ogre::NodeAnimationTrack* track = cameraTrack(*cut);
        cut->play();
        ASSERT_EQ(track->getNumKeyFrames(), 4u) << name;
        EXPECT_EQ(track->getKeyFrame(1)->getTime(), c.at04) << name;
        EXPECT_EQ(track->getKeyFrame(2)->getTime(), c.at06) << name;
        cut->stop();
        cut = Handle<RTC>();
        cutScenes()->unlink(name);
    }
}

TEST_F(Playback, BlendsAnEntitySharedWithThePreviousCutScene) {
    writeCamera("blend.camera", 4);
    addCutScene("blendFirst", description(writeEmptyScene("BlendA"), "blend.camera"));
    addCutScene("blendSecond", description(writeEmptyScene("BlendB"), "blend.camera"));
    Handle<RTC> first = cutScenes()->get("blendFirst");
    Handle<RTC> second = cutScenes()->get("blendSecond");
    Handle<Visual> visual = VisualManager::getInstance()->createVisual(kCharacter, "blendActor", scene());
    first->addActor(visual, "Walk");
    second->addActor(visual, "Idle");
    Ogre::AnimationState* walk = visual->entity()->getAnimationState("Walk");
    Ogre::AnimationState* idle = visual->entity()->getAnimationState("Idle");
    EXPECT_EQ(visual->node()->getParent(), scene()->getRootSceneNode());

    cutScenes()->setBlendDuration(1.0);
    first->play();
    EXPECT_EQ(visual->node()->getParent(), first->node());
    frame(0.25);
    frame(0.5);
    EXPECT_FLOAT_EQ(walk->getWeight(), 1.0f);  // no blend source: weight 1
    EXPECT_NEAR(walk->getTimePosition(), 0.5, 1e-6);

    second->play();
    EXPECT_EQ(cutScenes()->current(), second.get());
    EXPECT_FALSE(first->isAttached());
    EXPECT_EQ(visual->node()->getParent(), second->node());
    EXPECT_DOUBLE_EQ(cutScenes()->startWeights().at(walk), 1.0);
    EXPECT_TRUE(walk->getEnabled());
    frame(0.25);  // nudge
    frame(0.5);   // t = 0.5: half faded, new held at 0
    EXPECT_NEAR(walk->getWeight(), 0.5, 1e-6);
    EXPECT_NEAR(walk->getTimePosition(), 0.5, 1e-6);  // the old pose stays
    EXPECT_NEAR(idle->getWeight(), 0.5, 1e-6);
    EXPECT_EQ(idle->getTimePosition(), 0.0f);
    frame(0.75);  // t = 1.25: double speed from B
    EXPECT_EQ(walk->getWeight(), 0.0f);
    EXPECT_FLOAT_EQ(idle->getWeight(), 1.0f);
    EXPECT_NEAR(idle->getTimePosition(), 0.5, 1e-6);
    frame(0.5);  // t = 1.75
    EXPECT_NEAR(idle->getTimePosition(), 1.5, 1e-6);
    frame(0.375);  // t = 2.125: the cut-scene's own time
    EXPECT_NEAR(idle->getTimePosition(), 2.0, 1e-6);  // Idle lasts 2 s; OGRE clamps

    // Stopping disables every state of the entity, not only its own: the
    // first cut-scene's Walk, enabled as a blend source, goes off too.
    EXPECT_TRUE(walk->getEnabled());
    second->stop();
    for (const auto& state : visual->entity()->getAllAnimationStates()->getAnimationStates())
        EXPECT_FALSE(state.second->getEnabled()) << state.first;
    EXPECT_EQ(visual->node()->getParent(), scene()->getRootSceneNode());
    first = second = Handle<RTC>();
    cutScenes()->unlink("blendFirst");
    cutScenes()->unlink("blendSecond");
}

TEST_F(Playback, PauseFreezesTimeAndHidesTheOverlayScene) {
    writeCamera("pause.camera", 4);
    addCutScene("pauseCut", description(writeEmptyScene("Pause"), "pause.camera", "<overlay3d>true</overlay3d>"));
    Handle<RTC> cut = cutScenes()->get("pauseCut");
    Ogre::SceneManager* overlay = Ogre::Root::getSingleton().getSceneManager("overlaySceneManager");
    cut->play();
    frame(0.25);
    frame(0.5);
    cutScenes()->pause();
    EXPECT_EQ(overlay->getVisibilityMask(), 0u);
    frame(0.5);
    EXPECT_NEAR(cut->time(), 0.5, 1e-6);
    cutScenes()->resume();
    EXPECT_EQ(overlay->getVisibilityMask(), 0xFFFFFFFFu);
    frame(0.5);
    EXPECT_NEAR(cut->time(), 1.0, 1e-6);
    cut->stop();
    cut = Handle<RTC>();
    cutScenes()->unlink("pauseCut");
}

TEST_F(Playback, ResetDropsStopCallbacksStopsAndUnlinks) {
    writeCamera("reset.camera", 4);
    addCutScene("resetCut", description(writeEmptyScene("Reset"), "reset.camera"));
    EXPECT_EQ(luaResult("resetStops = 0 local c = RTCManager.get('resetCut')"
                        "c:setStopCallback(function() resetStops = resetStops + 1 end) c:play()"
                        "RTCManager.get('resetCut') c = nil collectgarbage()"),
              "");
    ASSERT_NE(cutScenes()->current(), nullptr);
    // Any unlink request drops the playing cut-scene's stop callback.
    cutScenes()->unlink("someOtherIdentifier");
    cutScenes()->current()->stop();
    EXPECT_EQ(luaResult("return resetStops"), "0");

    EXPECT_EQ(luaResult("local c = RTCManager.get('resetCut') c:setStopCallback(function() resetStops = 1 end)"
                        "c:play() c = nil collectgarbage()"),
              "");
    cutScenes()->unlinkAll();
    EXPECT_EQ(cutScenes()->current(), nullptr);
    EXPECT_FALSE(cutScenes()->isLinked("resetCut"));
    EXPECT_FALSE(CameraManager::getInstance()->isLinked("reset.camera"));
    EXPECT_EQ(luaResult("return resetStops"), "0");
}

}  // namespace
