#include "Quivrance/Resource/Video/VideoManager.h"

#include <tinyxml.h>

#include <list>
#include <map>
#include <stdexcept>

#include "Quivrance/Core/InputStream.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/DescriptionSource.h"
#include "Quivrance/Resource/Sound/TimeStampTriggerer.h"
#include "Quivrance/Resource/Video/Video.h"

namespace qv::resource {

using qv::core::Handle;

class _VideoManager_private {
public:
    // Video sound goes through OpenAL: the sound system's context when it
    // has one current, else one the video layer opens when a video with a
    // sound track is first opened (so that the launcher's sound manager,
    // created later, is not preceded by a device of the video layer's own).

    std::list<Handle<Video>> paused;
};

namespace {

int luaGet(lua_State* L) {
    std::string identifier = qv::core::luaToString(L, 1);
    lua_settop(L, 0);
    qv::core::luaPushHandle(VideoManager::getInstance()->get(identifier), L);
    return 1;
}

int luaLink(lua_State* L) {
    VideoManager::getInstance()->link(qv::core::luaToString(L, 1));
    return 0;
}

int luaUnlink(lua_State* L) {
    VideoManager::getInstance()->unlink(qv::core::luaToString(L, 1));
    return 0;
}

}  // namespace

VideoManager::VideoManager() : LinkedResourceManager(Figures{"Video"}), d(std::make_unique<_VideoManager_private>()) {}
VideoManager::~VideoManager() = default;

Handle<Video> VideoManager::createResource(const std::string& identifier) {
    Handle<qv::core::Stream> stream = ArchiveManager::fopen(identifier);
    if (ArchiveManager::formatOf(Video::kTypeId) != FORMAT_XML)
        throw std::runtime_error("Video " + identifier + ": the archive's video descriptions are not XML");
    TiXmlDocument document;
    const std::string source = descriptionSource("video", identifier, *stream);
    qv::core::parseXml(document, stream->readAll(), source);
    TiXmlElement* description = document.FirstChildElement("video");
    if (!description) throw std::runtime_error("Video " + identifier + ": the description has no <video> element");
    TiXmlElement* file = description->FirstChildElement("binkVideo");
    const char* text = file ? file->GetText() : nullptr;

    Handle<Video> video(new Video(text ? text : ""));
    video->triggerer().loadMarkers(description, source);
    return video;
}

void VideoManager::update() {
    // A stop callback may unlink videos while they are being advanced: walk
    // a copy of the table that keeps each video alive for its step.
    std::vector<Handle<Video>> videos;
    for (const auto& entry : table().entries()) videos.push_back(entry.second);
    for (const Handle<Video>& video : videos) video->update();
}

void VideoManager::pauseAll() {
    for (const auto& entry : table().entries()) {
        if (!entry.second->isPlaying()) continue;
        entry.second->pause();
        d->paused.push_back(entry.second);
    }
}

void VideoManager::resumeAll() {
    const int language = qv::core::LocalizationManager::getInstance()->currentLanguage();
    for (const Handle<Video>& video : d->paused) {
        video->setPlaying(true);
        if (video->reopenNeeded()) {
            video->reopen();
            video->setReopenNeeded(false);
        }
        video->resumePlayback();
        AbstractTimeStampTriggerer& triggerer = video->triggerer();
        auto markers = triggerer.markers().find(language);
        if (markers != triggerer.markers().end() && !markers->second.empty()) triggerer.selectLanguageMarkers();
        triggerer.startTimer();
    }
    d->paused.clear();
}

void VideoManager::unlinkAll() {
    {
        // Kept alive while stopping; let go before counting references.
        std::vector<Handle<Video>> videos;
        for (const auto& entry : table().entries()) videos.push_back(entry.second);
        for (const Handle<Video>& video : videos) {
            video->clearStopCallback();
            video->stop();
        }
    }
    d->paused.clear();
    unlinkUnreferenced();
}

std::size_t VideoManager::pausedCount() const { return d->paused.size(); }

bool VideoManager::release() {
    d->paused.clear();
    table().clear();
    return true;
}

void VideoManager::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<VideoManager>(), "VideoManager");
    registrar.method<&luaGet>("get").method<&luaLink>("link").method<&luaUnlink>("unlink");
    registrar.publish();
}

}  // namespace qv::resource
