// Cameras: the field-of-view rule, the default and current cameras, unlink
// rules, world/screen conversions, animated-camera failures that leave
// nothing behind, and post-processing effects following the current camera.

#include "VisualsTestEnvironment.h"
#include "tests/support/OgreTestRoot.h"
#include "tests/support/ScratchDirectory.h"

#include "Quivrance/Resource/Camera/CameraManager.h"
#include "OgreChanges/SearchOrderListener.h"
#include "Quivrance/Loader/Checks/ScriptCompilerReport.h"
#include "Quivrance/Resource/Effects/PostFXManager.h"

#include <Ogre.h>
#include <OgreCompositorChain.h>
#include <OgreCompositorInstance.h>
#include <OgreCompositorManager.h>
#include <OgreScriptCompiler.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

using qv::core::Handle;
using qv::resource::Camera;
using qv::resource::CameraManager;
using qv::resource::PostFXManager;

// Writes an animated-camera file where OGRE's "General" group finds it.
void writeCameraFile(const std::string& name, const std::string& text) {
    static const qvtest::ScratchDirectory folder("qv-camera-files-");
    qvtest::writeIndexedAsset(folder.path(), name, text);
}

// A camera file with a field of view of 0.5 radian and one take (2 s to 5 s).
const char* const kOneTakeCamera = R"(<cameraFile><camera fov="0.5"/>
  <qvxRTCTakes><animations><animation name="takes">
    <keyframe time="2"><qvxRTCTakeMarker take="1"/></keyframe>
    <keyframe time="5"><qvxRTCTakeMarker take="0"/></keyframe>
  </animation></animations></qvxRTCTakes>
</cameraFile>)";

class Cameras : public ::testing::Test {
protected:
    void SetUp() override {
        manager = CameraManager::getInstance();
        manager->setAnamorphoseMode(CameraManager::MODE_LRE);
        manager->setAspectRatio(CameraManager::kReferenceAspect);
        qvtest::resetDefaultCamera();
        defaultCamera = manager->getDefaultCamera();
    }
    void TearDown() override {
        manager->setAnamorphoseMode(CameraManager::MODE_LRE);
        manager->setAspectRatio(CameraManager::kReferenceAspect);
        manager->setCurrentCamera(defaultCamera);
    }
    CameraManager* manager = nullptr;
    Handle<Camera> defaultCamera;
};

TEST_F(Cameras, FieldOfViewRuleForWideScreens) {
    Ogre::Camera* camera = defaultCamera->ogreCamera();
    manager->setAnamorphoseMode(CameraManager::MODE_TBC);
    manager->setAspectRatio(16.0 / 9.0);
    manager->setCameraFOVy(camera, 1.0);
    EXPECT_NEAR(camera->getFOVy().valueRadians(), 0.7777, 1e-3);
    EXPECT_NEAR(manager->getCameraFOVy(camera), 1.0, 1e-6);
    manager->setAnamorphoseMode(CameraManager::MODE_LRE);
    manager->setCameraFOVy(camera, 1.0);
    EXPECT_NEAR(camera->getFOVy().valueRadians(), 1.0, 1e-6);
    EXPECT_NEAR(camera->getAspectRatio(), 16.0 / 9.0, 1e-6);
}

TEST_F(Cameras, ModeRoundTripAndUnchangedRatioKeepTheFieldOfView) {
    Ogre::Camera* camera = defaultCamera->ogreCamera();
    manager->setCameraFOVy(camera, 0.9);
    manager->setAspectRatio(16.0 / 10.0);
    double before = camera->getFOVy().valueRadians();
    manager->setAnamorphoseMode(CameraManager::MODE_TBC);
    EXPECT_NE(camera->getFOVy().valueRadians(), Ogre::Real(before));
    manager->setAnamorphoseMode(CameraManager::MODE_LRE);
    EXPECT_NEAR(camera->getFOVy().valueRadians(), before, 1e-5);
    manager->setAnamorphoseMode(CameraManager::MODE_TBC);
    double tbc = camera->getFOVy().valueRadians();
    manager->setAspectRatio(16.0 / 10.0);
    EXPECT_EQ(camera->getFOVy().valueRadians(), Ogre::Real(tbc));
}

TEST_F(Cameras, DefaultCameraIsMadeOnceWithOneViewport) {
    Handle<Camera> again = manager->getDefaultCamera();
    EXPECT_EQ(again.get(), defaultCamera.get());
    EXPECT_EQ(qvtest::window()->getNumViewports(), 1u);
    EXPECT_EQ(qvtest::window()->getViewport(0)->getCamera(), defaultCamera->ogreCamera());
    manager->unlink(CameraManager::kDefaultKey);
    manager->unlinkAll();
    EXPECT_TRUE(manager->isLinked(CameraManager::kDefaultKey));
}

