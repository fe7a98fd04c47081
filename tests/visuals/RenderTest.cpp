// The character is drawn: a frame seen by the default camera differs from the
// bare background, and differs again once the walk animation has advanced.
// The scene is shared by every test of the program: a character another test
// left at the origin would hide most of this one, so the scene must hold no
// entity when the test starts.

#include "VisualsTestEnvironment.h"

#include "Quivrance/Resource/Camera/CameraManager.h"
#include "Quivrance/Resource/Visual/Animator.h"
#include "Quivrance/Resource/Visual/VisualManager.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::core::Handle;

std::vector<Ogre::uint8> grab() {
    qvtest::renderFrame();
    Ogre::RenderWindow* window = qvtest::window();
    std::vector<Ogre::uint8> pixels(window->getWidth() * window->getHeight() * 4);
    Ogre::PixelBox box(window->getWidth(), window->getHeight(), 1, Ogre::PF_BYTE_RGBA, pixels.data());
    window->copyContentsToMemory(box, box);
    return pixels;
}

std::vector<std::string> entitiesInScene() {
    std::vector<std::string> names;
    for (const auto& entry : qvtest::scene()->getMovableObjects("Entity")) names.push_back(entry.first);
    return names;
}

size_t differing(const std::vector<Ogre::uint8>& a, const std::vector<Ogre::uint8>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i += 4) n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return n;
}

TEST(Render, WalkingCharacterIsDrawnAndMoves) {
    ASSERT_EQ(entitiesInScene(), std::vector<std::string>()) << "entities left by earlier tests";
    qvtest::resetDefaultCamera();
    auto* cameras = qv::resource::CameraManager::getInstance();
    Handle<qv::resource::Camera> camera = cameras->getDefaultCamera();
    camera->ogreCamera()->setNearClipDistance(0.1f);
    camera->cameraNode()->setPosition(0, 1, 5);
    camera->cameraNode()->lookAt(Ogre::Vector3(0, 1, 0), Ogre::Node::TS_WORLD, Ogre::Vector3::NEGATIVE_UNIT_Z);
    qvtest::scene()->setAmbientLight(Ogre::ColourValue(0.7f, 0.7f, 0.7f));
    std::vector<Ogre::uint8> background = grab();

    Handle<qv::resource::Visual> visual = qv::resource::VisualManager::getInstance()->instantiate(
        qvtest::kCharacter, "renderedCharacter", Ogre::Vector3::ZERO, Ogre::Vector3::UNIT_Y, 0);
    qv::resource::Animator* animator = visual->animator();
    animator->beginSequence();
    animator->enable("Walk", qv::resource::Animator::LOOP_MODE);
    animator->endBlock();
    animator->update(0.01);
    std::vector<Ogre::uint8> first = grab();
    EXPECT_GT(differing(background, first), 100u) << "the character shows against the background";

    animator->update(0.25);
    std::vector<Ogre::uint8> second = grab();
    EXPECT_GT(differing(first, second), 20u) << "the walk moves the upper body";

    camera->cameraNode()->setPosition(0, 0, 0);
    camera->cameraNode()->resetOrientation();
}

}  // namespace
