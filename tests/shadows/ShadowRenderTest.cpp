// The core start-up's shadows draw on the GL render system: a cube lit from
// the side darkens the floor where its shadow falls, by the configured
// intensity, and nothing on the floor darkens once shadows are off. The core
// starts once per process: this program holds one test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <Ogre.h>

#include "Quivrance/Core/Core.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kSize = 256;

struct Frame {
    std::vector<Ogre::uint8> pixels = std::vector<Ogre::uint8>(kSize * kSize * 4);

    // Mean of red, green and blue of the pixel where a world point shows.
    float brightnessAt(Ogre::Camera* camera, const Ogre::Vector3& world) const {
        const Ogre::Vector3 ndc = camera->getProjectionMatrix() * (camera->getViewMatrix() * world);
        const int x = int((ndc.x * 0.5f + 0.5f) * kSize), y = int((0.5f - ndc.y * 0.5f) * kSize);
        const Ogre::uint8* p = &pixels[(size_t(y) * kSize + size_t(x)) * 4];
        return (p[0] + p[1] + p[2]) / 3.0f;
    }
};

Frame render(Ogre::RenderWindow* window) {
    Ogre::Root::getSingleton().renderOneFrame();
    Frame frame;
    Ogre::PixelBox box(kSize, kSize, 1, Ogre::PF_BYTE_RGBA, frame.pixels.data());
    window->copyContentsToMemory(box, box);
    return frame;
}

TEST(ShadowRender, TextureShadowsDarkenTheReceiverByTheConfiguredIntensity) {
    char pattern[] = "/tmp/qv_shadowsXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::current_path(pattern);
    std::ofstream("start.lua") << "config.shadows = true\n"
                                  "config.shadowSize = 512\n"
                                  "config.shadowFarDistance = 1000\n"
                                  "config.shadowIntensisty = 0.25\n";
    qv::core::initialize();
    qv::core::configure("", "start.lua");
    Ogre::Root& root = Ogre::Root::getSingleton();
    Ogre::SceneManager* scene = root.getSceneManager("default");
    ASSERT_EQ(scene->getShadowTechnique(), Ogre::SHADOWTYPE_TEXTURE_MODULATIVE);

    Ogre::RenderWindow* window = root.createRenderWindow("shadows", kSize, kSize, false);
    window->setAutoUpdated(true);

    // A floor facing up, a cube floating above it, a light from the upper
    // left, and a camera looking straight down.
    scene->setAmbientLight(Ogre::ColourValue(0.6f, 0.6f, 0.6f));
    Ogre::Entity* floor = scene->createEntity("floor", Ogre::SceneManager::PT_PLANE);
    floor->setCastShadows(false);
    Ogre::SceneNode* floorNode = scene->getRootSceneNode()->createChildSceneNode();
    floorNode->attachObject(floor);
    floorNode->pitch(Ogre::Degree(-90));
    floorNode->setScale(10, 10, 1);
    Ogre::Entity* cube = scene->createEntity("cube", Ogre::SceneManager::PT_CUBE);
    cube->setCastShadows(true);
    scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 150, 0))->attachObject(cube);
    Ogre::Light* light = scene->createLight("sun");
    light->setType(Ogre::Light::LT_DIRECTIONAL);
    light->setCastShadows(true);
    light->setDiffuseColour(Ogre::ColourValue(0.4f, 0.4f, 0.4f));
    Ogre::SceneNode* lightNode = scene->getRootSceneNode()->createChildSceneNode();
    lightNode->attachObject(light);
    lightNode->setDirection(Ogre::Vector3(1, -1, 0).normalisedCopy(), Ogre::Node::TS_WORLD);

    Ogre::Camera* camera = scene->createCamera("top");
    camera->setNearClipDistance(10);
    camera->setFarClipDistance(5000);
    Ogre::SceneNode* cameraNode = scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 1000, 0));
    cameraNode->attachObject(camera);
    cameraNode->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD, Ogre::Vector3::NEGATIVE_UNIT_Z);
    window->addViewport(camera)->setBackgroundColour(Ogre::ColourValue(0, 0, 1));
    camera->setAspectRatio(1);

    // The light falls along +x at 45 degrees: the cube (y 100 to 200) throws
    // its shadow on the floor around x = +150; x = -250 stays lit.
    const Ogre::Vector3 inShadow(150, 0, 0), lit(-250, 0, 0);
    // The first frame also loads OGRE's shadow programs (start-up defers
    // them to the first frame, once the GL context exists).
    render(window);
    const Frame withShadows = render(window);
    const float litLevel = withShadows.brightnessAt(camera, lit);
    const float shadowLevel = withShadows.brightnessAt(camera, inShadow);
    EXPECT_GT(litLevel, 60.0f) << "the floor is drawn and lit";
    EXPECT_LT(shadowLevel, litLevel * 0.5f) << "the cube's shadow darkens the floor";
    EXPECT_GT(shadowLevel, litLevel * 0.1f) << "modulated by 0.25, not blacked out";

    scene->setShadowTechnique(Ogre::SHADOWTYPE_NONE);
    const Frame without = render(window);
    EXPECT_NEAR(without.brightnessAt(camera, inShadow), without.brightnessAt(camera, lit), 3.0f)
        << "without shadows the floor is even";
}

}  // namespace