TEST_F(Cameras, CurrentCameraFollowsTheLastChoice) {
    writeCameraFile("follow.camera", "<cameraFile/>");
    Handle<Camera> other = manager->loadAnimatedCamera("follow.camera");
    manager->setCurrentCamera(other);
    manager->setCurrentCamera(defaultCamera);
    manager->setCurrentCamera(other);
    EXPECT_EQ(manager->getCurrentCamera().get(), other.get());
    EXPECT_EQ(qvtest::window()->getViewport(0)->getCamera(), other->ogreCamera());
    manager->setCurrentCamera(defaultCamera);
    other.release();
    manager->unlinkAllCameras();
    EXPECT_FALSE(manager->isLinked("follow.camera"));
    EXPECT_FALSE(qvtest::scene()->hasCamera("follow.camera"));
}

TEST_F(Cameras, FailedAnimatedCameraLeavesNothingAndCanBeRetried) {
    EXPECT_THROW(manager->loadAnimatedCamera("missing.camera"), Ogre::Exception);
    EXPECT_FALSE(qvtest::scene()->hasCamera("missing.camera"));
    EXPECT_FALSE(qvtest::scene()->hasSceneNode("missing.camera"));
    EXPECT_FALSE(manager->isLinked("missing.camera"));

    // A malformed file links nothing (not a camera half read from what the
    // parser built), with an error naming the file.
    writeCameraFile("retry.camera", "<cameraFile><camera fov=");
    try {
        manager->loadAnimatedCamera("retry.camera");
        ADD_FAILURE() << "a malformed camera file was linked";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Animated camera file 'retry.camera' cannot be read as XML");
    }
    EXPECT_FALSE(qvtest::scene()->hasCamera("retry.camera"));
    EXPECT_FALSE(manager->isLinked("retry.camera"));
    writeCameraFile("retry.camera", kOneTakeCamera);
    Handle<Camera> camera = manager->loadAnimatedCamera("retry.camera");
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->takes().size(), 1u);
    EXPECT_NEAR(camera->ogreCamera()->getFOVy().valueRadians(), 0.5, 1e-6);
    camera.release();
    manager->unlink("retry.camera");
}

TEST_F(Cameras, WorldAndScreenRoundTrip) {
    Ogre::SceneNode* node = defaultCamera->cameraNode();
    node->setPosition(1, 2, 3);
    node->setOrientation(Ogre::Quaternion(Ogre::Degree(30), Ogre::Vector3::UNIT_Y));
    Ogre::Camera* camera = defaultCamera->ogreCamera();
    Ogre::Vector3 onAxis = node->_getDerivedPosition() + node->_getDerivedOrientation() * Ogre::Vector3(0, 0, -10);
    Ogre::Vector3 centre = defaultCamera->worldToScreen(onAxis);
    EXPECT_NEAR(centre.x, 0.5, 1e-4);
    EXPECT_NEAR(centre.y, 0.5, 1e-4);

    for (auto point : {Ogre::Vector2(0.25f, 0.75f), Ogre::Vector2(0.9f, 0.1f)}) {
        Ogre::Ray ray = camera->getCameraToViewportRay(point.x, point.y);
        Ogre::Vector3 screen = defaultCamera->worldToScreen(ray.getPoint(20));
        EXPECT_NEAR(screen.x, point.x, 1e-4);
        EXPECT_NEAR(screen.y, 1 - point.y, 1e-4) << "worldToScreen grows upwards, the ray's y downwards";
    }
    node->setPosition(0, 0, 0);
    node->resetOrientation();
}

TEST_F(Cameras, TranslationsInNodeAndWorldSpace) {
    defaultCamera->cameraNode()->setOrientation(Ogre::Quaternion(Ogre::Degree(90), Ogre::Vector3::UNIT_Y));
    defaultCamera->setTranslation({0, 0, -10});
    EXPECT_TRUE(defaultCamera->cameraNode()->getPosition().positionEquals({-10, 0, 0}, 1e-4f));
    EXPECT_TRUE(defaultCamera->getTranslation().positionEquals({0, 0, -10}, 1e-4f));
    defaultCamera->setTranslationInWorld({0, 0, -10});
    EXPECT_TRUE(defaultCamera->cameraNode()->getPosition().positionEquals({0, 0, -10}, 1e-4f));
    defaultCamera->cameraNode()->setPosition(0, 0, 0);
    defaultCamera->cameraNode()->resetOrientation();
}

