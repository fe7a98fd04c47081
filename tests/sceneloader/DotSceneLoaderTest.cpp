#include "Quivrance/Loader/DotSceneLoader.h"
#include "Platform/Files/DataSizeBounds.h"

#include "Quivrance/Core/ErrorReport.h"
#include "SceneLoaderTestEnvironment.h"

#include <Ogre.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using qv::loader::DotSceneLoader;
using namespace sceneloadertest;

namespace {

// Faults are built in to be checked below: a repeated root1, a missing mesh, an unknown particle
// template, an unknown look target, a <position> straight under <nodes>, a second scene-level
// light, and non-keyframe children inside an animation.
const char* const kFullScene = R"(<scene formatVersion="1.0" author="qv" ID="s1">
  <nodes>
    <node name="root1">
      <position x="1" y="2" z="3"/>
      <rotation axisX="0" axisY="1" axisZ="0" angle="90"/>
      <scale x="2" y="2" z="2"/>
      <entity name="crate" meshFile="box.mesh" static="true" castShadows="false"><userDataReference id="u42"/></entity>
      <entity name="barrel" meshFile="box.mesh"/>
      <entity name="ghost" meshFile="missing.mesh"/>
      <light name="lamp" type="spot" lightGroup="6" castShadows="false">
        <colourDiffuse r="1" g="0.5" b="0"/>
        <lightRange inner="30" outer="60" falloff="2"/>
        <lightAttenuation range="100" constant="1" linear="0.5" quadratic="0.25"/>
      </light>
      <camera name="nodeCam" fov="60" aspectRatio="2" projectionType="orthographic"><clipping near="0.5" far="500"/></camera>
      <particleSystem name="smoke" file="NoSuchTemplate"/>
      <node name="child"><position x="0" y="1" z="0"/><light name="childLamp"/></node>
    </node>
    <node name="root1"><position x="9" y="9" z="9"/><entity name="extra" meshFile="box.mesh"/><entity name="barrel" meshFile="box.mesh"/></node>
    <node name="mover">
      <position x="5" y="0" z="0"/>
      <node name="moverChild"><animations><animation name="childMove" length="1"/></animations></node>
      <animations>
        <animation name="move" length="4" enable="true" loop="false" interpolationMode="spline">
          <keyframe time="0"><translation x="0" y="0" z="0"/></keyframe>
          <other/>
          <keyframe time="4"><translation x="8" y="0" z="0"/><scale x="2" y="2" z="2"/><ignored/></keyframe>
        </animation>
      </animations>
    </node>
    <node name="looker"><lookTarget nodeName="nope"/><trackTarget nodeName="root1"/></node>
    <position x="0" y="10" z="0"/>
  </nodes>
  <environment><fog mode="linear"/><colourAmbient r="0.2" g="0.3" b="0.4"/></environment>
  <light name="sun" type="directional"/>
  <light name="secondSun"/>
  <camera name="sceneCam"><clipping far="100"/></camera>
</scene>)";

using SceneLoader = SceneTest;

