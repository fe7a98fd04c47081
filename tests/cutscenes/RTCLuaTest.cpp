// The Lua classes: play and stop with stop callbacks, actors added and
// removed from scripts, visuals and emitters the cut-scene creates, and the
// manager's blend duration.

#include "CutSceneFixtures.h"

#include "Quivrance/Resource/Camera/Camera.h"
#include "Quivrance/Resource/Camera/CameraManager.h"

#include <Ogre.h>
#include <gtest/gtest.h>

namespace {

using namespace qvtest;
using qv::core::Handle;
using qv::resource::CameraManager;
using qv::resource::RTC;

class LuaCutScenes : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCutScenesEnvironment();
        static bool made = false;
        if (!made) {
            made = true;
            writeCamera("lua.camera", 4);
            addCutScene("luaOne", description(writeEmptyScene("LuaOne"), "lua.camera"));
            addCutScene("luaTwo", description(writeEmptyScene("LuaTwo"), "lua.camera"));
            addCutScene("luaOverlay",
                        description(writeEmptyScene("LuaOverlay"), "lua.camera", "<overlay3d>true</overlay3d>"));
        }
    }
    void TearDown() override {
        cutScenes()->stopCurrent();
        luaResult("one, two, overlay, v = nil, nil, nil, nil collectgarbage()");
        cutScenes()->unlinkAll();
    }
};

TEST_F(LuaCutScenes, PlayStopAndStopCallbacks) {
    EXPECT_EQ(luaResult("return RTCManager.getBlendDuration()"), "0");
    EXPECT_EQ(luaResult("RTCManager.setBlendDuration(0.5) return RTCManager.getBlendDuration()"), "0.5");
    // Kept as the script gave it, not rounded to 32 bits.
    EXPECT_EQ(luaResult("RTCManager.setBlendDuration(0.1) return RTCManager.getBlendDuration() == 0.1"), "true");
    cutScenes()->setBlendDuration(0);

    EXPECT_EQ(luaResult("stops = {} one = RTCManager.get('luaOne') two = RTCManager.get('luaTwo')"
                        "one:setStopCallback(function() table.insert(stops, 'one') end)"
                        "two:setStopCallback(function() table.insert(stops, 'two') end)"
                        "one:play() return one:getCamera():referenceCount() > 0"),
              "true");
    Handle<RTC> one = cutScenes()->get("luaOne");
    Handle<RTC> two = cutScenes()->get("luaTwo");
    EXPECT_TRUE(one->isPlaying());
    EXPECT_TRUE(one->isAttached());

    // Starting another one stops the first with its callback.
    EXPECT_EQ(luaResult("two:play() return table.concat(stops, ',')"), "one");
    EXPECT_EQ(cutScenes()->current(), two.get());
    EXPECT_FALSE(one->isAttached());

    // Stopping one that is not playing changes nothing: the other plays on
    // with its camera, no callback runs and shown actors stay shown.
    one->setActorsVisible(true);
    EXPECT_EQ(luaResult("one:stop() return table.concat(stops, ',')"), "one");
    EXPECT_EQ(cutScenes()->current(), two.get());
    EXPECT_TRUE(one->isAttached());
    EXPECT_TRUE(two->isAttached());
    EXPECT_EQ(CameraManager::getInstance()->getCurrentCamera().get(), two->getCamera().get());
    // Stopping the one that plays stops it.
    EXPECT_EQ(luaResult("two:stop() return table.concat(stops, ',')"), "one,two");
    EXPECT_EQ(cutScenes()->current(), nullptr);
    EXPECT_FALSE(two->isAttached());
    EXPECT_EQ(CameraManager::getInstance()->getCurrentCamera().get(),
              CameraManager::getInstance()->getDefaultCamera().get());
    one->setActorsVisible(false);

    // nil clears; a value that is not a function raises an error, dropped.
    EXPECT_EQ(luaResult("one:setStopCallback(nil) one:play() one:stop()"
                        "two:setStopCallback(42) two:play() two:stop() return table.concat(stops, ',')"),
              "one,two");
    EXPECT_EQ(cutScenes()->current(), nullptr);
}

TEST_F(LuaCutScenes, OverlayPlaysInTheOverlayViewport) {
    Ogre::RenderTarget* window = Ogre::Root::getSingleton().getRenderTarget("Quivrance/Game");
    CameraManager::getInstance()->getDefaultCamera();
    EXPECT_EQ(luaResult("overlay = RTCManager.get('luaOverlay') overlay:play()"), "");
    ASSERT_TRUE(window->hasViewportWithZOrder(1));
    EXPECT_EQ(window->getViewportByZOrder(1)->getCamera(), cutScenes()->get("luaOverlay")->getCamera()->ogreCamera());
    EXPECT_EQ(luaResult("overlay:stop()"), "");
    EXPECT_FALSE(window->hasViewportWithZOrder(1));
}

