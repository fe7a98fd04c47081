#include "IntroPlayer.h"

#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRenderWindow.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreViewport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "Platform/Video/VideoDecoder.h"
#include "Platform/Video/VideoFiles.h"
#include "Quivrance/Core/BackgroundThreads.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LoadingScreenPulse.h"
#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Game/InputDevices.h"
#include "Quivrance/Core/RenderLock.h"
#include "Quivrance/Resource/Video/BinkTextures.h"
#include "Quivrance/Resource/Video/VideoManager.h"

namespace qv {

namespace {

// Above every viewport the game adds later; removed when the intro ends.
constexpr int kIntroViewportZOrder = 1000;

Ogre::RenderWindow* gameWindow() {
    Ogre::Root* root = Ogre::Root::getSingletonPtr();
    if (!root || !root->getRenderSystem()) return nullptr;
    return dynamic_cast<Ogre::RenderWindow*>(root->getRenderSystem()->getRenderTarget("Quivrance/Game"));
}

}  // namespace

class _Intro_Win32_private {
public:
    _Intro_Win32_private() { core::Manager<resource::VideoManager>::getInstance(); }
    virtual ~_Intro_Win32_private() = default;

    void run() {
        const core::BackgroundThreadScope running;
        // Keyboard and mouse have no effect while the intro plays; the block
        // ends with the intro thread.
        game::InputDevices::blockInput(true);
        current = -1;
        advance();
        while (!stopRequest) {
            if (current < int(videos.size()) && frameDue() && decodeFrame()) present();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        videos.clear();
        game::InputDevices::blockInput(false);
        markFinished();
    }

    // Under the render lock for isFinished, and under its own lock for
    // those who wait for it.
    void markFinished() {
        std::lock_guard<std::recursive_mutex> lock(core::renderLock());
        {
            std::lock_guard<std::mutex> own(finishedLock);
            finished = true;
        }
        finishedChanged.notify_all();
    }

    void waitUntilFinished() {
        std::unique_lock<std::mutex> own(finishedLock);
        finishedChanged.wait(own, [this] { return finished; });
    }

    // Whether the next frame is due: the current video's by its clock, or,
    // after a video's last frame, the next video's first once that last
    // frame has been shown for its duration.
    bool frameDue() const {
        if (lastShown) return std::chrono::steady_clock::now() >= lastFrameEnds;
        return !videos[current]->wait();
    }

    // Makes the next video current and decodes its first frame; false (and
    // the stop request set) when none remains. A video whose first frame
    // does not decode is left out, said as a data error.
    bool advance() {
        for (;;) {
            ++current;
            if (current >= int(videos.size())) {
                stopRequest = true;
                return false;
            }
            platform::VideoDecoder& video = *videos[current];
            // Its frames are due from now on: it waited paused since it was opened.
            video.pause(false);
            if (decodeFirstFrame(video)) {
                lastOfVideo = video.frameCount() == 1;
                return true;
            }
            leaveOut("its first frame does not decode; the intro goes on without it");
        }
    }

    bool decodeFirstFrame(platform::VideoDecoder& video) {
        std::lock_guard<std::mutex> lock(frameLock);
        // Each video brings its own frame size: the layers follow it.
        video.getFrameBuffersInfo(textures.bink);
        BinkTextures::createTextures(textures);
        BinkTextures::lockTextures(textures);
        video.registerFrameBuffers(textures.bink);
        const bool decoded = video.doFrame();
        BinkTextures::unlockTextures(textures);
        return decoded;
    }

    // Reports the current video and closes it (its sound with it).
    void leaveOut(const std::string& why) {
        core::reportDataError(files[current], why);
        videos[current].reset();
    }

    // Decodes the current frame, dropping late ones; after a video's last
    // frame was shown, moves on to the next video, and so do a frame that
    // does not decode and a video whose frames end before its count
    // (frameLock is not held then: advance takes it).
    bool decodeFrame() {
        if (lastShown) {
            lastShown = false;
            return advance();
        }
        platform::VideoDecoder& video = *videos[current];
        for (;;) {
            platform::DecodedFrame decoded;
            {
                std::lock_guard<std::mutex> lock(frameLock);
                BinkTextures::lockTextures(textures);
                video.registerFrameBuffers(textures.bink);
                decoded = platform::decodeCurrentFrame(video);
                BinkTextures::unlockTextures(textures);
            }
            const std::string damage = video.takeDamage();
            if (!damage.empty()) core::reportDataError(files[current], damage);
            if (decoded == platform::DecodedFrame::Failed) {
                leaveOut(video.readErrorText() + "; the intro goes on without the rest of it");
                return advance();
            }
            // The frames ended before the count its container gave: the
            // frame shown last was its last, and has been up for its
            // duration (the frame after it is due), so the next video starts.
            if (decoded == platform::DecodedFrame::LastAgain) return advance();
            lastOfVideo = video.frameNumber() >= video.frameCount();
            if (lastOfVideo || !video.shouldSkip()) return true;
            video.nextFrame();
        }
    }

    // Hands the frame to the GL thread, which shows the newest frame handed
    // over when it next draws, and moves on. It does not wait for the
    // drawing: while the start-up keeps the GL thread busy, the frames due
    // meanwhile are decoded over the one waiting, so that what is drawn is
    // the frame due then, in step with the sound, not one a step old.
    void present() {
        {
            std::lock_guard<std::mutex> lock(frameLock);
            frameReady = true;
            ++shown;
        }
        if (lastOfVideo) {
            // Nothing follows it in its video to wait for: it stays up for
            // one frame duration before the next video starts.
            const platform::VideoDecoder& video = *videos[current];
            lastFrameEnds = std::chrono::steady_clock::now() +
                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(
                                double(video.frameRateDivisor()) / double(std::max(video.frameRate(), 1u))));
            lastShown = true;
        } else {
            videos[current]->nextFrame();
        }
    }