TEST_F(SceneLoader, BuildsNodesEntitiesLightsCamerasAndAnimations) {
    makeMesh("box.mesh");
    writeResource("full.scene", kFullScene);
    Ogre::SceneNode* attach = scene->getRootSceneNode()->createChildSceneNode("decorNode");
    DotSceneLoader loader(1);
    // The <position> straight under <nodes> is applied to this attach node, and top-level objects
    // hang from it.
    std::vector<Ogre::AnimationState*> states = loader.loadScene("full.scene", "General", scene, attach, "");
    std::vector<std::string> log = takeLog();

    EXPECT_TRUE(logged(log, "[DotSceneLoader] Parsing dotScene file with version 1.0, id s1, author qv"));
    EXPECT_TRUE(logged(log, "[DotSceneLoader] Error loading an entity!"));             // missing mesh
    EXPECT_TRUE(logged(log, "[DotSceneLoader] Error creating a particle system!"));    // unknown template
    EXPECT_TRUE(logged(log, "[DotSceneLoader] Error processing a look target!"));      // unknown node
    EXPECT_FALSE(logged(log, "[DotSceneLoader] Error processing a track target!"));

    // Only the node with animations reports states; its child's are dropped.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]->getAnimationName(), "move");
    EXPECT_TRUE(states[0]->getEnabled());
    EXPECT_FALSE(states[0]->getLoop());
    Ogre::Animation* move = scene->getAnimation("move");
    EXPECT_EQ(move->getInterpolationMode(), Ogre::Animation::IM_SPLINE);
    EXPECT_FLOAT_EQ(move->getLength(), 4);
    ASSERT_TRUE(move->hasNodeTrack(1));
    Ogre::NodeAnimationTrack* track = move->getNodeTrack(1);
    EXPECT_EQ(track->getAssociatedNode(), scene->getSceneNode("mover"));
    ASSERT_EQ(track->getNumKeyFrames(), 2u);
    // <other/> between the keyframes is skipped, so key 1 is the one at time 4, with its
    // translation and scale; <ignored/> inside it is passed over.
    EXPECT_EQ(track->getNodeKeyFrame(1)->getTranslate(), Ogre::Vector3(8, 0, 0));
    EXPECT_EQ(track->getNodeKeyFrame(1)->getScale(), Ogre::Vector3(2, 2, 2));
    // Animated node: keyframes are absolute, so its initial state is neutral
    // while it keeps its placement.
    Ogre::SceneNode* mover = scene->getSceneNode("mover");
    EXPECT_EQ(mover->getPosition(), Ogre::Vector3(5, 0, 0));
    // Initial position ZERO but position (5,0,0): the animated node is reset while keeping its
    // placement.
    EXPECT_EQ(mover->getInitialPosition(), Ogre::Vector3::ZERO);

    // Nodes: transform, initial state; the repeated name reused the node.
    Ogre::SceneNode* root1 = scene->getSceneNode("root1");
    // The first root1 is placed under the attach node, with its transform also stored as its
    // initial state.
    EXPECT_EQ(root1->getParent(), attach);
    EXPECT_EQ(root1->getPosition(), Ogre::Vector3(1, 2, 3));
    EXPECT_EQ(root1->getInitialPosition(), Ogre::Vector3(1, 2, 3));
    EXPECT_EQ(root1->getScale(), Ogre::Vector3(2, 2, 2));
    EXPECT_NEAR(root1->getOrientation().y, std::sqrt(0.5), 1e-5);
    // Set from the <position> that stands directly in <nodes>.
    EXPECT_EQ(attach->getPosition(), Ogre::Vector3(0, 10, 0));
    // trackTarget names root1, which exists, so no track-target error is logged.
    EXPECT_EQ(scene->getSceneNode("looker")->getAutoTrackTarget(), root1);

    // Entities: flags, shadows, user value; names in document order.
    Ogre::Entity* crate = scene->getEntity("crate");
    EXPECT_EQ(crate->getParentSceneNode(), root1);
    // Entities loaded by loadScene get visibility flags and a light mask of 1; actors get flags of
    // 2 (see the last test).
    EXPECT_EQ(crate->getVisibilityFlags(), 1u);
    EXPECT_EQ(crate->getLightMask(), 1u);
    EXPECT_FALSE(crate->getCastShadows());
    // userDataReference's id is kept as a std::string in the entity's user any.
    EXPECT_EQ(Ogre::any_cast<std::string>(crate->getUserObjectBindings().getUserAny()), "u42");
    EXPECT_TRUE(scene->getEntity("barrel")->getCastShadows());
    EXPECT_EQ(scene->getEntity("extra")->getParentSceneNode(), root1);
    EXPECT_FALSE(scene->hasEntity("ghost"));
    EXPECT_EQ(loader.staticEntityNames, std::vector<std::string>({"crate"}));
    // The second root1's barrel is listed again even though it is not attached a second time.
    EXPECT_EQ(loader.movableEntityNames, std::vector<std::string>({"barrel", "extra", "barrel"}));
    // barrel listed twice is attached once: crate, barrel, lamp, nodeCam, extra.
    EXPECT_EQ(root1->numAttachedObjects(), 5u);

    // Lights.
    Ogre::Light* lamp = scene->getLight("lamp");
    EXPECT_EQ(lamp->getType(), Ogre::Light::LT_SPOTLIGHT);
    // lightGroup="6" becomes light mask 6; without it, childLamp gets 2.
    EXPECT_EQ(lamp->getLightMask(), 6u);
    EXPECT_FALSE(lamp->getCastShadows());
    EXPECT_EQ(lamp->getDiffuseColour(), Ogre::ColourValue(1, 0.5f, 0, 1));
    // <lightRange> is read in degrees: outer 60, inner 30.
    EXPECT_NEAR(lamp->getSpotlightOuterAngle().valueDegrees(), 60, 1e-3);
    EXPECT_NEAR(lamp->getSpotlightInnerAngle().valueDegrees(), 30, 1e-3);
    EXPECT_FLOAT_EQ(lamp->getSpotlightFalloff(), 2);
    EXPECT_FLOAT_EQ(lamp->getAttenuationRange(), 100);
    // The quadratic attenuation term 0.25 is read as OGRE's "quadric".
    EXPECT_FLOAT_EQ(lamp->getAttenuationQuadric(), 0.25f);
    EXPECT_EQ(scene->getLight("childLamp")->getLightMask(), 2u);  // "lightGroup" absent
    EXPECT_EQ(scene->getLight("childLamp")->getParentSceneNode(), scene->getSceneNode("child"));
    // Top-level lights hang from the attach node.
    EXPECT_EQ(scene->getLight("sun")->getParentSceneNode(), attach);
    EXPECT_EQ(scene->getLight("sun")->getType(), Ogre::Light::LT_DIRECTIONAL);
    EXPECT_FALSE(scene->hasLight("secondSun"));  // only the first light of <scene>

    // Cameras: degrees in .scene files; the scene's camera is left unattached.
    Ogre::Camera* nodeCam = scene->getCamera("nodeCam");
    EXPECT_EQ(nodeCam->getParentSceneNode(), root1);
    EXPECT_NEAR(nodeCam->getFOVy().valueDegrees(), 60, 1e-3);
    EXPECT_FLOAT_EQ(nodeCam->getAspectRatio(), 2);
    EXPECT_EQ(nodeCam->getProjectionType(), Ogre::PT_ORTHOGRAPHIC);
    EXPECT_FLOAT_EQ(nodeCam->getNearClipDistance(), 0.5f);
    EXPECT_FLOAT_EQ(nodeCam->getFarClipDistance(), 500);
    Ogre::Camera* sceneCam = scene->getCamera("sceneCam");
    EXPECT_FALSE(sceneCam->isAttached());
    // With no fov attribute, the scene camera keeps 45°.
    EXPECT_NEAR(sceneCam->getFOVy().valueDegrees(), 45, 1e-3);
    EXPECT_FLOAT_EQ(sceneCam->getFarClipDistance(), 100);
    EXPECT_GT(sceneCam->getNearClipDistance(), 0);  // a 0 near distance is refused, not applied

    EXPECT_EQ(scene->getAmbientLight(), Ogre::ColourValue(0.2f, 0.3f, 0.4f, 1));

    std::vector<Ogre::Light*> lights;
    // Scene-level lights come first, then node lights depth-first: sun, lamp, childLamp.
    DotSceneLoader::collectLights(scene, attach, lights);
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_EQ(lights[0]->getName(), "sun");
    EXPECT_EQ(lights[1]->getName(), "lamp");
    EXPECT_EQ(lights[2]->getName(), "childLamp");

    // Destroys everything below the attach node, including its children's objects, but keeps the
    // attach node itself.
    DotSceneLoader::destroyNodeContents(scene, attach);
    EXPECT_EQ(attach->numChildren(), 0u);
    EXPECT_EQ(attach->numAttachedObjects(), 0u);
    EXPECT_FALSE(scene->hasEntity("crate"));
    EXPECT_FALSE(scene->hasLight("childLamp"));
    EXPECT_FALSE(scene->hasCamera("nodeCam"));
    EXPECT_FALSE(scene->hasSceneNode("root1"));
    EXPECT_TRUE(scene->hasSceneNode("decorNode"));
}