class Effects : public Cameras {
protected:
    Ogre::CompositorChain* chain() {
        return Ogre::CompositorManager::getSingleton().getCompositorChain(qvtest::window()->getViewport(0));
    }
    size_t countOf(const std::string& name) {
        size_t n = 0;
        for (auto* instance : chain()->getCompositorInstances()) n += instance->getCompositor()->getName() == name;
        return n;
    }
};

TEST_F(Effects, EnableTwiceAddsOnceAndDisableRemoves) {
    PostFXManager::enable("Demo/Tint");
    PostFXManager::enable("Demo/Tint");
    EXPECT_EQ(countOf("Demo/Tint"), 1u);
    EXPECT_TRUE(chain()->getCompositorInstances().front()->getEnabled());
    PostFXManager::disable("Demo/Tint");
    EXPECT_EQ(countOf("Demo/Tint"), 0u);
    PostFXManager::enable("Demo/Tint");
    EXPECT_EQ(countOf("Demo/Tint"), 1u);
    EXPECT_THROW(PostFXManager::enable("No/Such/Compositor"), std::exception);
    manager->unlinkAll();
    EXPECT_EQ(chain()->getNumCompositors(), 0u) << "a reset empties the chain";
}

// Compositor scripts of the tests, parsed as the resource groups parse a
// game's scripts (the stream's name is the file the errors name).
void parseCompositors(const std::string& fileName, const std::string& text) {
    static std::set<std::string> parsed;
    if (!parsed.insert(fileName).second) return;
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(fileName, const_cast<char*>(text.data()), text.size()));
    Ogre::CompositorManager::getSingleton().parseScript(stream, "General");
}

// The texture's render target feeds a quad drawn with the demo's copy
// material: the frame reads both.
std::string compositorWithTexture(const std::string& name, const std::string& texture, const std::string& input) {
    return "compositor " + name + "\n{\ntechnique\n{\ntexture " + texture + "\ntarget " +
           texture.substr(0, texture.find(' ')) + "\n{\ninput previous\n}\ntarget_output\n{\ninput none\n"
           "pass render_quad\n{\nmaterial Demo/CopyQuad\ninput 0 " + input + "\n}\n}\n}\n}\n";
}

// A compositor whose texture OGRE cannot make, or whose pass reads a texture
// it does not define, is refused by enable naming it and its file, and
// leaves nothing in the chain: the next frames render, and another effect
// can still be enabled.
TEST_F(Effects, CompositorsThatCannotBeMadeAreRefusedAndLeaveNothingBehind) {
    // OGRE itself says nothing of an undefined texture that a pass reads
    // through a material without texture units.
    parseCompositors("refused.compositor",
                     compositorWithTexture("Test/Big", "big 65536 65536 PF_FLOAT32_RGBA", "big") +
                         compositorWithTexture("Test/Undefined", "rt0 target_width target_height PF_R8G8B8",
                                               "nothere") +
                         "compositor Test/OutputOnly\n{\ntechnique\n{\ntarget_output\n{\ninput none\n"
                         "pass render_quad\n{\nmaterial BaseWhiteNoLighting\ninput 0 nothere\n}\n}\n}\n}\n");
    // OGRE's text for the texture depends on the driver.
    const std::pair<const char*, const char*> cases[] = {
        {"Test/Big", ""},
        {"Test/Undefined", "Referencing non-existent TextureDefinition"},
        {"Test/OutputOnly", "a pass reads the texture 'nothere', which the compositor does not define"}};
    for (const auto& [name, ogreText] : cases) {
        try {
            PostFXManager::enable(name);
            ADD_FAILURE() << name << " enabled";
        } catch (const std::exception& e) {
            const std::string expected =
                "PostFXManager: compositor '" + std::string(name) + "' (refused.compositor) cannot be enabled: ";
            EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(ogreText, expected.size()), std::string::npos) << e.what();
        }
        EXPECT_EQ(chain()->getNumCompositors(), 0u) << name;
        EXPECT_NO_THROW(qvtest::renderFrame()) << name;
        EXPECT_NO_THROW(qvtest::renderFrame()) << name;
    }
    PostFXManager::enable("Demo/Tint");
    EXPECT_NO_THROW(qvtest::renderFrame());
    EXPECT_TRUE(chain()->getCompositorInstances().front()->getEnabled());
    PostFXManager::removeAll();
    EXPECT_NO_THROW(qvtest::renderFrame());
}

