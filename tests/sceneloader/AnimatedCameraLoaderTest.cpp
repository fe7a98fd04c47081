/*
 * Tests AnimatedCameraLoader, and CameraManager::loadAnimatedCamera built on it, against camera
 * files written into the test resource group. Each CameraLoaderTest load targets the fixture's
 * camera and node, both named "shot", along with an AnimableFOVValue of that camera. It then
 * checks the projection, the node's placement, the returned animation states, the takes read from
 * marker keyframes, and what went to OGRE's log (takeLog) or to the error stream. Node animations
 * become the "shot" animation and field-of-view animations become "shotFOV". These stay in the
 * scene after a load, so later loads either expect them to be reused or destroy them first.
 */
#include "Quivrance/Loader/AnimatedCameraLoader.h"
#include "Quivrance/Resource/Camera/AnimableFOVValue.h"
#include "Quivrance/Resource/Camera/CameraManager.h"

#include "SceneLoaderTestEnvironment.h"
#include "Platform/Files/DataSizeBounds.h"
#include "Quivrance/Core/ErrorReport.h"
#include "tests/support/WithinMoreMemory.h"
#include "tests/resource/DamagedZipEntries.h"
#include "tools/ArchiveBuilder/ZipWriter.h"
#include "OgreChanges/ArchiveFactoryOverride.h"
#include "Quivrance/Resource/ZipArchive.h"

#include <Ogre.h>

#include <list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using qv::loader::AnimatedCameraLoader;
using namespace sceneloadertest;

namespace {

using Takes = std::list<std::pair<double, double>>;

// The expectations below are traced from this file. The markers 0@0, 1@2, 1@3, 0@5, 1@6, 0@8 give
// takes {2,5} and {6,8}. The node animation's translation x values, 0.5 and 1.25, are
// field-of-view keys. "a" and "b" are node animations of the camera.
const char* const kCameraFile = R"(<cameraFile name="has no effect">
  <camera id="7" fov="0.7854" aspectRatio="1.5"><clipping near="0.1" far="1000"/></camera>
  <position x="1" y="2" z="3"/>
  <rotation axisX="0" axisY="1" axisZ="0" angle="90"/>
  <animations>
    <animation name="a" length="8" enable="true">
      <keyframe time="0"><translation x="0" y="0" z="0"/></keyframe>
      <keyframe time="8"><translation x="0" y="0" z="-10"/></keyframe>
    </animation>
    <animation name="b" length="99"><keyframe time="2"><rotation axisX="0" axisY="1" axisZ="0" angle="45"/></keyframe></animation>
  </animations>
  <node><animations>
    <animation length="8" enable="true" loop="false" interpolationMode="spline">
      <keyframe time="0"><translation x="0.5" y="7" z="7"/></keyframe>
      <keyframe time="8"><translation x="1.25" y="9" z="9"/></keyframe>
    </animation>
  </animations></node>
  <qvxRTCTakes><animations><animation name="takes">
    <keyframe time="0"><qvxRTCTakeMarker take="0"/></keyframe>
    <keyframe time="2"><qvxRTCTakeMarker take="1"/></keyframe>
    <keyframe time="3"><qvxRTCTakeMarker take="1"/></keyframe>
    <keyframe time="5"><qvxRTCTakeMarker take="0"/></keyframe>
    <keyframe time="6"><qvxRTCTakeMarker take="1"/></keyframe>
    <keyframe time="8"><qvxRTCTakeMarker take="0"/></keyframe>
  </animation></animations></qvxRTCTakes>
</cameraFile>)";

// The camera and its node share the name "shot", which is the name the loaded animations take
// ("shot", "shotFOV").
class CameraLoaderTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        ogreCamera = scene->createCamera("shot");
        node = scene->getRootSceneNode()->createChildSceneNode("shot");
        node->attachObject(ogreCamera);
        // Numeric keys applied through this value set the camera's FOVy, which is how the
        // field-of-view track is read back below.
        fov.reset(new qv::resource::AnimableFOVValue(ogreCamera));
    }
    Ogre::Camera* ogreCamera = nullptr;
    Ogre::SceneNode* node = nullptr;
    Ogre::AnimableValuePtr fov;
};