struct BadFile {
    const char* name;
    const char* text;  // nullptr: the file does not exist
    const char* message;
};

// Each bad file must be refused with its own log line, and nothing may be built under the root
// node.
TEST_F(SceneLoader, UnreadableFilesAreReportedAndBuildNothing) {
    std::string deep = "<scene><nodes>";
    for (int i = 0; i < 50000; ++i) deep += "<node>";
    const BadFile cases[] = {
        {"deep.scene", deep.c_str(), "[DotSceneLoader] Error: deep.scene: XML elements nested deeper than 256 levels"},
        {"absent.scene", nullptr, "[DotSceneLoader] Error creating TiXmlDocument"},
        {"broken.scene", "<scene><nodes><node name='a'></nodes>", "[DotSceneLoader] The TiXmlDocument reported an error"},
        {"empty.scene", "", "[DotSceneLoader] The TiXmlDocument reported an error"},
        {"other.scene", "<world><nodes><node name='a'/></nodes></world>",
         "[DotSceneLoader] Error: Invalid .scene File. Missing <scene>"},
    };
    for (const BadFile& c : cases) {
        if (c.text) writeResource(c.name, c.text);
        DotSceneLoader loader(1);
        EXPECT_TRUE(loader.loadScene(c.name, "General", scene, nullptr, "").empty()) << c.name;
        std::vector<std::string> log = takeLog();
        EXPECT_TRUE(logged(log, c.message)) << c.name;
        EXPECT_EQ(scene->getRootSceneNode()->numChildren(), 0u) << c.name;
    }
}