    // On the GL thread: from isFinished, and between the steps of the
    // start-up through the presenter installed by start.
    void presentPendingFrame() {
        std::lock_guard<std::mutex> lock(frameLock);
        if (!frameReady) return;
        if (window && viewport) {
            Ogre::RenderSystem* system = Ogre::Root::getSingleton().getRenderSystem();
            system->_setViewport(viewport);
            system->_beginFrame();
            system->clearFrameBuffer(Ogre::FBT_COLOUR | Ogre::FBT_DEPTH, Ogre::ColourValue::Black, 1.0f, 0);
            BinkTextures::draw(textures, viewport, int(window->getWidth()), int(window->getHeight()), 0, 0, 1, 1, 1);
            system->_endFrame();
            window->swapBuffers();
            ++presentedOnWindow;
        }
        frameReady = false;
    }

    void stopThread() {
        stopRequest = true;
        if (thread.joinable()) thread.join();
    }

    // Only on the thread that started the intro, the one that owns the GL
    // context: resource notifications may come from elsewhere.
    static void presentFromStartUp() {
        if (theIntro && std::this_thread::get_id() == theIntro->glThread) theIntro->presentPendingFrame();
    }

    // GL objects go on the GL thread, once the intro thread is gone.
    void releaseWindowObjects() {
        if (theIntro == this) {
            core::setIntroPresenter(nullptr);
            theIntro = nullptr;
        }
        BinkTextures::freeTextures(textures);
        if (window && viewport) window->removeViewport(kIntroViewportZOrder);
        viewport = nullptr;
    }

    bool isFinished() {
        std::lock_guard<std::recursive_mutex> lock(core::renderLock());
        return finished;
    }

    std::thread thread;
    std::vector<std::unique_ptr<platform::VideoDecoder>> videos;
    std::vector<std::string> files;  // of the videos, in the same order
    int current = -1;
    BinkTextures textures;
    Ogre::RenderWindow* window = nullptr;
    Ogre::Viewport* viewport = nullptr;
    bool finished = false;
    std::mutex finishedLock;
    std::condition_variable finishedChanged;
    std::atomic<bool> stopRequest{false};
    bool started = false;

