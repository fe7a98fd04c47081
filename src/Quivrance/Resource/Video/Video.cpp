#include "Quivrance/Resource/Video/Video.h"

#include <OGRE/OgreException.h>
#include <OGRE/OgreHardwarePixelBuffer.h>
#include <OGRE/OgreRenderSystem.h>
#include <OGRE/OgreRenderTargetListener.h>
#include <OGRE/OgreRenderTexture.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <OGRE/OgreRoot.h>
#include <OGRE/OgreTextureManager.h>
#include <OGRE/OgreViewport.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "OgreChanges/ResourceGroups.h"
#include "Platform/Files/FileKinds.h"
#include "Platform/Video/VideoDecoder.h"
#include "Platform/Video/VideoFiles.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/RenderLock.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Resource/FMovies/SubtitlesManager.h"
#include "Quivrance/Resource/Sound/TimeStampTriggerer.h"
#include "Quivrance/Resource/Video/BinkTextures.h"

namespace qv::resource {

namespace {

[[noreturn]] void discEjection(const char* source) {
    throw Ogre::IOException(0, "Disc Ejection", source, __FILE__, __LINE__);
}

// A video the game's data gives that cannot be played: said with the file,
// where it lies and why.
[[noreturn]] void refuseVideo(const std::string& fileName, const std::string& where, const std::string& why) {
    throw std::runtime_error("the video " + fileName + " (" + where + ") cannot be played: " + why);
}

// The video's file, found as OGRE's resource groups find it, then opened
// once by the folder location that holds it, where the name leads at that
// open (a link swapped in meanwhile is judged there); it is read through
// that descriptor alone. A file that no group holds, or that is gone when
// opened, is the missing disc; one a link leads out of its location to is
// refused.
struct VideoFile {
    platform::OwnedDescriptor descriptor;
    std::string where;  // the location and the file's path in it
};

VideoFile openVideoFile(const std::string& fileName) {
    auto* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (!groups) discEjection("cellFsClose");
    for (const std::string& group : qv::ogre::groupsInSearchOrder()) {
        if (!groups->resourceExists(group, fileName)) continue;
        Ogre::FileInfoListPtr infos = groups->findResourceFileInfo(group, fileName);
        if (infos->empty()) continue;
        const Ogre::FileInfo& info = infos->front();
        // The decoder reads files of folders: an entry inside a zip is no
        // file it can be given, and a missing disc is not the cause.
        if (info.archive->getType() == "Zip")
            throw std::runtime_error("the video " + fileName + " lies in the zip " + info.archive->getName() +
                                     ", from which it cannot be played: videos play from folder locations only");
        const auto* folder = dynamic_cast<const qv::ogre::CaseBlindFileSystemArchive*>(info.archive);
        if (!folder)
            throw std::runtime_error("the video " + fileName + " lies in " + info.archive->getName() +
                                     ", a location of the kind " + info.archive->getType() +
                                     ", from which it cannot be played: videos play from folder locations only");
        Ogre::String resolved;
        platform::ConfinedFile file = folder->openOnDisk(info.filename, resolved);
        if (file.outcome == platform::ConfinedFile::Outcome::Missing) continue;
        VideoFile video{std::move(file.descriptor),
                        folder->getName() + "/" + (resolved.empty() ? info.filename : resolved)};
        const std::string refusal = platform::unopenedVideoReason(file, folder->getName());
        if (!refusal.empty()) refuseVideo(fileName, video.where, refusal);
        return video;
    }
    // Not the location's file, as a link leading out of it is not: out of
    // reach rather than missing.
    if (qv::ogre::someFolderLocationReachesOutside(fileName))
        throw std::runtime_error("the video " + fileName +
                                 " cannot be played: a symbolic link on its way leads out of its location");
    // There, but as a pipe, a device or a folder: no file of its location,
    // and no missing disc either.
    if (const mode_t kind = qv::ogre::someFolderLocationNoFileKind(fileName))
        throw std::runtime_error("the video " + fileName +
                                 " cannot be played: " + platform::notAFileText(kind, "videos"));
    discEjection("cellFsClose");
}

// The decoder over its own descriptor of the video's file (the same file,
// whatever lies at its name since).
std::unique_ptr<platform::VideoDecoder> openDecoder(const platform::OwnedDescriptor& file,
                                                    const std::string& fileName, const std::string& where,
                                                    int track) {
    platform::OwnedDescriptor own(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    if (!own) refuseVideo(fileName, where, std::string("it cannot be read again: ") + std::strerror(errno));
    std::string why;
    std::unique_ptr<platform::VideoDecoder> decoder =
        platform::VideoDecoder::open(std::move(own), fileName, track, &why);
    if (!decoder) refuseVideo(fileName, where, why);
    return decoder;
}

}  // namespace

class _Video_private : public Ogre::RenderTargetListener, public ResourceAlloc, public AbstractTimeStampTriggerer {
public:
    explicit _Video_private(const std::string& name) : AbstractTimeStampTriggerer("Video", name), fileName(name) {}