// OGRE's log is dropped: a scene written wrongly is also said on the error
// stream, naming its file, or the level would only look wrong.
TEST_F(SceneLoader, SceneMistakesAreSaidOnTheErrorStreamNamingTheFile) {
    // Each case's stderr must begin with its report and hold exactly one line.
    struct Case {
        const char* name;
        const char* text;
        const char* report;
    } cases[] = {
        {"broken.scene", "<scene><nodes><node name='a'></nodes>",
         "Data error in broken.scene: line 1, column 36: Error reading end tag; the scene is not loaded\n"},
        {"empty.scene", "", "Data error in empty.scene: Error document empty; the scene is not loaded\n"},
        {"other.scene", "<world/>", "Data error in other.scene: the root element is not <scene>; the scene is not loaded\n"},
        {"ghost.scene", "<scene><nodes><node name='n'><entity name='ghost' meshFile='missing.mesh'/></node></nodes></scene>",
         "Data error in ghost.scene: entity 'ghost': Cannot locate resource missing.mesh"},
        {"paint.scene",
         "<scene><nodes><node name='p'><entity name='painted' meshFile='box.mesh' materialFile='NoSuchMaterial'/>"
         "</node></nodes></scene>",
         "Data error in paint.scene: entity 'painted': material 'NoSuchMaterial' is not in the game's data; the "
         "mesh's own materials are kept\n"},
        {"far.scene", "<scene><nodes><node name='far'><position x='1e39' y='0' z='0'/></node></nodes></scene>",
         "Data error in far.scene: node 'far' position: (inf, 0, 0) is beyond ±1e+15"},
    };
    makeMesh("box.mesh");  // the painted entity's mesh, so only its material is wrong
    for (const Case& c : cases) {
        writeResource(c.name, c.text);
        // The reported-lines record is cleared before and after each case, so each case's line is
        // written regardless of the others.
        qv::core::forgetReportedLines();
        testing::internal::CaptureStderr();
        DotSceneLoader loader(1);
        loader.loadScene(c.name, "General", scene, nullptr, "");
        const std::string written = testing::internal::GetCapturedStderr();
        qv::core::forgetReportedLines();
        // rfind(report, 0) == 0 is a starts-with test, because the mesh and range reports go on
        // past the fixed text.
        EXPECT_EQ(written.rfind(c.report, 0), 0u) << c.name << "\n" << written;
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << c.name << "\n" << written;
        takeLog();
        // Clearing the scene lets later cases reuse names without duplicate reports.
        scene->clearScene();
    }
}

// A scene one byte past a scene's bound is refused from its size, none of
// it read (a scene of 629 MB took 1.75 GB), naming the file, its size and
// the bound.
TEST_F(SceneLoader, AScenePastItsBoundIsRefusedFromItsSize) {
    const std::uint64_t bound = qv::platform::kSceneBytes;
    // bound + 1 bytes, one past kSceneBytes, must be refused from the size alone.
    writeSparseResource("vast.scene", bound + 1);
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    DotSceneLoader loader(1);
    EXPECT_TRUE(loader.loadScene("vast.scene", "General", scene, nullptr, "").empty());
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "Data error in vast.scene: it has " + std::to_string(bound + 1) + " bytes, more than the " +
                           std::to_string(bound) + " a scene may have; the scene is not loaded\n");
    // A refused scene builds no node.
    EXPECT_EQ(scene->getRootSceneNode()->numChildren(), 0u);
    takeLog();
}