TEST_F(LuaCutScenes, ActorsFromScripts) {
    EXPECT_EQ(luaResult("one = RTCManager.get('luaOne')"), "");
    Handle<RTC> one = cutScenes()->get("luaOne");
    // Created visuals are named after the model and template, then counted.
    EXPECT_EQ(luaResult("a = one:createVisualFromTemplate('demoCharacter')"
                        "b = one:createVisualFromTemplate('demoCharacter')"
                        "c = one:createVisualFromTemplate('demoCharacter')"),
              "");
    EXPECT_TRUE(scene()->hasEntity("lua.camerademoCharacter"));
    EXPECT_TRUE(scene()->hasEntity("lua.camerademoCharacter1"));
    EXPECT_TRUE(scene()->hasEntity("lua.camerademoCharacter2"));
    EXPECT_TRUE(one->actors().empty());

    EXPECT_EQ(luaResult("one:addActor(a, 'Walk') one:addActor(a, 'Walk')"), "");
    EXPECT_EQ(one->actors().size(), 1u);
    // An unknown state is OGRE's error and adds nothing.
    EXPECT_NE(luaResult("one:addActor(b, 'NoSuchState')").find("error:"), std::string::npos);
    EXPECT_EQ(one->actors().size(), 1u);
    // An actor from a bank plays the bank skeleton's animations.
    EXPECT_EQ(luaResult("d = one:createActorFromTemplate('demoCharacter', 'demoCharacterJump')"), "");
    EXPECT_EQ(one->actors().size(), 2u);
    Ogre::Entity* jumper = scene()->getEntity("lua.camerademoCharacter3");
    ASSERT_EQ(one->animationStates().count(jumper), 1u);
    EXPECT_EQ((*one->animationStates().at(jumper).begin())->getAnimationName(), "Jump");

    // While playing, actors cannot change.
    EXPECT_EQ(luaResult("one:play() one:addActor(b, 'Idle') one:removeActor(a)"), "");
    EXPECT_EQ(one->actors().size(), 2u);
    EXPECT_EQ(luaResult("one:stop() one:removeActor(a)"), "");
    EXPECT_EQ(one->actors().size(), 1u);

    // Emitters: the counter goes in as one character of that code.
    EXPECT_EQ(luaResult("e1 = one:createParticleEmitterFromTemplate('sparks')"
                        "e2 = one:createParticleEmitterFromTemplate('sparks')"),
              "");
    EXPECT_TRUE(scene()->hasParticleSystem("lua.camerasparks"));
    EXPECT_TRUE(scene()->hasParticleSystem(std::string("lua.camerasparks") + char(1)));
    luaResult("a, b, c, d, e1, e2 = nil collectgarbage()");
    one = Handle<RTC>();
}

// An add that fails (an unknown state, bank or skeleton) leaves the visual
// as it was, not half an actor: the same add with the right name then works.
TEST_F(LuaCutScenes, AFailedAddChangesNothingSoARetryWorks) {
    EXPECT_EQ(luaResult("one = RTCManager.get('luaOne')"
                        "a = one:createVisualFromTemplate('demoCharacter')"
                        "b = one:createVisualFromTemplate('demoCharacter')"),
              "");
    Handle<RTC> one = cutScenes()->get("luaOne");
    const std::string references = luaResult("return a:referenceCount() .. ',' .. b:referenceCount()");

    struct Case {
        const char* failing;
        const char* retry;
    };
    const Case cases[] = {
        {"one:addActor(a, 'NoSuchState')", "one:addActor(a, 'Walk')"},
        {"one:addActorFromVisual(b, 'noSuchBank')", "one:addActorFromVisual(b, 'demoCharacterJump')"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(luaResult(c.failing).rfind("error:", 0), 0u) << c.failing;
        EXPECT_TRUE(one->actors().empty()) << c.failing;
        EXPECT_TRUE(one->animationStates().empty()) << c.failing;
        EXPECT_EQ(luaResult("return a:referenceCount() .. ',' .. b:referenceCount()"), references) << c.failing;
    }
    for (const Case& c : cases) EXPECT_EQ(luaResult(c.retry), "") << c.retry;
    EXPECT_EQ(one->actors().size(), 2u);
    Ogre::Entity* walker = scene()->getEntity("lua.camerademoCharacter");
    Ogre::Entity* jumper = scene()->getEntity("lua.camerademoCharacter1");
    ASSERT_EQ(one->animationStates().count(walker), 1u);
    EXPECT_EQ((*one->animationStates().at(walker).begin())->getAnimationName(), "Walk");
    ASSERT_EQ(one->animationStates().count(jumper), 1u);
    EXPECT_EQ((*one->animationStates().at(jumper).begin())->getAnimationName(), "Jump");
    luaResult("one:removeActor(a) one:removeActor(b) a, b = nil collectgarbage()");
    one = Handle<RTC>();
}

// Past 255 emitters of one template the one-character counter would come
// round to names already taken; the counter goes on in decimal digits.
TEST_F(LuaCutScenes, ManyEmittersOfOneTemplateAllGetNames) {
    EXPECT_EQ(luaResult("one = RTCManager.get('luaOne') E = {}"
                        "for i = 1, 300 do E[i] = one:createParticleEmitterFromTemplate('sparks') end"),
              "");
    const std::string base = "lua.camerasparks";
    EXPECT_TRUE(scene()->hasParticleSystem(base + char(1)));
    EXPECT_TRUE(scene()->hasParticleSystem(base + char(255)));
    EXPECT_TRUE(scene()->hasParticleSystem(base + "256"));
    EXPECT_TRUE(scene()->hasParticleSystem(base + "299"));
    EXPECT_FALSE(scene()->hasParticleSystem(base + char(0)));
    int systems = 0;
    for (const auto& entry : scene()->getMovableObjects("ParticleSystem"))
        systems += entry.first.compare(0, base.size(), base) == 0;
    EXPECT_EQ(systems, 300);
    luaResult("E = nil collectgarbage()");
}

}  // namespace