    ~_Video_private() override {
        freeFrameBuffers();
        if (texture) {
            if (Ogre::RenderTarget* target = texture->getBuffer()->getRenderTarget()) target->removeListener(this);
            if (Ogre::TextureManager::getSingletonPtr()) Ogre::TextureManager::getSingleton().remove(texture);
        }
        decoder.reset();
        releaseCallback();
    }

    void pause() override {
        playing = false;
        pauseTime = now();
        decoder->pause(true);
    }

    void postRenderTargetUpdate(const Ogre::RenderTargetEvent& event) override {
        Ogre::RenderSystem* system = Ogre::Root::getSingleton().getRenderSystem();
        Ogre::Viewport* viewport = event.source->getViewport(0);
        system->_setViewport(viewport);
        system->_beginFrame();
        {
            std::lock_guard<std::recursive_mutex> lock(qv::core::renderLock());
            system->clearFrameBuffer(Ogre::FBT_COLOUR | Ogre::FBT_DEPTH, Ogre::ColourValue::Black, 1.0f);
            // A texture taken before the first advance shows the current frame.
            if (!frameBuffers) createFrameBuffers();
            if (frameBuffers)
                BinkTextures::draw(*frameBuffers, viewport, decoder->width(), decoder->height(), 0, 0, 1, 1, 1);
        }
        system->_endFrame();
        system->_disableTextureUnitsFrom(0);
    }

    // Creates the channel memory and decodes the current frame into it.
    void createFrameBuffers() {
        std::lock_guard<std::recursive_mutex> lock(qv::core::renderLock());
        frameBuffers = std::make_unique<BinkTextures>();
        BinkTextures::createShaders();
        decoder->getFrameBuffersInfo(frameBuffers->bink);
        BinkTextures::createTextures(*frameBuffers);
        BinkTextures::lockTextures(*frameBuffers);
        decoder->registerFrameBuffers(frameBuffers->bink);
        decoder->doFrame();
    }

    void freeFrameBuffers() {
        if (!frameBuffers) return;
        std::lock_guard<std::recursive_mutex> lock(qv::core::renderLock());
        BinkTextures::freeTextures(*frameBuffers);
        frameBuffers.reset();
    }

    void releaseCallback() {
        if (callbackState && callbackReference != -1) luaL_unref(callbackState, LUA_REGISTRYINDEX, callbackReference);
        callbackState = nullptr;
        callbackReference = -1;
    }

    // Errors of the callback are reported, not raised: a script's mistake
    // must not stop the video's own bookkeeping.
    void runCallback() {
        if (!callbackState || callbackReference == -1) return;
        lua_State* L = callbackState;
        const int top = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, callbackReference);
        if (lua_pcall(L, 0, 0, 0) != 0) qv::core::reportScriptErrorOnTop(L, "the callback of video " + fileName);
        lua_settop(L, top);
    }