// Each case puts one bad element ahead of a valid "fine" node. The bad value must be reported and
// left out while "fine" still loads at (1,2,3).
TEST_F(SceneLoader, ValuesOgreCannotTakeAreReportedAndTheRestLoads) {
    struct Case {
        const char* element;
        const char* message;
    } cases[] = {
        {R"(<node name="far"><position x="1e39" y="0" z="0"/></node>)",
         "node 'far' position: (inf, 0, 0) is beyond ±1e+15"},
        {R"(<node name="huge"><scale x="1" y="-1e39" z="1"/></node>)", "node 'huge' scale: (1, -inf, 1) is beyond"},
        {R"(<node name="spun"><rotation qx="1e39" qy="0" qz="0" qw="1"/></node>)", "node 'spun' rotation: (1, inf, 0, 0)"},
        // OGRE would normalise it into NaN, and a box of the node's entity asserts.
        {R"(<node name="still"><rotation qx="0" qy="0" qz="0" qw="1e-30"/>)"
         R"(<entity name="held" meshFile="box.mesh"/></node>)",
         "node 'still' rotation: (1e-30, 0, 0, 0) has no length"},
        {R"(<node name="anim"><animations><animation name="a" length="2"><keyframe time="1">)"
         R"(<translation x="0" y="1e39" z="0"/></keyframe></animation></animations></node>)",
         "animation 'a' keyframe at 1 translation: (0, inf, 0) is beyond"},
        {R"(<node name="late"><animations><animation name="b" length="2"><keyframe time="1e39"/>)"
         R"(</animation></animations></node>)",
         "animation 'b' keyframe at 1e39: 1e+39 is not within"},
        // Scales within reach one by one overflow together: the box of an
        // entity below them turns into NaN.
        {R"(<node name="big"><scale x="1e15" y="1e15" z="1e15"/><node name="bigger"><scale x="1e15" y="1e15" z="1e15"/>)"
         R"(<node name="biggest"><scale x="1e15" y="1e15" z="1e15"/><position x="0" y="1" z="0"/>)"
         R"(<entity name="held" meshFile="box.mesh"/></node></node></node>)",
         "node 'bigger' scale: (1e+15, 1e+15, 1e+15) with its parents' scales: (1e+30, 1e+30, 1e+30) is beyond ±1e+15"},
        // Two animations of one node multiply their keys' scales as well.
        {R"(<node name="grown"><scale x="1e15" y="1e15" z="1e15"/><node name="grow"><animations>)"
         R"(<animation name="g" length="2"><keyframe time="0"><scale x="1e15" y="1e15" z="1e15"/></keyframe>)"
         R"(</animation><animation name="h" length="2"><keyframe time="0"><scale x="1e15" y="1e15" z="1e15"/>)"
         R"(</keyframe></animation></animations><node name="tip"><position x="0" y="1" z="0"/>)"
         R"(<entity name="held" meshFile="box.mesh"/></node></node></node>)",
         "animation 'g' keyframe at 0 scale: (1e+15, 1e+15, 1e+15) with its parents' scales: (1e+30, 1e+30, 1e+30)"},
        {R"(<node name="n"><light name="dim"><lightAttenuation range="-5" constant="1"/></light></node>)",
         "light 'dim' lightAttenuation range: -5 is not within 0 to 1e+15"},
        {R"(<node name="n"><light name="far"><position x="0" y="0" z="-1e39"/></light></node>)",
         "light 'far' position: (0, 0, -inf) is beyond"},
        {R"(<node name="n"><camera name="wide" fov="-30"/></node>)", "camera 'wide' fov: -30 is not within"},
        {R"(<node name="n"><camera name="flat"><clipping near="10" far="5"/></camera></node>)",
         "camera 'flat' clipping far: 5 is not within 10 to 1e+15"},
    };
    makeMesh("box.mesh");
    for (const Case& c : cases) {
        // "fine" comes after the bad element, so it shows that loading went on past the fault.
        const std::string text = std::string("<scene><nodes>") + c.element +
                                 R"(<node name="fine"><position x="1" y="2" z="3"/></node></nodes></scene>)";
        writeResource("hostile.scene", text);
        DotSceneLoader loader(1);
        loader.loadScene("hostile.scene", "General", scene, nullptr, "");
        std::string log;
        for (const std::string& line : takeLog()) log += line + "\n";
        EXPECT_NE(log.find(std::string("[DotSceneLoader] Error: hostile.scene: ") + c.message), std::string::npos)
            << c.element << "\n" << log;
        ASSERT_TRUE(scene->hasSceneNode("fine")) << c.element;
        EXPECT_EQ(scene->getSceneNode("fine")->getPosition(), Ogre::Vector3(1, 2, 3));
        // What a frame computes does not trip on the value.
        scene->getRootSceneNode()->_update(true, false);
        for (const auto& entry : scene->getCameras()) {
            Ogre::Camera* camera = entry.second;
            camera->getProjectionMatrix();
            camera->getViewMatrix();
            camera->getWorldSpaceCorners();
            camera->isVisible(Ogre::AxisAlignedBox(-1, -1, -1, 1, 1, 1));
        }
        for (const auto& entry : scene->getMovableObjects("Light")) {
            Ogre::Light* light = static_cast<Ogre::Light*>(entry.second);
            light->getBoundingBox();
            light->getDerivedPosition(true);
            light->getBoundingRadius();
        }
        for (const auto& entry : scene->getAnimations()) {
            entry.second->apply(0.5f);
        }
        scene->getRootSceneNode()->_update(true, false);
        for (const auto& entry : scene->getMovableObjects("Entity")) entry.second->getWorldBoundingBox(true);
        // clearScene leaves cameras in place, so they are destroyed separately before the next
        // case.
        scene->clearScene();
        scene->destroyAllCameras();
    }
}

