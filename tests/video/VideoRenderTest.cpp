// Video frames drawn through OGRE's GL render system: needs a display
// (Xvfb in CI); skipped without one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <OGRE/OgreAutoParamDataSource.h>
#include <OGRE/OgreHardwareBufferManager.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreLogManager.h>
#include <OGRE/OgreManualObject.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/Overlay/OgreOverlay.h>
#include <OGRE/Overlay/OgreOverlayContainer.h>
#include <OGRE/Overlay/OgreOverlaySystem.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <thread>

#include <tinyxml.h>

#include "IntroPlayer.h"
#include "LoadingScreen.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Game/GameManager.h"
#include "Quivrance/Game/GameServices.h"
#include "Quivrance/Game/LoadingManager.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/PackageManager.h"
#include "Quivrance/Resource/Resource.h"
#include "tools/TextureWriters/PictureWriters.h"
#include "resource/MemoryArchive.h"
#include "tests/support/NullSoundOutput.h"
#include "tests/support/OgreTestLog.h"
#include "video/VideoRenderWindow.h"
#include "Platform/Video/VideoDecoder.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/FMovies/SubtitlesManager.h"
#include "Quivrance/Resource/Sound/TimeStampTriggerer.h"
#include "Quivrance/Resource/Video/BinkTextures.h"
#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "OgreChanges/OutsideSceneRender.h"
#include "Quivrance/Resource/Video/PlayerManager.h"
#include "Quivrance/Resource/Video/Video.h"
#include "video/VideoFixture.h"

namespace {

using qv::test::FlatColour;

const std::vector<FlatColour> kFrames = {{126, 128, 128}, {82, 90, 240}, {145, 54, 34}};

// The studio-range conversion the fragment shader applies.
Ogre::ColourValue expectedColour(const FlatColour& c) {
    const float y = c.y / 255.0f, cr = c.cr / 255.0f, cb = c.cb / 255.0f;
    auto clamp = [](float v) { return std::min(1.0f, std::max(0.0f, v)); };
    return Ogre::ColourValue(clamp(1.16412353515625f * y + 1.595794677734375f * cr - 0.8706550598144531f),
                             clamp(1.16412353515625f * y - 0.8134765625f * cr - 0.391448974609375f * cb +
                                   0.5297050476074219f),
                             clamp(1.16412353515625f * y + 2.017822265625f * cb - 1.0816688537597656f));
}

class VideoRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qvtest::useNullSoundOutput();
        if (!std::getenv("DISPLAY")) return;
        folder = new std::string(qv::test::makeScratchFolder("render"));
        qv::test::VideoSpec spec;
        spec.codec = "mjpeg";
        spec.framesPerSecond = 50;
        spec.frames = kFrames;
        qv::test::writeTestVideo(*folder + "/clip.bik", spec);
        qv::test::writeTestVideo(*folder + "/other.bik", spec);

        // The game's folder locations, which open the files videos read.
        window = qvtest::startVideoRenderWindow("videoRenderTests", *folder);
        qv::core::LuaManager::getInstance();
        qv::core::LocalizationManager::getInstance();
    }
    static void TearDownTestSuite() {
        if (folder) std::filesystem::remove_all(*folder);
    }
    void SetUp() override {
        if (!window) GTEST_SKIP() << "no display";
    }

    static inline Ogre::RenderWindow* window = nullptr;
    static inline std::string* folder = nullptr;
};

TEST_F(VideoRenderTest, ShadersAreMadeOnce) {
    ASSERT_TRUE(qv::BinkTextures::createShaders());
    const auto count = [] {
        size_t n = 0;
        for (auto it = Ogre::MaterialManager::getSingleton().getResourceIterator(); it.hasMoreElements(); it.moveNext())
            ++n;
        return n;
    };
    const size_t before = count();
    EXPECT_TRUE(qv::BinkTextures::createShaders());
    EXPECT_EQ(count(), before);
}