    std::mutex frameLock;
    bool frameReady = false;
    bool lastOfVideo = false;
    bool lastShown = false;
    std::chrono::steady_clock::time_point lastFrameEnds;
    std::atomic<unsigned> shown{0};
    unsigned presentedOnWindow = 0;  // under frameLock
    std::thread::id glThread;

    // The intro whose frames the start-up draws (one window, one intro).
    static inline _Intro_Win32_private* theIntro = nullptr;
};

Intro_Win32::Intro_Win32() : d(std::make_unique<_Intro_Win32_private>()) {}

Intro_Win32::~Intro_Win32() {
    if (!d->isFinished()) stop();
    d->stopThread();
    d->releaseWindowObjects();
}

std::vector<std::string> Intro_Win32::videoNames(unsigned width, unsigned height) {
    const std::string layout = height && double(width) / double(height) < 1.5 ? "4_3" : "16_9";
    const std::string folder = "Fullscreen/" + layout + "/";
    std::vector<std::string> names;
    for (const char* name : {"VID_003_Pelagon_", "VID_002_Tamsel_", "VID_004_Halvorn_", "VID_005_Legals_"})
        names.push_back(folder + name + layout + ".bik");
    return names;
}

std::vector<std::string> Intro_Win32::videoFiles(const std::string& videoPath, unsigned width, unsigned height) {
    std::vector<std::string> files;
    for (const std::string& name : videoNames(width, height)) files.push_back(videoPath + "/" + name);
    return files;
}

void Intro_Win32::start() {
    if (d->started) return;
    d->started = true;
    d->window = gameWindow();
    // Without a window yet the configured size decides the layout.
    const unsigned width = d->window ? d->window->getWidth() : unsigned(core::configWholeNumber("window_width"));
    const unsigned height = d->window ? d->window->getHeight() : unsigned(core::configWholeNumber("window_height"));
    // A video that cannot be opened is left out of the intro, and reported.
    // Each is read from its file opened below the videos folder.
    const std::string videosFolder = core::configText("videoPath");
    for (const std::string& name : videoNames(width, height)) {
        const std::string file = videosFolder + "/" + name;
        std::string error;
        if (auto video = platform::openVideoBelow(videosFolder, name, 0, error)) {
            // Its frame clock starts when it becomes current, not now.
            video->pause(true);
            d->videos.push_back(std::move(video));
            d->files.push_back(file);
        }
        else
            core::reportDataError(file, error + "; the intro goes on without it");
    }
    d->textures.clear();
    if (d->window) {
        BinkTextures::createShaders();
        d->viewport = d->window->addViewport(nullptr, kIntroViewportZOrder);
        // The main thread goes on with the start-up while the intro plays,
        // and draws the intro's frames between its steps: it alone owns the
        // GL context, and OGRE's render system is not shared across threads.
        d->glThread = std::this_thread::get_id();
        _Intro_Win32_private::theIntro = d.get();
        core::setIntroPresenter(&_Intro_Win32_private::presentFromStartUp);
    }
    try {
        d->thread = std::thread([this] { d->run(); });
    } catch (const std::system_error& error) {
        // No thread to be had (a limit on processes): the game goes on
        // without its intro, as without a video it cannot open.
        core::reportOnce(std::string("The intro is not played: its thread cannot be started (") + error.what() +
                         "); the game goes on without it");
        d->videos.clear();
        d->releaseWindowObjects();
        d->markFinished();
    }
}

void Intro_Win32::stop() {
    // An intro that never started has nothing to play: it counts as
    // finished, so that an exit waiting for it does not wait for ever.
    if (!d->started) {
        d->markFinished();
        return;
    }
    d->stopThread();
}

void Intro_Win32::waitUntilFinished() { d->waitUntilFinished(); }

bool Intro_Win32::isFinished() {
    d->presentPendingFrame();
    const bool finished = d->isFinished();
    if (finished) d->releaseWindowObjects();
    return finished;
}

unsigned Intro_Win32::framesShown() const { return d->shown; }

unsigned Intro_Win32::framesPresented() const {
    std::lock_guard<std::mutex> lock(d->frameLock);
    return d->presentedOnWindow;
}

}  // namespace qv