// A look target named by its node takes that node's place: a position
// beside it is not read, so a bad one does not stop the look.
TEST_F(SceneLoader, ALookTargetNamedByItsNodeIgnoresItsPosition) {
    writeResource("look.scene", R"(<scene><nodes><node name="aim"><position x="10" y="0" z="0"/></node>
        <node name="watcher"><lookTarget nodeName="aim"><position x="1e39" y="0" z="0"/></lookTarget></node>
        </nodes></scene>)");
    DotSceneLoader loader(1);
    loader.loadScene("look.scene", "General", scene, nullptr, "");
    takeLog();
    // The watcher's forward direction (−Z) is rotated toward aim at (10,0,0), so it faces +X. The
    // 1e39 position beside nodeName is never read.
    const Ogre::Vector3 facing = scene->getSceneNode("watcher")->getOrientation() * Ogre::Vector3::NEGATIVE_UNIT_Z;
    EXPECT_LT(facing.distance(Ogre::Vector3::UNIT_X), 1e-4f) << facing;
    scene->clearScene();
}

// A scene without <nodes> still gets its environment, its first light and its camera, with the
// root node as parent when the attach node is null.
TEST_F(SceneLoader, SceneWithoutNodesStillAppliesEnvironmentLightAndCamera) {
    writeResource("bare.scene", R"(<scene><environment><colourAmbient r="0.5" g="0.5" b="0.5" a="1"/>
        <skyDome curvature="3"/><skyBox material="BaseWhite" distance="300" drawFirst="false"/></environment><light name="only"/><camera name="cam"/></scene>)");
    DotSceneLoader loader(1);
    EXPECT_TRUE(loader.loadScene("bare.scene", "General", scene, nullptr, "").empty());
    EXPECT_EQ(scene->getAmbientLight(), Ogre::ColourValue(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(scene->getLight("only")->getParentSceneNode(), scene->getRootSceneNode());
    EXPECT_TRUE(scene->hasCamera("cam"));
    std::vector<std::string> log = takeLog();
    // With no formatVersion attribute, the version is logged as "unknown".
    EXPECT_TRUE(logged(log, "[DotSceneLoader] Parsing dotScene file with version unknown"));
    // A sky dome without its required material is skipped with a message.
    EXPECT_TRUE(logged(log, "[DotSceneLoader] Error: <skyDome> without a material, sky dome skipped"));
    EXPECT_FALSE(scene->isSkyDomeEnabled());
    EXPECT_TRUE(scene->isSkyBoxEnabled());
    // The sky box takes its material and its distance of 300.
    EXPECT_FLOAT_EQ(scene->getSkyBoxGenParameters().skyBoxDistance, 300);
}

// A second element naming an existing animation adds a track for its own node to that animation
// instead of making a new one.
TEST_F(SceneLoader, AnAnimationNamedTwiceGainsOneTrackPerNode) {
    writeResource("shared.scene", R"(<scene><nodes>
      <node name="a"><animations><animation name="shared" length="2"><keyframe time="1"/></animation></animations></node>
      <node name="b"><animations><animation name="shared" length="9"/></animations></node>
    </nodes></scene>)");
    DotSceneLoader loader(1);
    std::vector<Ogre::AnimationState*> states = loader.loadScene("shared.scene", "General", scene, nullptr, "");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0], states[1]);
    Ogre::Animation* shared = scene->getAnimation("shared");
    // b's length of 9 is ignored.
    EXPECT_FLOAT_EQ(shared->getLength(), 2);  // the first element made it
    ASSERT_EQ(shared->getNumNodeTracks(), 2u);
    EXPECT_EQ(shared->getNodeTrack(1)->getAssociatedNode(), scene->getSceneNode("a"));
    EXPECT_EQ(shared->getNodeTrack(2)->getAssociatedNode(), scene->getSceneNode("b"));
}