    std::string fileName;
    // The file as it was opened, which every decoder of the video reads.
    platform::OwnedDescriptor file;
    std::string where;
    int soundTrack = 1;
    lua_State* callbackState = nullptr;
    int callbackReference = -1;
    std::unique_ptr<platform::VideoDecoder> decoder;
    Ogre::TexturePtr texture;
    std::unique_ptr<BinkTextures> frameBuffers;
    bool playing = false;
    bool loop = true;
    bool reopen = false;
    std::size_t largestSoundQueueOfClosed = 0;
};

int Video::soundTrackForLanguage(int language) {
    static const int tracks[] = {0, 1, 6, 2, 3, 4, 5, 7, 8, 9};
    return language >= 0 && language < 10 ? tracks[language] : 1;
}

Video::Video(const std::string& fileName) : d(std::make_unique<_Video_private>(fileName)) {
    VideoFile file = openVideoFile(fileName);
    d->file = std::move(file.descriptor);
    d->where = std::move(file.where);
    d->soundTrack = soundTrackForLanguage(qv::core::LocalizationManager::getInstance()->currentLanguage());
    d->decoder = openDecoder(d->file, d->fileName, d->where, d->soundTrack);
    d->decoder->pause(true);
}

Video::~Video() = default;

Ogre::TexturePtr Video::getTexture() {
    if (!d->texture) {
        d->texture = Ogre::TextureManager::getSingleton().createManual(
            "Rttex_" + d->fileName, Ogre::ResourceGroupManager::getSingleton().getWorldResourceGroupName(),
            Ogre::TEX_TYPE_2D, d->decoder->width(), d->decoder->height(), 1, 0, Ogre::PF_A8R8G8B8,
            Ogre::TU_RENDERTARGET);
        Ogre::RenderTarget* target = d->texture->getBuffer()->getRenderTarget();
        target->setAutoUpdated(false);
        target->addViewport(nullptr, 0, 0, 0, 1, 1);
        target->addListener(d.get());
        target->update();
    }
    return d->texture;
}

void Video::update() {
    platform::VideoDecoder& decoder = *d->decoder;
    if (decoder.frameNumber() == decoder.frameCount() && !d->loop) {
        stop();
        return;
    }
    if (decoder.waitForNext()) return;
    {
        std::lock_guard<std::recursive_mutex> lock(qv::core::renderLock());
        // The first frame is decoded with the frame buffers: it is the one
        // due now, and the next one comes at its own time.
        if (!d->frameBuffers) {
            d->createFrameBuffers();
        } else {
            BinkTextures::unlockTextures(*d->frameBuffers);
            decoder.nextFrame();
            if (!decoder.readError()) {
                BinkTextures::lockTextures(*d->frameBuffers);
                decoder.registerFrameBuffers(d->frameBuffers->bink);
                decoder.doFrame();
            }
        }
        // Late frames are dropped, the first of a play too: a slow game
        // frame after the play finds later ones due already.
        while (!decoder.readError() && decoder.shouldSkip()) {
            decoder.nextFrame();
            decoder.doFrame();
        }
    }
    // The last frame reached when its time is already over (a slow game
    // frame came after it ended): the video ends now rather than showing
    // it for a game frame more past its end. (Asked before the damage is
    // taken: finding the frames' end may find the file cut.)
    const bool over = !d->loop && decoder.frameRate() > 0 && decoder.currentFrameIsLast() &&
                      decoder.clockSeconds() >=
                          decoder.shownSeconds() + double(decoder.frameRateDivisor()) / decoder.frameRate();
    const std::string damage = decoder.takeDamage();
    if (!damage.empty()) qv::core::reportDataError(d->where, damage);
    if (decoder.readError()) {
        // The game ends on it: said first, with the file and why.
        qv::core::reportDataError(d->where, decoder.readErrorText() + "; the game ends (\"Disc Ejection\")");
        discEjection("bink read error");
    }
    if (over) {
        stop();
        return;
    }
    if (d->texture) {
        d->texture->getBuffer()->getRenderTarget()->update();
        const std::uint32_t rate = decoder.frameRateDivisor() ? decoder.frameRate() / decoder.frameRateDivisor() : 0;
        const std::uint32_t shown = decoder.frameNumber() > 0 ? decoder.frameNumber() - 1 : 0;
        d->update(rate ? double(float(shown) / float(rate)) : 0.0);
    }
}

void Video::play() {
    d->playing = true;
    if (d->reopen) {
        reopen();
        d->reopen = false;
    }
    d->decoder->pause(false);
    d->selectLanguageMarkers();
    d->startTimer();
}

void Video::pause() { d->pause(); }

void Video::stop() {
    if (d->playing) {
        d->pause();
        if (d->decoder->frameNumber() != d->decoder->frameCount()) d->reopen = true;
        d->decoder->gotoFrame(0);
        d->runCallback();
    }
    d->freeFrameBuffers();
    d->startTimer();
    SubtitlesManager::getInstance()->showText(false);
}

void Video::reopen() {
    d->decoder->setSoundOn(false);
    std::unique_ptr<platform::VideoDecoder> fresh = openDecoder(d->file, d->fileName, d->where, d->soundTrack);
    fresh->pause(true);
    if (d->frameBuffers) {
        const std::uint32_t current = d->decoder->frameNumber();
        const std::uint32_t previous = current > 0 ? current - 1 : 0;
        fresh->registerFrameBuffers(d->frameBuffers->bink);
        fresh->gotoFrame(previous);
    }
    d->largestSoundQueueOfClosed = std::max(d->largestSoundQueueOfClosed, d->decoder->largestSoundQueueBytes());
    d->decoder = std::move(fresh);
}

bool Video::isPlaying() const { return d->playing; }
void Video::setPlaying(bool playing) { d->playing = playing; }
bool Video::reopenNeeded() const { return d->reopen; }
void Video::setReopenNeeded(bool needed) { d->reopen = needed; }
bool Video::loop() const { return d->loop; }
void Video::setLoop(bool loop) { d->loop = loop; }
void Video::resumePlayback() { d->decoder->pause(false); }

void Video::setStopCallback(lua_State* L, int index) {
    d->releaseCallback();
    if (lua_isnoneornil(L, index)) return;
    lua_pushvalue(L, index);
    d->callbackReference = luaL_ref(L, LUA_REGISTRYINDEX);
    // Called later on the main thread, whichever coroutine registered it.
    d->callbackState = qv::core::LuaManager::getInstance()->getMainState();
}

bool Video::hasStopCallback() const { return d->callbackState && d->callbackReference != -1; }
void Video::clearStopCallback() { d->releaseCallback(); }

AbstractTimeStampTriggerer& Video::triggerer() { return *d; }
platform::VideoDecoder& Video::decoder() { return *d->decoder; }
const std::string& Video::fileName() const { return d->fileName; }
std::size_t Video::largestSoundQueueBytes() const {
    return std::max(d->largestSoundQueueOfClosed, d->decoder->largestSoundQueueBytes());
}

}  // namespace qv::resource