// A playing video's texture shows the frame just decoded, converted from
// studio-range YCrCb to RGB by the shader.
TEST_F(VideoRenderTest, VideoTextureShowsTheDecodedFrameInRGB) {
    qv::core::Handle<qv::resource::Video> video(new qv::resource::Video("clip.bik"));
    Ogre::TexturePtr texture = video->getTexture();
    EXPECT_EQ(texture->getName(), "Rttex_clip.bik");
    EXPECT_EQ(texture->getWidth(), 64u);
    EXPECT_EQ(texture->getHeight(), 48u);
    video->play();
    for (int i = 0; i < 200 && video->decoder().frameNumber() < 2; ++i) {
        video->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::uint32_t shown = video->decoder().frameNumber();
    ASSERT_GE(shown, 2u);

    Ogre::Image image;
    texture->convertToImage(image);
    const Ogre::ColourValue pixel = image.getColourAt(32, 24, 0);
    const Ogre::ColourValue expected = expectedColour(kFrames[shown - 1]);
    EXPECT_NEAR(pixel.r, expected.r, 0.06) << "frame " << shown;
    EXPECT_NEAR(pixel.g, expected.g, 0.06) << "frame " << shown;
    EXPECT_NEAR(pixel.b, expected.b, 0.06) << "frame " << shown;
}

// A texture taken before the video is advanced shows its first picture
// (the drawing decodes the current frame), not the black clear.
TEST_F(VideoRenderTest, ATextureTakenBeforeTheFirstAdvanceShowsTheFirstFrame) {
    qv::core::Handle<qv::resource::Video> video(new qv::resource::Video("other.bik"));
    Ogre::TexturePtr texture = video->getTexture();
    Ogre::Image image;
    texture->convertToImage(image);
    const Ogre::ColourValue pixel = image.getColourAt(32, 24, 0);
    const Ogre::ColourValue expected = expectedColour(kFrames[0]);
    EXPECT_NEAR(pixel.r, expected.r, 0.06);
    EXPECT_NEAR(pixel.g, expected.g, 0.06);
    EXPECT_NEAR(pixel.b, expected.b, 0.06);
}

TEST_F(VideoRenderTest, BlendingOnlyForAlphaLayersOrTranslucentDraws) {
    qv::BinkTextures set;
    set.clear();
    auto decoder = qv::test::openTestVideo(*folder + "/clip.bik");
    ASSERT_TRUE(decoder);
    decoder->getFrameBuffersInfo(set.bink);
    ASSERT_TRUE(qv::BinkTextures::createTextures(set));
    EXPECT_TRUE(set.slots[0].memory[qv::BinkTextures::A].empty());  // no alpha asked for, none made
    EXPECT_FALSE(qv::BinkTextures::blends(set, 1.0f));
    EXPECT_TRUE(qv::BinkTextures::blends(set, 0.5f));
    qv::BinkTextures::freeTextures(set);
}

// The intro makes one set again for each of its videos: the next video's
// size and layers are drawn, not the first one's texture or alpha layer.
TEST_F(VideoRenderTest, ASetMadeAgainForAnotherVideoTakesItsSizeAndLayers) {
    ASSERT_TRUE(qv::BinkTextures::createShaders());
    Ogre::SceneManager* scene = Ogre::Root::getSingleton().createSceneManager();
    Ogre::Camera* camera = scene->createCamera("setAgainCamera");
    Ogre::Viewport* viewport = window->addViewport(camera, 42);
    qv::BinkTextures set;
    set.clear();
    auto describe = [&](int width, int height, bool alpha) {
        set.bink.frameCount = 1;
        set.bink.frameIndex = 0;
        set.bink.yWidth = width, set.bink.yHeight = height;
        set.bink.cWidth = width / 2, set.bink.cHeight = height / 2;
        qv::platform::VideoFrameBuffers::Frame& layers = set.bink.frames[0];
        layers.y.allocate = layers.cr.allocate = layers.cb.allocate = true;
        layers.a.allocate = alpha;
        ASSERT_TRUE(qv::BinkTextures::createTextures(set));
        qv::BinkTextures::lockTextures(set);
        qv::BinkTextures::unlockTextures(set);
        qv::BinkTextures::draw(set, viewport, width, height, 0, 0, 1, 1, 1.0f);
    };
    describe(64, 48, true);
    ASSERT_TRUE(set.slots[0].textures[qv::BinkTextures::Y]);
    EXPECT_TRUE(qv::BinkTextures::blends(set, 1.0f));
    describe(128, 96, false);
    const Ogre::TexturePtr& luma = set.slots[0].textures[qv::BinkTextures::Y];
    ASSERT_TRUE(luma);
    EXPECT_EQ(luma->getWidth(), 128u);
    EXPECT_EQ(luma->getHeight(), 96u);
    EXPECT_EQ(set.slots[0].textures[qv::BinkTextures::CR]->getWidth(), 64u);
    EXPECT_TRUE(set.slots[0].memory[qv::BinkTextures::A].empty());
    EXPECT_FALSE(qv::BinkTextures::blends(set, 1.0f));
    qv::BinkTextures::freeTextures(set);
    window->removeViewport(42);
    scene->destroyCamera(camera);
    Ogre::Root::getSingleton().destroySceneManager(scene);
}

// The intro thread decodes; the thread that owns the GL context presents
// each frame while it waits for the end, and the intro's viewport goes.
TEST_F(VideoRenderTest, IntroPresentsOnTheGLThreadAndCleansUp) {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    ASSERT_FALSE(qv::core::runChunk("config", "config = { videoPath = '" + *folder + "' }", L));
    lua_settop(L, 0);
    qv::test::VideoSpec spec;
    spec.codec = "mjpeg";
    spec.framesPerSecond = 50;
    spec.frames = kFrames;
    // 160 x 120 is 4:3.
    const std::string file = qv::Intro_Win32::videoFiles(*folder, 160, 120)[1];
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    qv::test::writeTestVideo(file, spec);

    const unsigned short viewports = window->getNumViewports();
    {
        qv::Intro_Win32 intro;
        intro.start();
        EXPECT_EQ(window->getNumViewports(), viewports + 1);
        bool finished = false;
        for (int i = 0; i < 300 && !finished; ++i) {
            finished = intro.isFinished();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(finished);
        EXPECT_GE(intro.framesShown(), 1u);
    }
    EXPECT_EQ(window->getNumViewports(), viewports);
}

// The start-up goes on while the intro plays (input, archive, camera, movie
// manager, save slots, the game's main), and the intro is drawn between its
// steps, not first once the start-up waits for the intro's end.
namespace slowstart {
void takeAWhile() { std::this_thread::sleep_for(std::chrono::milliseconds(120)); }

// Parsing each script of a resource group takes a while: the archive's
// resource groups, read inside one start-up step.
class SlowScripts : public Ogre::ResourceGroupListener {
public:
    void scriptParseStarted(const Ogre::String&, bool&) override { takeAWhile(); }
    void scriptParseEnded(const Ogre::String&, bool) override {}
    void resourceGroupScriptingStarted(const Ogre::String&, size_t) override {}
    void resourceGroupScriptingEnded(const Ogre::String&) override {}
    void resourceGroupLoadStarted(const Ogre::String&, size_t) override {}
    void resourceLoadStarted(const Ogre::ResourcePtr&) override {}
    void resourceLoadEnded() override {}
    void worldGeometryStageStarted(const Ogre::String&) override {}
    void worldGeometryStageEnded() override {}
    void resourceGroupLoadEnded(const Ogre::String&) override {}
};

class SlowStartServices : public qv::game::GameServices {
public:
    void installArchive(const std::string&, const std::string&, bool) override {
        const unsigned before = intro->framesPresented();
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        SlowScripts slow;
        groups.addResourceGroupListener(&slow);
        groups.createResourceGroup("IntroSlowScripts");
        groups.addResourceLocation(scripts, "FileSystem", "IntroSlowScripts");
        groups.initialiseResourceGroup("IntroSlowScripts");
        groups.removeResourceGroupListener(&slow);
        groups.destroyResourceGroup("IntroSlowScripts");
        presentedInArchiveStep = intro->framesPresented() - before;
    }
    void setupDefaultCamera() override { takeAWhile(); }
    void createMovieManager() override { takeAWhile(); }
    void createSaveSlots() override { takeAWhile(); }
    void startMainScriptFunction() override {
        takeAWhile();
        presentedWhenMainRan = intro->framesPresented();
    }
    qv::Intro_Win32* intro = nullptr;
    std::string scripts;
    unsigned presentedWhenMainRan = 0;
    unsigned presentedInArchiveStep = 0;
};
}  // namespace slowstart

TEST_F(VideoRenderTest, IntroIsDrawnWhileTheStartUpGoesOn) {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    ASSERT_FALSE(qv::core::runChunk("config", "config = { playIntro = true, videoPath = '" + *folder + "' }", L));
    lua_settop(L, 0);
    qv::test::VideoSpec spec;
    spec.codec = "mjpeg";
    spec.framesPerSecond = 10;
    for (int i = 0; i < 8; ++i) spec.frames.push_back(kFrames[i % kFrames.size()]);
    const std::string file = qv::Intro_Win32::videoFiles(*folder, 160, 120)[0];
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    qv::test::writeTestVideo(file, spec);

    const std::string scripts = *folder + "/slowScripts";
    std::filesystem::create_directories(scripts);
    for (int i = 0; i < 4; ++i)
        std::ofstream(scripts + "/slow" + std::to_string(i) + ".material")
            << "material IntroSlow" << i << " { technique { pass { } } }\n";

    auto services = std::make_unique<slowstart::SlowStartServices>();
    slowstart::SlowStartServices& seen = *services;
    seen.scripts = scripts;
    qv::game::setGameServices(std::move(services));
    {
        qv::game::GameManager game;
        auto* intro = new qv::Intro_Win32();
        seen.intro = intro;
        game.setIntro(intro);
        game.startUp();  // returns once the intro has ended
        // Almost a second of start-up before the game's main: a frame of
        // the 10 fps video after each slow step and slow script at least.
        EXPECT_GE(seen.presentedWhenMainRan, 6u);
        // Within the archive's step, at its resource notifications.
        EXPECT_GE(seen.presentedInArchiveStep, 3u);
    }
    std::filesystem::remove(file);
    std::filesystem::remove_all(scripts);
    qv::core::LuaManager::getInstance()->popGlobals();  // the scripts' layer the start-up pushed
    qv::game::setGameServices(nullptr);
}

// Points the configuration's video and image paths at the folder, and
// writes the loading video of each form asked for there.
void useLoadingFolder(const std::string& folder, std::initializer_list<bool> wides) {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    ASSERT_FALSE(qv::core::runChunk(
        "config", "config = { videoPath = '" + folder + "', imagePath = '" + folder + "' }", L));
    lua_settop(L, 0);
    qv::test::VideoSpec spec;
    spec.codec = "mjpeg";
    spec.frames = kFrames;
    for (bool wide : wides) {
        const std::string file = qv::LoadingManagerImpl_Win32::videoFile(folder, wide);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        qv::test::writeTestVideo(file, spec);
    }
}

// What a loading screen started (and stopped) says; it starts all the same.
std::string saidStartingALoadingScreen() {
    qv::core::forgetReportedLines();
    testing::internal::CaptureStderr();
    qv::LoadingManagerImpl_Win32 screen;
    EXPECT_NO_THROW(screen.start(""));
    EXPECT_TRUE(screen.isPlaying());
    screen.stop();
    return testing::internal::GetCapturedStderr();
}

TEST_F(VideoRenderTest, LoadingScreenDrawsOnTheGameWindowUntilStopped) {
    useLoadingFolder(*folder, {false});

    const unsigned short viewports = window->getNumViewports();
    qv::LoadingManagerImpl_Win32 screen;
    screen.start("");  // the image file is missing: an untextured quad
    EXPECT_TRUE(screen.hasVideo());
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(screen.isPlaying());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(screen.framesDecoded(), 2u);
    screen.stop();
    EXPECT_FALSE(screen.isPlaying());
    EXPECT_EQ(window->getNumViewports(), viewports);
}

// The loading picture is read from the disk, not through OGRE's resource
// groups: it is held to the rule of every picture all the same (a DDS of
// 212 bytes claiming 65536 x 65536 pixels had OGRE allocate for them and let
// a standard exception out of the start).
TEST_F(VideoRenderTest, LoadingScreenRefusesAPictureClaimingMoreThanItsFileHolds) {
    useLoadingFolder(*folder, {false, true});
    for (bool wide : {false, true}) {
        const std::string picture = qv::LoadingManagerImpl_Win32::imageFile(*folder, wide);
        std::filesystem::create_directories(std::filesystem::path(picture).parent_path());
        std::ofstream(picture, std::ios::binary) << qv::tools::dds(65536, 65536, "DXT1", 84);
    }
    const std::string said = saidStartingALoadingScreen();
    EXPECT_NE(said.find("/Loading/IMG_006_Loading_"), std::string::npos) << said;
    EXPECT_NE(said.find(".tga.dds: its DDS header claims 65536 x 65536 pixels, more than 16384 on a side; the picture "
                        "is not loaded\n"),
              std::string::npos)
        << said;
    for (bool wide : {false, true}) std::filesystem::remove(qv::LoadingManagerImpl_Win32::imageFile(*folder, wide));
}

// A FIFO in the loading picture's place held the start at its read for ever;
// a link there leading out of the folder of pictures was read. Each is said,
// and the screen starts with an untextured quad.
TEST_F(VideoRenderTest, LoadingScreenSaysAPictureThatIsNoFileOfItsFolderAndStarts) {
    useLoadingFolder(*folder, {false});
    const std::string picture = qv::LoadingManagerImpl_Win32::imageFile(*folder, false);
    std::filesystem::create_directories(std::filesystem::path(picture).parent_path());
    const std::string outside = *folder + "-outside.dds";
    std::ofstream(outside, std::ios::binary) << qv::tools::dds(4, 4, "DXT1", 8);
    const struct {
        const char* what;
        std::function<void()> make;
        std::string said;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(picture.c_str(), 0644), 0); },
         picture + ": it is a FIFO, not a file: pictures are read from files only; the picture is not loaded\n"},
        {"a link out", [&] { std::filesystem::create_symlink(outside, picture); },
         picture + ": it lies outside " + *folder + " (a symbolic link leads out of it); the picture is not "
                   "loaded\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(picture);
        c.make();
        const std::string said = saidStartingALoadingScreen();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    std::filesystem::remove(picture);
    std::filesystem::remove(outside);
}

// Long work on the main thread (which alone draws) keeps the loading screen
// moving: a package whose every item takes a while to link, and a game reset
// whose clean-up passes do. Neither calls isPlaying while it works.
namespace slowwork {
void linkSlowly(std::string) { std::this_thread::sleep_for(std::chrono::milliseconds(15)); }

class SlowResetServices : public qv::game::GameServices {
public:
    void resetSubsystemsPass() override { std::this_thread::sleep_for(std::chrono::milliseconds(250)); }
};
}  // namespace slowwork

TEST_F(VideoRenderTest, LoadingScreenKeepsMovingThroughLongWorkOnTheMainThread) {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    ASSERT_FALSE(qv::core::runChunk(
        "config", "config = { videoPath = '" + *folder + "', imagePath = '" + *folder + "' }", L));
    lua_settop(L, 0);
    qv::test::VideoSpec spec;
    spec.codec = "mjpeg";
    spec.framesPerSecond = 30;
    spec.frames = kFrames;
    const std::string file = qv::LoadingManagerImpl_Win32::videoFile(*folder, false);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    qv::test::writeTestVideo(file, spec);

    // A package of thirty items of a type that links slowly: about half a second.
    qv::resource::ResourceType slow;
    slow.id = 60;
    slow.link = &slowwork::linkSlowly;
    qv::resource::Resource::registerType(slow, "SlowToLink");
    qv::resource::Resource::registerType(qv::resource::PackageManager::resourceType(), "Package");
    qvtest::MemoryArchive archive;
    std::string package = "<package>";
    for (int i = 0; i < 30; ++i) {
        archive.add("slow" + std::to_string(i), 60, "");
        package += "<identifier>slow" + std::to_string(i) + "</identifier>";
    }
    archive.add("slowPackage", 5, package + "</package>");
    qv::resource::ArchiveManager::install(&archive);

    auto* loading = qv::core::Manager<qv::game::LoadingManager>::getInstance();
    auto* screen = new qv::LoadingManagerImpl_Win32();
    loading->setImplementation(screen);
    {
        screen->start("");
        const unsigned before = screen->framesPresented();
        qv::resource::PackageManager::getInstance()->loadPackage("slowPackage")->link();
        EXPECT_GE(screen->framesPresented() - before, 4u) << "frames drawn during the package link";
        screen->stop();
    }
    {
        qv::game::setGameServices(std::make_unique<slowwork::SlowResetServices>());
        qv::core::LuaManager::getInstance()->pushGlobals();  // the scripts' layer the reset replaces
        qv::game::GameManager game;
        const unsigned before = screen->framesPresented();
        game.resetGame();  // starts the loading screen itself
        // Its first frame, then one after each slow pass at least.
        EXPECT_GE(screen->framesPresented() - before, 3u) << "frames drawn during the reset";
        screen->stop();
        qv::core::LuaManager::getInstance()->popGlobals();
        qv::game::setGameServices(nullptr);
    }
    loading->release();
    qv::resource::PackageManager::getInstance()->release();
    qv::resource::ArchiveManager::destroyInstance();
}

// The loading screen draws while a reset destroys the level: what the scene
// drew last, and the lights it was lit by, are gone. A draw outside the scene
// (here the video's programmable pass) reads none of their lights.
TEST_F(VideoRenderTest, DrawsOutsideTheSceneReadNoLightsOfObjectsGoneSince) {
    Ogre::SceneManager* scene = Ogre::Root::getSingleton().getSceneManager("default");
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
    Ogre::Light* light = scene->createLight("goneLight");
    node->attachObject(light);
    Ogre::ManualObject* lit = scene->createManualObject("goneTriangle");
    lit->begin("BaseWhite", Ogre::RenderOperation::OT_TRIANGLE_LIST);
    for (const Ogre::Vector3& corner : {Ogre::Vector3(-1, -1, -5), Ogre::Vector3(1, -1, -5), Ogre::Vector3(0, 1, -5)}) {
        lit->position(corner);
        lit->normal(Ogre::Vector3::UNIT_Z);
    }
    lit->end();
    node->attachObject(lit);
    Ogre::Camera* camera = scene->createCamera("goneCamera");
    node->attachObject(camera);
    window->addViewport(camera, 40);
    window->update();
    const Ogre::AutoParamDataSource* source = scene->_getAutoParamDataSource();
    ASSERT_EQ(source->getLightCount(), 1.0f) << "the scene drew the triangle with its light";
    window->removeViewport(40);
    scene->destroyManualObject(lit);
    scene->destroyLight(light);
    scene->destroyCamera(camera);
    scene->destroySceneNode(node);

    ASSERT_TRUE(qv::BinkTextures::createShaders());
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(
        "BinkTextures/YCrCb", Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME);
    ASSERT_TRUE(material);
    material->load();
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    ASSERT_TRUE(pass->isProgrammable());
    Ogre::Camera* screenCamera = scene->createCamera("screenCamera");
    Ogre::Viewport* viewport = window->addViewport(screenCamera, 41);
    Ogre::RenderOperation quad;
    quad.operationType = Ogre::RenderOperation::OT_TRIANGLE_STRIP;
    quad.useIndexes = false;
    std::unique_ptr<Ogre::VertexData> vertices(new Ogre::VertexData());
    quad.vertexData = vertices.get();
    vertices->vertexCount = 4;
    vertices->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT2, Ogre::VES_POSITION);
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        sizeof corners[0], 4, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    buffer->writeData(0, sizeof corners, corners, true);
    vertices->vertexBufferBinding->setBinding(0, buffer);
    qv::ogre::renderOutsideScene(*scene, quad, pass, viewport);
    EXPECT_EQ(source->getLightCount(), 0.0f);
    window->removeViewport(41);
    scene->destroyCamera(screenCamera);
}