TEST_F(CameraLoaderTest, ReadsProjectionPlacementAnimationsFovTrackAndTakes) {
    writeResource("shot.camera", kCameraFile);
    AnimatedCameraLoader loader(scene);
    // The resource was written as shot.camera, so the file is found by its base name, past both
    // the backslash and the slash.
    std::vector<Ogre::AnimationState*> states = loader.load("General", ogreCamera, fov, "data\\cams/shot.camera");
    EXPECT_TRUE(loader.documentRead());

    // Radians in camera files.
    EXPECT_NEAR(ogreCamera->getFOVy().valueRadians(), 0.7854, 1e-5);
    EXPECT_FLOAT_EQ(ogreCamera->getAspectRatio(), 1.5f);
    EXPECT_FLOAT_EQ(ogreCamera->getNearClipDistance(), 0.1f);
    EXPECT_FLOAT_EQ(ogreCamera->getFarClipDistance(), 1000);
    EXPECT_EQ(node->getPosition(), Ogre::Vector3(1, 2, 3));
    // 90° about Y is a quaternion with y = sin(45°) = √0.5.
    EXPECT_NEAR(node->getOrientation().y, std::sqrt(0.5), 1e-5);
    // An animated node's initial state is reset to neutral while its set position stays, because
    // keyframes are absolute.
    EXPECT_EQ(node->getInitialPosition(), Ogre::Vector3::ZERO);

    // Both node animations go into one animation named after the camera.
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0]->getAnimationName(), "shot");
    // Both node animation elements return the same state object.
    EXPECT_EQ(states[1], states[0]);
    // One state for both: the last element's flags ("b" has no "enable") hold.
    EXPECT_FALSE(states[0]->getEnabled());
    Ogre::Animation* shot = scene->getAnimation("shot");
    // The length comes from "a", the first animation element, not from "b"'s 99.
    EXPECT_FLOAT_EQ(shot->getLength(), 8);
    ASSERT_EQ(shot->getNumNodeTracks(), 2u);
    // The second track also drives the camera's own node.
    EXPECT_EQ(shot->getNodeTrack(2)->getAssociatedNode(), node);

    // Field of view: the x of each keyframe's translation.
    EXPECT_EQ(states[2]->getAnimationName(), "shotFOV");
    // loop="false" and the spline mode come from the <node> animation.
    EXPECT_FALSE(states[2]->getLoop());
    Ogre::Animation* fovAnimation = scene->getAnimation("shotFOV");
    EXPECT_EQ(fovAnimation->getInterpolationMode(), Ogre::Animation::IM_SPLINE);
    ASSERT_TRUE(fovAnimation->hasNumericTrack(1));
    Ogre::NumericAnimationTrack* track = fovAnimation->getNumericTrack(1);
    // One key frame per <keyframe> element, at times 0 and 8.
    ASSERT_EQ(track->getNumKeyFrames(), 2u);
    // The key frames' values are read through the camera (a plain any_cast of
    // a numeric key frame's value is not defined).
    states[2]->setEnabled(true);
    states[2]->setTimePosition(0);
    fovAnimation->apply(0.0f);
    // At time 0 the FOV is the first key's x, 0.5.
    EXPECT_NEAR(ogreCamera->getFOVy().valueRadians(), 0.5, 1e-3);
    fovAnimation->apply(8.0f);
    // At time 8 it is the second key's x, 1.25.
    EXPECT_NEAR(ogreCamera->getFOVy().valueRadians(), 1.25, 1e-3);

    // A take opens when the marker goes from 0 to 1 and closes when it goes back; the repeated 1
    // at time 3 does nothing.
    EXPECT_EQ(loader.takes, Takes({{2, 5}, {6, 8}}));
}

