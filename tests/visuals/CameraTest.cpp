// Cameras: the field-of-view rule, the default and current cameras, unlink
// rules, world/screen conversions, animated-camera failures that leave
// nothing behind, and post-processing effects following the current camera.

#include "VisualsTestEnvironment.h"
#include "tests/support/OgreTestRoot.h"
#include "tests/support/ScratchDirectory.h"

#include "Quivrance/Resource/Camera/CameraManager.h"
#include "Quivrance/Resource/Effects/PostFXManager.h"

#include <Ogre.h>
#include <OgreCompositorChain.h>
#include <OgreCompositorInstance.h>
#include <OgreCompositorManager.h>
#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