TEST_F(VideoRenderTest, PlayerPanelShowsOneVideoAtATime) {
    using qv::resource::PlayerManager;
    using qv::resource::Video;
    PlayerManager* player = PlayerManager::getInstance();
    player->play();  // no video: nothing happens
    player->stop();
    EXPECT_FALSE(player->isVisible());

    qv::core::Handle<Video> first(new Video("clip.bik"));
    qv::core::Handle<Video> second(new Video("other.bik"));
    player->setVideo(first);
    player->setVideo(second);
    EXPECT_EQ(first->referenceCount(), 1u);
    EXPECT_EQ(second->referenceCount(), 2u);
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName("VideoMaterial");
    ASSERT_TRUE(material);
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    ASSERT_EQ(pass->getNumTextureUnitStates(), 1u);
    EXPECT_EQ(pass->getTextureUnitState(0)->getTextureName(), "Rttex_other.bik");
    EXPECT_EQ(player->panel()->getMaterialName(), "VideoMaterial");
    EXPECT_FALSE(player->isVisible());  // shown by play or setVisible only

    player->play();
    EXPECT_TRUE(player->isVisible());
    EXPECT_TRUE(second->isPlaying());
    player->pause();
    EXPECT_TRUE(player->isVisible());
    EXPECT_FALSE(second->isPlaying());
    player->stop();
    EXPECT_FALSE(player->isVisible());
    player->setVisible(true);
    player->stop();  // already stopped: still hides
    EXPECT_FALSE(player->isVisible());

    player->releaseVideo();
    EXPECT_EQ(second->referenceCount(), 1u);
    EXPECT_EQ(pass->getNumTextureUnitStates(), 1u);  // the panel keeps its material
}

