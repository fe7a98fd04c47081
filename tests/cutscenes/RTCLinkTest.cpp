// Cut-scene descriptions and linking: actors with their linked skeletons and
// states, camera, lights, markers, the overlay scene, and failures that leave
// nothing linked.

#include "CutSceneFixtures.h"

#include "Quivrance/Core/Statistics.h"
#include "Quivrance/Entity/EntityModule.h"
#include "Quivrance/Entity/StructManager.h"
#include "Quivrance/Resource/Camera/Camera.h"
#include "Quivrance/Resource/Camera/CameraManager.h"
#include "Quivrance/Resource/Resource.h"

#include <Ogre.h>
#include <gtest/gtest.h>

namespace {

using namespace qvtest;
using qv::core::Handle;
using qv::resource::CameraManager;
using qv::resource::RTC;
using qv::resource::RTCDescription;

TEST(RTCDescriptions, SettingsDefaultsAndOrdering) {
    // The second argument is the identifier. A bare root gives empty names, overlay off, and no
    // actors or markers.
    RTCDescription empty = RTCDescription::parse("<rtc/>", "e");
    EXPECT_EQ(empty.sceneName, "");
    EXPECT_EQ(empty.modelName, "");
    EXPECT_FALSE(empty.overlay);
    EXPECT_TRUE(empty.actors.empty());
    EXPECT_TRUE(empty.markers.empty());

    // The unknown <other/> inside actorsList is skipped. A time with leading spaces and a sign, '
    // +2.5e0', reads as 2.5, while the unreadable 'abc' reads as 0.0 and sorts first.
    RTCDescription full = RTCDescription::parse(
        "<rtc><sceneName>s.scene</sceneName><modelName>m.camera</modelName><overlay3d>true</overlay3d>"
        "<actorsList><other/><actor name='b' animation='x'/><actor name='a' animation='y'/>"
        "<actor name='b' animation='z'/></actorsList>"
        "<markers><marker name='late' time='  +2.5e0'/><marker name='first' time='1.5'/>"
        "<marker name='second' time='1.5'/><marker name='none' time='abc'/></markers></rtc>",
        "f");
    EXPECT_EQ(full.sceneName, "s.scene");
    EXPECT_EQ(full.modelName, "m.camera");
    EXPECT_TRUE(full.overlay);
    // Ordered by name; a repeated name replaces the animation.
    EXPECT_EQ(full.actors, (std::map<std::string, std::string>{{"a", "y"}, {"b", "z"}}));
    // Ordered by time; of two at 1.5 s only the first listed counts.
    EXPECT_EQ(full.markers, (std::map<double, std::string>{{0.0, "none"}, {1.5, "first"}, {2.5, "late"}}));

    // Only "true" is on; "false" is off, and any other text is off and said.
    testing::internal::CaptureStderr();
    // The third argument is the location used in data-error messages. 'True' and '1' each print
    // one line and read as false; 'false' prints nothing, which is why exactly two lines are
    // expected.
    for (const char* text : {"<rtc><overlay3d>True</overlay3d></rtc>", "<rtc><overlay3d>1</overlay3d></rtc>",
                             "<rtc><overlay3d>false</overlay3d></rtc>"})
        EXPECT_FALSE(RTCDescription::parse(text, "o", "cutscenes/o.xml (cut-scene o)").overlay) << text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in cutscenes/o.xml (cut-scene o): overlay3d 'True' is neither true nor false; it reads as "
              "false\n"
              "Data error in cutscenes/o.xml (cut-scene o): overlay3d '1' is neither true nor false; it reads as false\n");
}