// Switching the camera points the three targets of every effect at it; an
// effect without one of them makes the switch fail with OGRE's error,
// naming the effect and the target, after the targets before it moved.
TEST_F(Effects, ACameraSwitchFailsOnAnEffectWithoutTheThreeTargets) {
    parseCompositors("partial.compositor",
                     compositorWithTexture("Test/SceneOnly", "Scene target_width target_height PF_R8G8B8", "Scene"));
    PostFXManager::enable("Demo/Tint");
    PostFXManager::enable("Test/SceneOnly");
    qvtest::renderFrame();
    writeCameraFile("partial.camera", "<cameraFile/>");
    Handle<Camera> other = manager->loadAnimatedCamera("partial.camera");
    try {
        manager->setCurrentCamera(other);
        ADD_FAILURE() << "the camera switched";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("compositor 'Test/SceneOnly' (partial.compositor), render target 'rt0': "
                                             "Non-existent local texture name"),
                  std::string::npos)
            << e.what();
    }
    Ogre::CompositorInstance* tint = chain()->getCompositorInstances().front();
    Ogre::CompositorInstance* sceneOnly = chain()->getCompositorInstances().back();
    EXPECT_EQ(tint->getRenderTarget("hblur")->getViewport(0)->getCamera(), other->ogreCamera());
    EXPECT_EQ(sceneOnly->getRenderTarget("Scene")->getViewport(0)->getCamera(), other->ogreCamera());
    PostFXManager::removeAll();
    manager->setCurrentCamera(defaultCamera);
    other.release();
    manager->unlink("partial.camera");
}

TEST_F(Effects, EffectTargetsFollowTheCurrentCamera) {
    PostFXManager::enable("Demo/Tint");
    qvtest::renderFrame();
    writeCameraFile("effects.camera", "<cameraFile/>");
    Handle<Camera> other = manager->loadAnimatedCamera("effects.camera");
    manager->setCurrentCamera(other);
    Ogre::CompositorInstance* instance = chain()->getCompositorInstances().front();
    for (const char* target : {"Scene", "rt0", "hblur"})
        EXPECT_EQ(instance->getRenderTarget(target)->getViewport(0)->getCamera(), other->ogreCamera()) << target;
    manager->setCurrentCamera(defaultCamera);
    EXPECT_EQ(instance->getRenderTarget("Scene")->getViewport(0)->getCamera(), defaultCamera->ogreCamera());
    PostFXManager::removeAll();
    other.release();
    manager->unlink("effects.camera");
}

// A layer whose quad material has no technique left is drawn without the
// layer, said, and the game goes on, whatever the program that left it so:
// a glsl program whose source no location holds is known unusable as its
// script is parsed (OGRE reads the source where the pass refers to it), an
// assembler one only as the material loads, after OGRE chose the
// compositor's technique; that layer drew nothing at all, every frame black.
TEST_F(Effects, ALayerWhoseQuadMaterialHasNoTechniqueLeftIsRefused) {
    qv::ogre::installSearchOrder();  // the game's loading listener
    qv::loader::installScriptCompilerReport();
    struct Row {
        const char* layer;
        const char* program;
        const char* definition;  // the program's language and body
    };
    const Row rows[] = {
        {"Test/GlslLayer", "GoneGlsl", " glsl\n{\n source gonelayer.frag\n}\n"},
        {"Test/AsmLayer", "GoneAsm", " asm\n{\n source gonelayer.fp\n syntax arbfp1\n}\n"},
    };
    for (const Row& row : rows) {
        const std::string layer = row.layer;
        const std::string program = row.program;
        const std::string material = layer + "Quad";
        const std::string script =
            "fragment_program " + program + row.definition + "material " + material + "\n{\n technique\n {\n" +
            "  pass\n  {\n   fragment_program_ref " + program + "\n   {\n   }\n   texture_unit\n   {\n   }\n  }\n" +
            " }\n}\ncompositor " + layer + "\n{\ntechnique\n{\ntexture rt0 target_width target_height PF_R8G8B8\n" +
            "target rt0\n{\ninput previous\n}\ntarget_output\n{\ninput none\npass render_quad\n{\nmaterial " +
            material + "\ninput 0 rt0\n}\n}\n}\n}\n";
        testing::internal::CaptureStderr();
        Ogre::DataStreamPtr stream(
            new Ogre::MemoryDataStream(program + ".material", const_cast<char*>(script.data()), script.size()));
        Ogre::ScriptCompilerManager::getSingleton().parseScript(stream, "General");
        EXPECT_THROW(PostFXManager::enable(layer), std::runtime_error) << layer;
        EXPECT_EQ(chain()->getNumCompositors(), 0u) << layer;
        EXPECT_NO_THROW(qvtest::renderFrame()) << layer;
        EXPECT_NO_THROW(qvtest::renderFrame()) << layer;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("is not in the game's data"), said.rfind("is not in the game's data")) << said;
        EXPECT_NE(said.find("is not in the game's data"), std::string::npos) << said;
    }
    PostFXManager::enable("Demo/Tint");
    EXPECT_NO_THROW(qvtest::renderFrame());
    PostFXManager::removeAll();
}

}  // namespace