// A file with no <camera> element leaves the projection as it was, yet its <position> is still
// applied. Its root element is not checked by name.
TEST_F(CameraLoaderTest, FileWithoutCameraKeepsProjectionButPlacesTheNode) {
    ogreCamera->setFOVy(Ogre::Radian(1.0f));
    ogreCamera->setProjectionType(Ogre::PT_ORTHOGRAPHIC);
    writeResource("place.camera", R"(<c><position x="4" y="5" z="6"/></c>)");
    AnimatedCameraLoader loader(scene);
    // No <animations> anywhere, so no states come back.
    EXPECT_TRUE(loader.load("General", ogreCamera, fov, "place.camera").empty());
    EXPECT_FLOAT_EQ(ogreCamera->getFOVy().valueRadians(), 1.0f);
    EXPECT_EQ(ogreCamera->getProjectionType(), Ogre::PT_ORTHOGRAPHIC);
    EXPECT_EQ(node->getPosition(), Ogre::Vector3(4, 5, 6));
}

// Two loads of a file with two node animations. Each load returns two states, and the second load
// adds its tracks to the "shotFOV" that the first load made.
TEST_F(CameraLoaderTest, LoadingTheSameFileTwiceReusesTheFovAnimation) {
    writeResource("twice.camera", R"(<c><node><animations>
      <animation length="2"><keyframe time="0"><translation x="1" y="0" z="0"/></keyframe></animation>
      <animation length="3"><keyframe time="0"><translation x="2" y="0" z="0"/></keyframe></animation>
    </animations></node></c>)");
    AnimatedCameraLoader first(scene);
    EXPECT_EQ(first.load("General", ogreCamera, fov, "twice.camera").size(), 2u);
    AnimatedCameraLoader second(scene);
    EXPECT_EQ(second.load("General", ogreCamera, fov, "twice.camera").size(), 2u);
    Ogre::Animation* animation = scene->getAnimation("shotFOV");
    // The length stays 2, the first element of the first load.
    EXPECT_FLOAT_EQ(animation->getLength(), 2);
    // Each animation element adds one numeric track per load: 2 loads × 2 elements = 4.
    EXPECT_EQ(animation->getNumNumericTracks(), 4u);
}

struct TakesCase {
    std::string keyframes;
    Takes expected;
};

// Builds `<element time="t">`, with a take marker child unless take is nullptr. Times print
// through OGRE's converter, so 1.5 becomes "1.5".
std::string marker(const char* element, double time, const char* take) {
    std::string text = std::string("<") + element + " time=\"" + Ogre::StringConverter::toString(Ogre::Real(time)) + "\">";
    if (take) text += std::string("<qvxRTCTakeMarker take=\"") + take + "\"/>";
    return text + "</" + element + ">";
}

TEST_F(CameraLoaderTest, TakesFromMarkerTransitions) {
    const TakesCase cases[] = {
        {"", {}},
        // A take opened and never closed is not recorded.
        {marker("keyframe", 1, "1") + marker("keyframe", 2, "0") + marker("keyframe", 3, "1"), {{1, 2}}},
        // Any marker other than 0 and 1 ends the reading at once.
        {marker("keyframe", 1, "1") + marker("keyframe", 2, "2") + marker("keyframe", 3, "0"), {}},
        // A keyframe without a marker is skipped.
        {marker("keyframe", 1, "1") + marker("keyframe", 2, nullptr) + marker("keyframe", 3, "0"), {{1, 3}}},
        // Every sibling after the first keyframe counts, whatever its name.
        {marker("keyframe", 1.5, "1") + marker("other", 4, "0"), {{1.5, 4}}},
        // A leading 0 and repeated markers do nothing.
        {marker("keyframe", 3, "0") + marker("keyframe", 4, "1") + marker("keyframe", 5, "1") +
          marker("keyframe", 7, "0") + marker("keyframe", 8, "0"),
         {{4, 7}}},
    };
    int index = 0;
    for (const TakesCase& c : cases) {
        // Each case is written to its own file, takes0.camera to takes5.camera.
        const std::string name = "takes" + std::to_string(index++) + ".camera";
        writeResource(name, std::string("<c><qvxRTCTakes><animations><animation name='t'>") + c.keyframes +
                                "</animation></animations></qvxRTCTakes></c>");
        AnimatedCameraLoader loader(scene);
        loader.load("General", ogreCamera, fov, name);
        // The keyframes text is printed with a failure to identify the case.
        EXPECT_EQ(loader.takes, c.expected) << c.keyframes;
    }
}