TEST(RTCDescriptions, BadDescriptionsAreRefusedWithTheirReason) {
    struct Case {
        const char* xml;
        const char* reason;
    } cases[] = {
        {"<rtc><sceneName>x", "is not XML"},
        {"<decor/>", "no root element \"rtc\""},
        {"<rtc><actorsList><actor name='a'/></actorsList></rtc>", "without attribute \"animation\""},
        {"<rtc><markers><marker time='1'/></markers></rtc>", "without attribute \"name\""},
    };
    // Each case must throw a runtime_error whose text names the cut-scene ("RTC 'bad'") and
    // contains the reason; if parse returns normally, ADD_FAILURE marks the case.
    for (const Case& c : cases) {
        try {
            RTCDescription::parse(c.xml, "bad");
            ADD_FAILURE() << c.xml;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("RTC 'bad'"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(RTCLinking, BuildsActorsCameraLightsAndMarkers) {
    std::string sceneName = writeActorsScene("Link");
    writeCamera("link.camera", 4);
    addCutScene("linkCut", description(sceneName, "link.camera",
                                       "<actorsList><actor name='hero' animation='demoCharacterJump.skeleton'/>"
                                       "<actor name='extra' animation='demoCharacter.skeleton'/></actorsList>"
                                       "<markers><marker name='end' time='3'/><marker name='start' time='0'/></markers>"));
    Handle<RTC> cut = cutScenes()->get("linkCut");
    EXPECT_EQ(cutScenes()->get("linkCut").get(), cut.get());
    // One open of "linkCut" shows the second get reused the linked cut-scene instead of reading
    // its description again.
    EXPECT_EQ(archive().opens["linkCut"], 1);

    Ogre::SceneManager* sm = scene();
    EXPECT_EQ(cut->sceneManager(), sm);
    // The node is named after the scene and starts hidden and detached.
    ASSERT_TRUE(cut->node());
    EXPECT_EQ(cut->node()->getName(), sceneName);
    EXPECT_FALSE(cut->isAttached());
    EXPECT_FALSE(cut->isPlaying());

    // Entity names are the scene file name followed by the entity name, e.g. "cutLink.scene" +
    // "hero" gives "cutLink.scenehero". Prop is in the .scene file but not in actorsList, and is
    // expected not to be created.
    Ogre::Entity* hero = sm->getEntity(sceneName + "hero");
    Ogre::Entity* extra = sm->getEntity(sceneName + "extra");
    EXPECT_FALSE(sm->hasEntity(sceneName + "prop"));
    // Actors in the default scene manager carry visibility flag 2; the overlay test expects 4.
    EXPECT_EQ(hero->getVisibilityFlags(), 2u);
    // The hero plays the linked skeleton's animation; the extra names its
    // own skeleton and plays nothing of its own.
    ASSERT_EQ(cut->animationStates().count(hero), 1u);
    ASSERT_EQ(cut->animationStates().at(hero).size(), 1u);
    EXPECT_EQ((*cut->animationStates().at(hero).begin())->getAnimationName(), "Jump");
    EXPECT_EQ(cut->animationStates().count(extra), 0u);

    EXPECT_EQ(cut->lights().size(), 1u);
    // Markers come out ordered by time: "start" (0) comes first and "end" (3) last, although the
    // description lists "end" first.
    ASSERT_EQ(cut->markers().size(), 2u);
    EXPECT_EQ(cut->markers().front()->name, "start");
    EXPECT_EQ(cut->markers().back()->time, 3.0);

    ASSERT_TRUE(cut->getCamera());
    // The camera file named in modelName is linked through CameraManager, and its OGRE camera
    // lives in the same scene manager as the cut-scene.
    EXPECT_TRUE(CameraManager::getInstance()->isLinked("link.camera"));
    EXPECT_EQ(cut->getCamera()->ogreCamera()->getSceneManager(), sm);

    qv::core::Statistics* statistics = qv::core::Statistics::getInstance();
    statistics->clear();
    // After clearing, notify writes the count of linked cut-scenes under Quivrance/RTCs.
    cutScenes()->notify(*statistics);
    EXPECT_EQ(statistics->child("Quivrance").child("RTCs").value(), cutScenes()->linkedIdentifiers().size());

    std::vector<std::string> linked = qv::resource::Resource::linkedResources();
    EXPECT_NE(std::find(linked.begin(), linked.end(), "linkCut"), linked.end());

    // Unlinked only when nothing but the table holds it; then everything goes.
    cutScenes()->unlink("linkCut");
    EXPECT_TRUE(cutScenes()->isLinked("linkCut"));
    cut = Handle<RTC>();
    // With the test's handle reset, only the table holds the cut-scene, so this second unlink
    // succeeds. Its node, actor entities, lamp light and camera all go with it.
    cutScenes()->unlink("linkCut");
    EXPECT_FALSE(cutScenes()->isLinked("linkCut"));
    EXPECT_FALSE(sm->hasSceneNode(sceneName));
    EXPECT_FALSE(sm->hasEntity(sceneName + "hero"));
    EXPECT_FALSE(sm->hasLight("lampLink"));
    EXPECT_FALSE(CameraManager::getInstance()->isLinked("link.camera"));
}

TEST(RTCLinking, OverlayCutSceneLivesInTheOverlaySceneManager) {
    std::string sceneName = writeActorsScene("Overlay");
    writeCamera("overlay.camera", 2);
    addCutScene("overlayCut", description(sceneName, "overlay.camera",
                                          "<overlay3d>true</overlay3d><actorsList>"
                                          "<actor name='hero' animation='demoCharacterJump.skeleton'/></actorsList>"));
    Handle<RTC> cut = cutScenes()->get("overlayCut");
    // The overlay cut-scene, its camera and its actor all live in "overlaySceneManager", and the
    // actor's visibility flag is 4. The default scene gets no node of that name.
    Ogre::SceneManager* overlay = Ogre::Root::getSingleton().getSceneManager("overlaySceneManager");
    EXPECT_TRUE(cut->isOverlay());
    EXPECT_EQ(cut->sceneManager(), overlay);
    EXPECT_EQ(cut->getCamera()->ogreCamera()->getSceneManager(), overlay);
    EXPECT_EQ(overlay->getEntity(sceneName + "hero")->getVisibilityFlags(), 4u);
    EXPECT_FALSE(scene()->hasSceneNode(sceneName));
    cut = Handle<RTC>();
    cutScenes()->unlink("overlayCut");
    EXPECT_FALSE(overlay->hasSceneNode(sceneName));
}

TEST(RTCLinking, FailuresLinkNothingAndLeaveNothingBehind) {
    std::string goodScene = writeActorsScene("Fail");
    writeCamera("fail.camera", 2);
    const std::string actors = "<actorsList><actor name='hero' animation='demoCharacterJump.skeleton'/></actorsList>";
    struct Case {
        const char* identifier;
        std::string text;  // empty: not in the archive
    } cases[] = {
        {"notInArchive", ""},
        {"sceneMissing", description("missingFile.scene", "fail.camera", actors)},
        {"cameraMissing", description(goodScene, "missing.camera", actors)},
        {"skeletonMissing",
         description(goodScene, "fail.camera", "<actorsList><actor name='hero' animation='nowhere.skeleton'/></actorsList>")},
        {"badActor", description(goodScene, "fail.camera", "<actorsList><actor name='hero'/></actorsList>")},
    };
    for (const Case& c : cases) {
        // An empty text means the identifier is left out of the archive. Each case must throw from
        // get, stay unlinked, and leave no node, entity or camera behind.
        if (!c.text.empty()) addCutScene(c.identifier, c.text);
        EXPECT_ANY_THROW(cutScenes()->get(c.identifier)) << c.identifier;
        EXPECT_FALSE(cutScenes()->isLinked(c.identifier)) << c.identifier;
        EXPECT_FALSE(scene()->hasSceneNode(goodScene)) << c.identifier;
        EXPECT_FALSE(scene()->hasSceneNode("missingFile.scene")) << c.identifier;
        EXPECT_FALSE(scene()->hasEntity(goodScene + "hero")) << c.identifier;
        EXPECT_FALSE(CameraManager::getInstance()->isLinked("missing.camera")) << c.identifier;
    }
    // Nothing half-built blocks a correct description of the same scene.
    addCutScene("failFixed", description(goodScene, "fail.camera", actors));
    EXPECT_NO_THROW(cutScenes()->get("failFixed"));
    cutScenes()->unlink("failFixed");
    EXPECT_FALSE(scene()->hasSceneNode(goodScene));
}

// A struct field of type "rtc" holds the linked cut-scene of its identifier,
// so cut-scenes can be wired from struct data; an empty one holds nil.
TEST(RTCLinking, StructFieldsOfTypeRtcHoldTheLinkedCutScene) {
    // The entity module is initialised only if it is not already, so this test works whatever ran
    // before it.
    if (!qv::entity::isInitialized()) qv::entity::initialize();
    writeCamera("field.camera", 2);
    addCutScene("fieldCut", description(writeEmptyScene("Field"), "field.camera"));
    // A schema for WithCut with two fields of type rtc. The struct instance fills "cut" with
    // fieldCut's identifier and leaves "none" empty.
    archive().add("WithCut", 1,
                  "<xs:schema><xs:complexType><xs:all>"
                  "<xs:element name='cut' type='rtc'/><xs:element name='none' type='rtc'/>"
                  "</xs:all></xs:complexType></xs:schema>");
    archive().add("withCut", 2, "<WithCut><cut>fieldCut</cut><none/></WithCut>");
    // Equality with RTCManager.get shows the field holds the very same linked cut-scene, and the
    // empty field reads as nil.
    EXPECT_EQ(luaResult("local s = StructManager.get('withCut')"
                        " return tostring(s.cut == RTCManager.get('fieldCut')) .. ',' .. tostring(s.none)"),
              "true,nil");
    // Collecting garbage first releases the handles the Lua chunk left behind before the struct is
    // unlinked.
    luaResult("collectgarbage()");
    qv::entity::StructManager::getInstance()->unlinkStruct("withCut");
}

}  // namespace