TEST_F(VideoRenderTest, PlayerViewportCountsUpFromTheBottom) {
    using qv::resource::PlayerManager;
    PlayerManager* player = PlayerManager::getInstance();
    struct Case {
        float x, y, width, height, left, top;
    } cases[] = {{0, 0, 1, 1, 0, 0}, {0, 0, 0.5f, 0.5f, 0, 0.5f}, {0.25f, 0.1f, 0.5f, 0.2f, 0.25f, 0.7f}};
    for (const Case& c : cases) {
        player->changeViewport(c.x, c.y, c.width, c.height);
        EXPECT_FLOAT_EQ(player->panel()->getLeft(), c.left);
        EXPECT_FLOAT_EQ(player->panel()->getTop(), c.top);
        EXPECT_FLOAT_EQ(player->panel()->getWidth(), c.width);
        EXPECT_FLOAT_EQ(player->panel()->getHeight(), c.height);
    }
    PlayerManager::registerLuaClass();
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    ASSERT_FALSE(qv::core::runChunk("z", "PlayerManager.setZOrder(300); return PlayerManager.getZOrder()", L));
    EXPECT_EQ(lua_tointeger(L, -1), 300);
    lua_settop(L, 0);
    // Outside OGRE's overlay range: an argument error, the z-order kept.
    for (const char* call : {"PlayerManager.setZOrder(-1)", "PlayerManager.setZOrder(651)",
                             "PlayerManager.setZOrder(0/0)"}) {
        ASSERT_TRUE(qv::core::runChunk("z", call, L)) << call;
        EXPECT_NE(std::string(lua_tostring(L, -1)).find("bad argument #1 to 'setZOrder' (z-order out of range"),
                  std::string::npos)
            << lua_tostring(L, -1);
        lua_settop(L, 0);
    }
    EXPECT_EQ(player->getZOrder(), 300);
    // NaN, or a place no window holds, is an argument error that moves nothing.
    for (const char* call : {"PlayerManager.changeViewport(0/0, 0, 1, 1)",
                             "PlayerManager.changeViewport(0, 0, 1e39, 1)",
                             "PlayerManager.changeViewport(0, -1e30, 1, 1)"}) {
        ASSERT_TRUE(qv::core::runChunk("v", call, L)) << call;
        EXPECT_NE(std::string(lua_tostring(L, -1)).find("to 'changeViewport' (number from -100 to 100 expected)"),
                  std::string::npos)
            << lua_tostring(L, -1);
        lua_settop(L, 0);
        EXPECT_FLOAT_EQ(player->panel()->getLeft(), 0.25f);
        EXPECT_FLOAT_EQ(player->panel()->getWidth(), 0.5f);
    }
}