TEST_F(CameraLoaderTest, UnreadableFilesAreReported) {
    AnimatedCameraLoader missing(scene);
    EXPECT_TRUE(missing.load("General", ogreCamera, fov, "nowhere.camera").empty());
    EXPECT_FALSE(missing.documentRead());
    // A file the group does not have stops the load before any XML is read.
    EXPECT_TRUE(logged(takeLog(), "[AnimatedCameraLoader] Error creating TiXmlDocument"));

    std::string deep;
    // 50000 open tags, far past the 256-level nesting limit; the depth is refused rather than
    // parsed.
    for (int i = 0; i < 50000; ++i) deep += "<c>";
    writeResource("deep.camera", deep);
    AnimatedCameraLoader tooDeep(scene);
    EXPECT_TRUE(tooDeep.load("General", ogreCamera, fov, "deep.camera").empty());
    EXPECT_FALSE(tooDeep.documentRead());
    EXPECT_TRUE(logged(takeLog(), "[AnimatedCameraLoader] Error: deep.camera: XML elements nested deeper than 256 levels"));

    // One byte past a scene's bound (it is exported beside the scenes):
    // refused from its size, none of it read.
    const std::uint64_t bound = qv::platform::kSceneBytes;
    // A file of bound + 1 bytes, one more than kSceneBytes allows.
    writeSparseResource("vast.camera", bound + 1);
    AnimatedCameraLoader vast(scene);
    // Clears the record of lines already reported, so this load's report is written even if the
    // same one was said before.
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(vast.load("General", ogreCamera, fov, "vast.camera").empty());
    // The whole stderr text must match: one line naming the size and the bound.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in vast.camera: it has " + std::to_string(bound + 1) + " bytes, more than the " +
                  std::to_string(bound) + " a scene may have; the camera is not loaded\n");
    EXPECT_FALSE(vast.documentRead());
    takeLog();

    // A camera there is not the memory to parse is said as its file, as the
    // scenes are, not only in OGRE's log.
    std::string vastText = "<c>";
    while (vastText.size() < (32u << 20)) vastText += "<e a=\"1\"/>";
    vastText += "</c>";
    writeResource("short.camera", vastText);
    // Loads it in a child process held to `more` bytes beyond what it maps.
    const auto loadWithin = [&](std::uint64_t more) {
        // The lambda's return becomes the child's exit code: 1 if the document was read, 0 if not.
        // An exit code of 0 therefore means the load was refused.
        qvtest::exitWithinMoreMemory(more, [&] {
            AnimatedCameraLoader shortOfMemory(scene);
            shortOfMemory.load("General", ogreCamera, fov, "short.camera");
            return shortOfMemory.documentRead() ? 1 : 0;
        });
    };
    // 128 MiB beyond the mapped memory is enough to read the 32 MiB text but not to parse it. The
    // message names the text's size in bytes.
    EXPECT_EXIT(loadWithin(128ull << 20), testing::ExitedWithCode(0),
                "Data error in short.camera: the memory ran out while parsing its " + std::to_string(vastText.size()) +
                    " bytes of XML; the camera is not loaded");
    takeLog();
    // And one there is not the memory to read, as a scene is.
    EXPECT_EXIT(loadWithin(8ull << 20), testing::ExitedWithCode(0),
                "Data error in short.camera: the memory ran out while reading it into memory; the camera is not loaded");
    takeLog();

    // The end tag of <c> is missing, so the parser fails after building the position and look
    // target elements.
    writeResource("cut.camera", "<c><position x='1' y='1' z='1'/><lookTarget nodeName='nope'/>");
    AnimatedCameraLoader cut(scene);
    cut.load("General", ogreCamera, fov, "cut.camera");
    // A parse error marks the document unread even though parts of it were applied.
    EXPECT_FALSE(cut.documentRead());
    std::vector<std::string> log = takeLog();
    EXPECT_TRUE(logged(log, "[AnimatedCameraLoader] The TiXmlDocument reported an error"));
    // What the parser built before the error is still read; the camera
    // manager's hook is what refuses such a file (below).
    EXPECT_EQ(node->getPosition(), Ogre::Vector3(1, 1, 1));
    EXPECT_TRUE(logged(log, "[DotSceneLoader] Error processing a look target!"));
}

