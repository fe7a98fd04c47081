#include "LoadingScreen.h"

#include <OGRE/OgreHardwareBufferManager.h>
#include <OGRE/OgreImage.h>
#include <OGRE/OgreMaterialManager.h>
#include <OGRE/OgrePass.h>
#include <OGRE/OgreRenderOperation.h>
#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreSceneManager.h>
#include <OGRE/OgreStringConverter.h>
#include <OGRE/OgreTechnique.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "OgreChanges/OutsideSceneRender.h"
#include "Platform/Files/ConfinedFiles.h"
#include "Platform/Files/FileKinds.h"
#include "Platform/Video/VideoDecoder.h"
#include "Platform/Video/VideoFiles.h"
#include "Quivrance/Core/StartupStep.h"
#include "Quivrance/Core/BackgroundThreads.h"
#include "Quivrance/Core/AssertManager.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LoadingScreenPulse.h"
#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Game/InputDevices.h"
#include "Quivrance/Loader/Checks/PictureFile.h"
#include "Quivrance/Loader/Checks/TextureHeaderCheck.h"
#include "Quivrance/Core/RenderLock.h"
#include "Quivrance/Resource/Video/BinkTextures.h"

namespace qv {

namespace {

LoadingManagerImpl_Win32* theInstance = nullptr;

// Above every viewport of the game; removed when the screen stops.
constexpr int kLoadingViewportZOrder = 1001;
const char* const kImageMaterial = "LoadingScreen/Image";

}  // namespace

LoadingLayout LoadingLayout::forSize(float width, float height, int videoWidth, int videoHeight) {
    LoadingLayout layout;
    const float ratio = width / height;
    // A tie goes to 16:9.
    layout.wide = !(std::fabs(ratio - 4.0f / 3.0f) < std::fabs(ratio - 16.0f / 9.0f));
    layout.videoX = 0.6718f;
    layout.videoY = layout.wide ? 0.6527f : 0.6145f;
    layout.videoXScale = videoWidth > 0 ? width * 0.2501f / float(videoWidth) : 1.0f;
    layout.videoYScale = videoHeight > 0 ? height * (layout.wide ? 0.2667f : 0.2001f) / float(videoHeight) : 1.0f;
    layout.imageX = 0.08125f;
    layout.imageY = layout.wide ? 0.1722f : 0.2541f;
    layout.imageWidth = 0.39065f;
    layout.imageHeight = layout.wide ? 0.7111f : 0.5334f;
    return layout;
}

class _LoadingScreen_private {
public:
    void run() {
        const core::BackgroundThreadScope running;
        while (playing()) {
            {
                std::lock_guard<std::recursive_mutex> lock(core::renderLock());
                if (video && !video->waitForNext()) decodeFrame();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
        std::lock_guard<std::recursive_mutex> lock(core::renderLock());
        video.reset();
    }

    bool playing() {
        std::lock_guard<std::recursive_mutex> lock(core::renderLock());
        return isPlaying;
    }

    // Under the render lock, once the frame after the one shown is due. The
    // video runs on from its last frame to its first, so it loops: it moves
    // on when the next frame is due, not when the one shown was decoded, so
    // that the last frame (and the sound under it) lasts its frame time
    // before the loop starts the video and its sound again. A frame that
    // does not decode ends the video: the screen shows its picture alone,
    // said as a data error.
    void decodeFrame() {
        BinkTextures::lockTextures(textures);
        video->registerFrameBuffers(textures.bink);
        if (decoded > 0) video->nextFrame();
        // Late frames are dropped; a video whose frames end before its
        // container's count gives its last frame again, shown already: the
        // loop goes straight on from its first.
        platform::DecodedFrame given;
        for (;;) {
            given = platform::decodeCurrentFrame(*video);
            if (given == platform::DecodedFrame::Failed) break;
            if (given == platform::DecodedFrame::New && !video->shouldSkip()) break;
            video->nextFrame();
        }
        const bool frameDecoded = given != platform::DecodedFrame::Failed;
        BinkTextures::unlockTextures(textures);
        const std::string damage = video->takeDamage();
        if (!damage.empty()) core::reportDataError(videoFile, damage);
        if (!frameDecoded) {
            core::reportDataError(videoFile, video->readErrorText() + "; the loading screen shows its picture alone");
            video.reset();
            return;
        }
        ++decoded;
        framePending = true;
    }

    // On the GL thread, under the render lock.
    void present() {
        if (!window || !viewport) return;
        Ogre::RenderSystem* system = Ogre::Root::getSingleton().getRenderSystem();
        system->_setViewport(viewport);
        system->_beginFrame();
        system->clearFrameBuffer(Ogre::FBT_COLOUR | Ogre::FBT_DEPTH, Ogre::ColourValue::Black, 1.0f, 0);
        if (video)
            BinkTextures::draw(textures, viewport, video->width(), video->height(), referenceWidth * layout.videoX,
                               referenceHeight * layout.videoY, layout.videoXScale, layout.videoYScale, 1.0f);
        drawImage();
        system->_endFrame();
        window->swapBuffers();
        framePending = false;
        ++presented;
    }

    // On the GL thread, under the render lock.
    void presentPendingFrame() {
        if (isPlaying && framePending) present();
    }

    // The still image as a quad in window fractions, y up from the bottom.
    void drawImage() {
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().getByName(
            kImageMaterial, Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME);
        if (!material) return;
        // The game's reset unloads materials nothing else references.
        if (!material->isLoaded()) material->load();
        const float x0 = layout.imageX * 2 - 1, x1 = (layout.imageX + layout.imageWidth) * 2 - 1;
        const float y0 = layout.imageY * 2 - 1, y1 = (layout.imageY + layout.imageHeight) * 2 - 1;
        const float corners[4][5] = {{x0, y1, 0, 0, 0}, {x1, y1, 0, 1, 0}, {x0, y0, 0, 0, 1}, {x1, y0, 0, 1, 1}};
        Ogre::RenderOperation operation;
        operation.operationType = Ogre::RenderOperation::OT_TRIANGLE_STRIP;
        operation.useIndexes = false;
        std::unique_ptr<Ogre::VertexData> vertices(new Ogre::VertexData());
        operation.vertexData = vertices.get();
        vertices->vertexCount = 4;
        vertices->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
        vertices->vertexDeclaration->addElement(0, 12, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
        auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
            20, 4, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        buffer->writeData(0, sizeof corners, corners, true);
        vertices->vertexBufferBinding->setBinding(0, buffer);
        Ogre::Root& root = Ogre::Root::getSingleton();
        if (!root.hasSceneManager("default")) return;
        qv::ogre::renderOutsideScene(*root.getSceneManager("default"), operation,
                                     material->getTechnique(0)->getPass(0), viewport);
    }

    // The picture, below the configured folder of pictures: opened once
    // where its name leads then, held to that folder (a link out of it is not
    // followed), and read through that descriptor; a FIFO in its place,
    // which held the start at its read for ever, is refused at once.
    void createImage(const std::string& imagePath, bool wide) {
        using Outcome = platform::ConfinedFile::Outcome;
        const std::string file = LoadingManagerImpl_Win32::imageFile(imagePath, wide);
        const std::string& group = Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME;
        Ogre::MaterialPtr material = Ogre::static_pointer_cast<Ogre::Material>(
            Ogre::MaterialManager::getSingleton().createOrRetrieve(kImageMaterial, group)
                                         .first);
        Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
        pass->setLightingEnabled(false);
        pass->setDepthCheckEnabled(false);
        pass->setDepthWriteEnabled(false);
        pass->setCullingMode(Ogre::CULL_NONE);
        pass->removeAllTextureUnitStates();
        // An image that cannot be read leaves the quad untextured; one whose
        // header the game's pictures are refused for is said and not read
        // (it is read from the disk, not through OGRE's resource groups,
        // whose streams the check sees).
        const platform::ConfinedFile opened = platform::ConfinedFolder(imagePath.empty() ? "/" : imagePath)
                                                  .open(file.substr(imagePath.size() + 1));
        if (opened.outcome == Outcome::Outside)
            core::reportDataError(file, "it lies outside " + imagePath + " (a symbolic link leads out of it); the "
                                        "picture is not loaded");
        if (opened.outcome == Outcome::NotAFile)
            core::reportDataError(file, platform::notAFileText(opened.info.st_mode, "pictures") +
                                            "; the picture is not loaded");
        if (opened.outcome != Outcome::Opened) return;
        try {
            if (std::uint64_t(opened.info.st_size) > loader::kMaxPictureFileBytes) {
                core::reportDataError(file, "it holds " + std::to_string(opened.info.st_size) +
                                                " bytes, more than a picture's file may (" +
                                                std::to_string(loader::kMaxPictureFileBytes) +
                                                "); the picture is not loaded");
                return;
            }
            const std::string bytes = platform::readOpenedFile(opened);
            const std::string problem = loader::textureHeaderProblem(bytes, "dds");
            if (!problem.empty()) {
                core::reportDataError(file, problem + "; the picture is not loaded");
                return;
            }
            Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(const_cast<char*>(bytes.data()), bytes.size()));
            Ogre::Image image;
            image.load(stream, "dds");
            imageTexture = Ogre::TextureManager::getSingleton().loadImage("LoadingScreen/" + file, group, image);
            pass->createTextureUnitState()->setTexture(imageTexture);
        } catch (const Ogre::Exception&) {
        } catch (const std::exception&) {
            // A standard exception out of OGRE's codec or texture (an
            // allocation the machine cannot make): the quad stays untextured.
        }
    }

    void releaseWindowObjects() {
        BinkTextures::freeTextures(textures);
        if (imageTexture) Ogre::TextureManager::getSingleton().remove(imageTexture);
        imageTexture.reset();
        if (window && viewport) window->removeViewport(kLoadingViewportZOrder);
        viewport = nullptr;
    }

    std::thread thread;
    float referenceWidth = 800, referenceHeight = 600;
    LoadingLayout layout;
    bool isPlaying = false;  // written under ownLock, read under the render lock
    std::mutex ownLock;
    std::unique_ptr<platform::VideoDecoder> video;
    std::string videoFile;
    BinkTextures textures;
    Ogre::TexturePtr imageTexture;
    Ogre::RenderWindow* window = nullptr;
    Ogre::Viewport* viewport = nullptr;
    bool framePending = false;
    std::atomic<unsigned> decoded{0};
    unsigned presented = 0;  // GL thread only
};

LoadingManagerImpl_Win32::LoadingManagerImpl_Win32() {
    QV_ASSERT(theInstance == nullptr, "LoadingManager already initialized");
    theInstance = this;
    d = std::make_unique<_LoadingScreen_private>();
}

LoadingManagerImpl_Win32::~LoadingManagerImpl_Win32() {
    stop();
    if (theInstance == this) theInstance = nullptr;
}

std::string LoadingManagerImpl_Win32::videoName(bool wide) {
    return wide ? "Fullscreen/16_9/VID_006_Loading_16_9.bik" : "Fullscreen/4_3/VID_006_Loading_4_3.bik";
}

std::string LoadingManagerImpl_Win32::videoFile(const std::string& videoPath, bool wide) {
    return videoPath + "/" + videoName(wide);
}

std::string LoadingManagerImpl_Win32::imageFile(const std::string& imagePath, bool wide) {
    return imagePath + (wide ? "/Loading/IMG_006_Loading_16_9.tga.dds" : "/Loading/IMG_006_Loading_4_3.tga.dds");
}

void LoadingManagerImpl_Win32::start(const std::string&) {
    if (d->playing()) return;
    if (d->thread.joinable()) d->thread.join();
    d->referenceWidth = float(core::configWholeNumber("window_width"));
    d->referenceHeight = float(core::configWholeNumber("window_height"));
    const bool wide = LoadingLayout::forSize(d->referenceWidth, d->referenceHeight, 0, 0).wide;
    // A loading video that cannot be opened leaves the video area black;
    // the image is still shown.
    // It is read from the file opened below the videos folder.
    const std::string videosFolder = core::configText("videoPath");
    std::string error;
    d->videoFile = videoFile(videosFolder, wide);
    d->video = platform::openVideoBelow(videosFolder, videoName(wide), 0, error);
    if (!d->video) core::reportDataError(d->videoFile, error + "; the loading screen shows its picture alone");

    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (root && root->getRenderSystem()) {
        d->window = dynamic_cast<Ogre::RenderWindow*>(root->getRenderSystem()->getRenderTarget("Quivrance/Game"));
        if (!d->window && root->isInitialised()) {
            const int winId = core::configWholeNumber("_winId");
            Ogre::NameValuePairList options;
            options["FSAA"] = Ogre::StringConverter::toString(core::configWholeNumber("window_fsaa"));
            options["useNVPerfHUD"] = "true";
            if (winId != 0) options["externalWindowHandle"] = Ogre::StringConverter::toString(winId);
            const bool fullScreen = winId == 0 && core::configSwitch("window_fullscreen");
            core::StartupStep step("while the game window was made");
            d->window = root->createRenderWindow("Quivrance/Game", unsigned(d->referenceWidth),
                                                 unsigned(d->referenceHeight), fullScreen, &options);
        }
    }
    d->textures.clear();
    if (d->video) {
        if (d->window) BinkTextures::createShaders();
        d->video->getFrameBuffersInfo(d->textures.bink);
        BinkTextures::createTextures(d->textures);
    }
    d->layout = LoadingLayout::forSize(d->referenceWidth, d->referenceHeight, d->video ? d->video->width() : 0,
                                       d->video ? d->video->height() : 0);
    d->decoded = 0;
    if (d->window) {
        d->viewport = d->window->addViewport(nullptr, kLoadingViewportZOrder);
        d->createImage(core::configText("imagePath"), wide);
        // The first frame is shown at once: the reset that follows keeps
        // the GL thread busy.
        std::lock_guard<std::recursive_mutex> lock(core::renderLock());
        if (d->video) d->decodeFrame();
        d->present();
    }
    // Keyboard and mouse have no effect until stop. Blocked only once
    // nothing above can fail, so a failed start leaves no block behind.
    game::InputDevices::blockInput(true);
    {
        std::lock_guard<std::mutex> own(d->ownLock);
        std::lock_guard<std::recursive_mutex> lock(core::renderLock());
        d->isPlaying = true;
    }
    try {
        d->thread = std::thread([this] { d->run(); });
    } catch (const std::system_error& error) {
        // No thread to be had (a limit on processes): the first frame stays,
        // and stop takes the screen down as ever.
        core::reportOnce(std::string("The loading screen's video is not played: its thread cannot be started (") +
                         error.what() + "); the loading screen shows its first picture alone");
    }
    // Long work on the main thread draws the newest frame between its steps.
    core::setLoadingScreenPresenter(&presentFromLongWork);
}

void LoadingManagerImpl_Win32::presentFromLongWork() {
    if (!theInstance) return;
    std::lock_guard<std::recursive_mutex> lock(core::renderLock());
    theInstance->d->presentPendingFrame();
}

void LoadingManagerImpl_Win32::stop() {
    core::setLoadingScreenPresenter(nullptr);
    {
        std::lock_guard<std::mutex> own(d->ownLock);
        std::lock_guard<std::recursive_mutex> lock(core::renderLock());
        if (!d->isPlaying) return;
        d->isPlaying = false;
    }
    if (d->thread.joinable()) d->thread.join();
    d->releaseWindowObjects();
    game::InputDevices::blockInput(false);
}

bool LoadingManagerImpl_Win32::isPlaying() {
    std::lock_guard<std::recursive_mutex> lock(core::renderLock());
    d->presentPendingFrame();
    return d->isPlaying;
}

void LoadingManagerImpl_Win32::setViewport(float x, float y, float width, float height) {
    d->layout.videoX = x;
    d->layout.videoY = y;
    d->referenceWidth = width;
    d->referenceHeight = height;
}

unsigned LoadingManagerImpl_Win32::framesDecoded() const { return d->decoded; }
unsigned LoadingManagerImpl_Win32::framesPresented() const { return d->presented; }
bool LoadingManagerImpl_Win32::hasVideo() const {
    std::lock_guard<std::recursive_mutex> lock(core::renderLock());
    return d->video != nullptr;
}
const LoadingLayout& LoadingManagerImpl_Win32::layout() const { return d->layout; }

}  // namespace qv