class RecordingOverlay : public qv::resource::SubtitlesCalls {
public:
    void invoke(const std::string& function, const std::string&) override { calls.push_back(function); }
    void invoke(const std::string& function, const std::vector<std::u16string>&) override { calls.push_back(function); }
    std::vector<std::string> calls;
};

// Subtitles follow the time of the frame shown on the texture: a video
// nobody shows fires none of its markers.
TEST_F(VideoRenderTest, MarkersFireOnlyForAVideoWithATexture) {
    RecordingOverlay overlay;
    qv::resource::SubtitlesManager::getInstance()->setCallsStandIn(&overlay);
    const std::string code = qv::core::LocalizationManager::getInstance()->currentLanguageCode();
    TiXmlDocument description;
    description.Parse(("<video><markers><marker name=\"TXT_HELLO\"><language name=\"" + code +
                       "\" time=\"0.0\"/></marker></markers></video>").c_str());
    for (bool withTexture : {false, true}) {
        overlay.calls.clear();
        qv::core::Handle<qv::resource::Video> video(new qv::resource::Video("clip.bik"));
        video->triggerer().loadMarkers(description.FirstChildElement("video"), "video test");
        if (withTexture) video->getTexture();
        video->play();
        for (int i = 0; i < 200 && video->decoder().frameNumber() < 3; ++i) {
            video->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const bool shown = std::find(overlay.calls.begin(), overlay.calls.end(), "showText") != overlay.calls.end();
        EXPECT_EQ(shown, withTexture) << (withTexture ? "with" : "without") << " a texture";
        EXPECT_EQ(video->triggerer().pendingMarkersList().empty(), withTexture);
    }
    qv::resource::SubtitlesManager::getInstance()->setCallsStandIn(nullptr);
}

}  // namespace