// A camera file of a zip location whose entry is damaged is said as itself,
// naming its zip and the damage, where only OGRE's log had it and the
// player saw the camera "cannot be read as XML".
TEST_F(CameraLoaderTest, ACameraDamagedInItsZipIsSaidAsItself) {
    // Put in place of OGRE's "Zip" factory until restoreArchiveFactory at the end, so the zip
    // location below is opened as the game's ZipArchive.
    static qv::resource::ZipArchiveFactory zips;
    qv::ogre::replaceArchiveFactory(&zips);
    qv::tools::ZipWriter writer;
    writer.add("damaged.camera", kCameraFile, true);
    std::string bytes = writer.bytes();
    // Flips a bit inside the stored entry, so reading that entry fails while the zip itself still
    // opens.
    qvtest::flipBitOfEntry(bytes, "damaged.camera", 30);
    const std::string zip = testing::TempDir() + "damaged-camera.zip", group = "DamagedCamera";
    // The zip is scrambled as the game's packed zips are.
    qv::tools::writeFile(zip, qv::tools::scrambleBytes(bytes));
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup(group);
    groups.addResourceLocation(zip, "Zip", group);
    // Initialising the group is what makes damaged.camera findable by name in it.
    groups.initialiseResourceGroup(group);
    AnimatedCameraLoader loader(scene);
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(loader.load(group, ogreCamera, fov, "damaged.camera").empty());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loader.documentRead());
    // The report must begin with the file, the zip's path and the entry named as damaged. The
    // damage detail that follows is not fixed.
    const std::string damaged = "Data error in damaged.camera: " + zip + ": entry 'damaged.camera' is damaged: ";
    EXPECT_EQ(said.compare(0, damaged.size(), damaged), 0) << said;
    // "; the camera is not loaded\n" is 27 characters, so its first occurrence must be exactly at
    // the end.
    EXPECT_EQ(said.find("; the camera is not loaded\n"), said.size() - 27) << said;
    takeLog();
    // The group is destroyed before the factory is restored, while its zip archive is still open.
    groups.destroyResourceGroup(group);
    qv::ogre::restoreArchiveFactory("Zip");
}

// Each bad value must be reported with the file, the object and the value, and then left out, so
// the camera and animations stay usable.
TEST_F(CameraLoaderTest, ValuesOgreCannotTakeAreReportedAndLeftOut) {
    struct Case {
        const char* content;
        const char* message;
    } cases[] = {
        {R"(<camera fov="-0.5"/>)", "camera 'shot' fov: -0.5 is not within"},
        {R"(<camera><clipping near="10" far="5"/></camera>)", "camera 'shot' clipping far: 5 is not within 10 to 1e+15"},
        {R"(<position x="1e39" y="0" z="0"/>)", "camera 'shot' position: (inf, 0, 0) is beyond"},
        {R"(<node><animations><animation length="1"><keyframe time="1"><translation x="-2" y="0" z="0"/>)"
         R"(</keyframe></animation></animations></node>)",
         "animation 'shotFOV' keyframe at 1 field of view: -2 is not within"},
        // Past the last key at 0.5, OGRE would head for the one before 0 and
        // take the field of view below 0.
        {R"(<node><animations><animation length="2"><keyframe time="-10"><translation x="3" y="0" z="0"/>)"
         R"(</keyframe><keyframe time="0.5"><translation x="0.1" y="0" z="0"/></keyframe></animation>)"
         R"(</animations></node>)",
         "animation 'shotFOV' keyframe at -10: -10 is not within 0 to 1e+15"},
    };
    for (const Case& c : cases) {
        writeResource("hostile.camera", std::string("<cameraFile>") + c.content + "</cameraFile>");
        AnimatedCameraLoader loader(scene);
        // Each returned state is enabled and advanced one second, so any bad key that was kept
        // would be applied.
        for (Ogre::AnimationState* state : loader.load("General", ogreCamera, fov, "hostile.camera")) {
            state->setEnabled(true);
            state->addTime(1);
        }
        std::string log;
        for (const std::string& line : takeLog()) log += line + "\n";
        // The message is searched for in the joined log, and the case and the whole log are
        // printed on failure.
        EXPECT_NE(log.find(std::string("[DotSceneLoader] Error: hostile.camera: ") + c.message), std::string::npos)
            << c.content << "\n" << log;
        // What a frame computes does not trip on the value.
        scene->_applySceneAnimations();
        scene->getRootSceneNode()->_update(true, false);
        ogreCamera->getWorldSpaceCorners();
        ogreCamera->isVisible(Ogre::AxisAlignedBox(-1, -1, -1, 1, 1, 1));
        // Destroying the animations and states lets the next case create "shotFOV" afresh instead
        // of adding to this one.
        scene->destroyAllAnimations();
        scene->destroyAllAnimationStates();
    }
}