// A second object of a name the scene manager has is said at its line with
// the first's file and line; the first is kept and the rest of the scene
// loads. (Particle systems, which need a frame's controllers, are tested with
// the decors.)
TEST_F(SceneLoader, ASecondObjectOfANameIsSaidAndTheFirstKept) {
    // Repeats across one loader and across two loaders: the hall node, barrel, lamp and eye all
    // reappear, and second.scene repeats lamp as well as sun, which the game made.
    makeMesh("box.mesh");
    writeResource("first.scene", R"(<scene><nodes>
<node name="hall">
<entity name="barrel" meshFile="box.mesh"/>
<light name="lamp" type="spot"/>
<camera name="eye" fov="60"/>
</node>
<node name="hall"><position x="9" y="9" z="9"/><entity name="extra" meshFile="box.mesh"/></node>
<node name="yard">
<entity name="barrel" meshFile="box.mesh" static="true"/>
<light name="lamp" type="directional"/>
<camera name="eye" fov="30"/>
</node>
<node name="after"><light name="afterLamp"/></node>
</nodes></scene>)");
    writeResource("second.scene",
                  R"(<scene><nodes><node name="porch"><light name="lamp"/><light name="sun"/></node></nodes></scene>)");
    scene->createLight("sun");  // made by the game, not by a scene

    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    // The reports name first.scene's lines for second.scene's lamp, so the record of where names
    // were defined is shared across loaders.
    DotSceneLoader first(1), second(1);
    first.loadScene("first.scene", "General", scene, nullptr, "");
    second.loadScene("second.scene", "General", scene, nullptr, "");
    const std::string notMade = "; the first is kept, this one is not made\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in first.scene: line 7: node 'hall' is defined twice, first in first.scene at line 2; the "
              "first is kept, this one's objects join it and the rest of it is left out\n"
              "Data error in first.scene: line 9: entity 'barrel' is defined twice, first in first.scene at line 3" +
              notMade +
              "Data error in first.scene: line 10: light 'lamp' is defined twice, first in first.scene at line 4" +
              notMade +
              "Data error in first.scene: line 11: camera 'eye' is defined twice, first in first.scene at line 5" +
              notMade +
              "Data error in second.scene: line 1: light 'lamp' is defined twice, first in first.scene at line 4" +
              notMade +
              "Data error in second.scene: line 1: light 'sun' is defined twice, first by OGRE or the engine" +
              notMade);
    qv::core::forgetReportedLines();

    Ogre::SceneNode* hall = scene->getSceneNode("hall");
    // The second hall's (9,9,9) is left out, while its entity "extra" joins the first hall.
    EXPECT_EQ(hall->getPosition(), Ogre::Vector3::ZERO);
    EXPECT_EQ(scene->getEntity("extra")->getParentSceneNode(), hall);
    EXPECT_EQ(scene->getEntity("barrel")->getParentSceneNode(), hall);
    // The first lamp, a spotlight under hall, is kept; yard's directional one is not made.
    EXPECT_EQ(scene->getLight("lamp")->getType(), Ogre::Light::LT_SPOTLIGHT);
    EXPECT_EQ(scene->getLight("lamp")->getParentSceneNode(), hall);
    EXPECT_NEAR(scene->getCamera("eye")->getFOVy().valueDegrees(), 60, 1e-3);
    // The game's sun is not attached to porch, because the scene's sun is not made.
    EXPECT_FALSE(scene->getLight("sun")->isAttached());
    // Loading goes on past the duplicates.
    EXPECT_TRUE(scene->hasLight("afterLamp"));
    EXPECT_TRUE(scene->hasSceneNode("porch"));
}