// Camera files share the scene loader's target handling: an unknown look target gets the scene's
// message, and a known track target sets auto-tracking.
TEST_F(CameraLoaderTest, TargetsUseTheSceneRulesAndMessages) {
    Ogre::SceneNode* target = scene->getRootSceneNode()->createChildSceneNode("target", Ogre::Vector3(0, 0, -50));
    writeResource("aim.camera", R"(<c><lookTarget nodeName="nope"/><trackTarget nodeName="target"/></c>)");
    AnimatedCameraLoader loader(scene);
    loader.load("General", ogreCamera, fov, "aim.camera");
    EXPECT_TRUE(logged(takeLog(), "[DotSceneLoader] Error processing a look target!"));
    // "target" exists, so the camera's node auto-tracks it.
    EXPECT_EQ(node->getAutoTrackTarget(), target);
}

// Through the camera manager, as cut-scenes link their cameras.
class CameraManagerLoad : public SceneTest {
protected:
    // The manager is made by getInstance and deleted here, before the scene's own teardown, so
    // each test starts with no linked cameras.
    void TearDown() override {
        delete qv::resource::CameraManager::peekInstance();
        SceneTest::TearDown();
    }
};

TEST_F(CameraManagerLoad, StoresStatesAndTakesInTheCamera) {
    writeResource("linked.camera", kCameraFile);
    auto* cameras = qv::resource::CameraManager::getInstance();
    // The file name is the identifier: animation names derive from it, as in "linked.cameraFOV".
    qv::core::Handle<qv::resource::Camera> camera = cameras->loadAnimatedCamera("linked.camera", scene);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->animationStates().size(), 3u);
    // The camera keeps the loader's takes, the same {2,5} and {6,8} traced for kCameraFile.
    EXPECT_EQ(camera->takes(), Takes({{2, 5}, {6, 8}}));
    EXPECT_TRUE(scene->hasAnimation("linked.cameraFOV"));
}

TEST_F(CameraManagerLoad, MalformedFileLeavesNoCameraNodeOrAnimation) {
    // The parser stops at the missing end tag after the animations were read.
    const std::string broken = R"(<c><animations><animation length="1"><keyframe time="0"/></animation></animations>
      <node><animations><animation length="1"/></animations></node>)";
    writeResource("broken.camera", broken);
    auto* cameras = qv::resource::CameraManager::getInstance();
    // A parse error makes the manager throw and remove everything that the partial load made, as
    // checked below.
    EXPECT_THROW(cameras->loadAnimatedCamera("broken.camera", scene), std::runtime_error);
    EXPECT_FALSE(scene->hasCamera("broken.camera"));
    EXPECT_FALSE(scene->hasSceneNode("broken.camera"));
    EXPECT_FALSE(scene->hasAnimation("broken.camera"));
    EXPECT_FALSE(scene->hasAnimation("broken.cameraFOV"));
    EXPECT_FALSE(scene->hasAnimationState("broken.camera"));
    // Nothing stays linked under the name, so the same identifier can be loaded again.
    EXPECT_FALSE(cameras->isLinked("broken.camera"));

    // Mended, the same identifier links.
    writeResource("broken.camera", broken + "</c>");
    // With the end tag added, the same file now links and its FOV animation exists.
    EXPECT_TRUE(cameras->loadAnimatedCamera("broken.camera", scene));
    EXPECT_TRUE(scene->hasAnimation("broken.cameraFOV"));
}

}  // namespace