// A cut-scene loads its scene again each time it plays, emptying its node
// in between; the scene's own camera is attached to no node and outlives
// that. Its second load says nothing of it; another file's camera of that
// name is still said.
TEST_F(SceneLoader, ACutSceneLoadedAgainSaysNothingOfItsOwnCamera) {
    writeResource("cut.scene", R"(<scene><nodes><node name="set"><light name="cutLamp"/></node></nodes>
<light name="cutSun"/>
<camera name="cutCam" fov="50"/>
</scene>)");
    writeResource("otherCut.scene", R"(<scene><camera name="cutCam"/></scene>)");
    Ogre::SceneNode* holder = scene->getRootSceneNode()->createChildSceneNode();
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    for (int play = 0; play < 2; ++play) {
        // The cut-scene is loaded with an empty actor list, then its holder is emptied, twice
        // over. cutCam is attached to no node, so it outlives destroyNodeContents and is found
        // again on the second load without a report.
        DotSceneLoader::loadSceneActors({}, "General", "cut.scene", scene, holder);
        DotSceneLoader::destroyNodeContents(scene, holder);
    }
    DotSceneLoader::loadSceneActors({}, "General", "otherCut.scene", scene, holder);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Data error in otherCut.scene: line 1: camera 'cutCam' is defined twice, first in cut.scene at line 3; "
              "the first is kept, this one is not made\n");
    qv::core::forgetReportedLines();
    // The first cutCam, at 50°, is kept.
    EXPECT_NEAR(scene->getCamera("cutCam")->getFOVy().valueDegrees(), 50, 1e-3);
}

// Only the listed entities are made, named with the scene name as a prefix and with visibility
// flags of 2. The static prop and the animations are not made, and the names actually made are
// returned.
TEST_F(SceneLoader, ActorModeCreatesOnlyListedEntitiesUnderPrefixedNames) {
    makeMesh("box.mesh");
    writeResource("intro.scene", R"(<scene><nodes>
      <node><entity name="hero" meshFile="box.mesh"/><entity name="prop" meshFile="box.mesh" static="true"/></node>
      <node><entity name="villain" meshFile="box.mesh"/></node>
      <node name="n"><animations><animation name="ignoredInActorMode"/></animations></node>
    </nodes></scene>)");
    const std::string sceneName = "cuts\\sub/intro.scene";  // opened by its base name
    std::vector<std::string> created =
        DotSceneLoader::loadSceneActors({"hero", "villain"}, "General", sceneName, scene, nullptr);
    EXPECT_EQ(created, std::vector<std::string>({"hero", "villain"}));
    Ogre::Entity* hero = scene->getEntity(sceneName + "hero");
    EXPECT_EQ(hero->getVisibilityFlags(), 2u);
    // Unnamed nodes take the scene name alone; the second reuses the first.
    Ogre::SceneNode* unnamed = scene->getSceneNode(sceneName);
    EXPECT_EQ(hero->getParentSceneNode(), unnamed);
    EXPECT_EQ(scene->getEntity(sceneName + "villain")->getParentSceneNode(), unnamed);
    EXPECT_FALSE(scene->hasEntity(sceneName + "prop"));
    EXPECT_FALSE(scene->hasEntity("prop"));
    EXPECT_FALSE(scene->hasAnimation("ignoredInActorMode"));
    // The skipped prop is not reported as a failed entity.
    EXPECT_FALSE(logged(takeLog(), "[DotSceneLoader] Error loading an entity!"));

    // Loading the same actors again creates nothing new.
    EXPECT_TRUE(DotSceneLoader::loadSceneActors({"hero"}, "General", sceneName, scene, nullptr).empty());
}

}  // namespace
