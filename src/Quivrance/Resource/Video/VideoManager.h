#pragma once
// The game's videos by identifier: linked from their XML descriptions on
// first request, advanced once per frame, paused and resumed with the game
// and stopped at a reset.

#include <memory>
#include <string>
#include <vector>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Resource/Resource.h"

namespace qv::resource {

class Video;
class _VideoManager_private;

class VideoManager : public qv::core::Manager<VideoManager> {
public:
    // Video sound needs no set-up here: the video layer finds OpenAL itself.
    VideoManager();
    ~VideoManager() override;

    qv::core::Handle<Video> getOrLink(const std::string& identifier);
    void link(const std::string& identifier);
    qv::core::Handle<Video> get(const std::string& identifier);
    // Only when nothing but the table holds the video.
    void unlink(const std::string& identifier);
    void unlinkUnreferenced();
    std::vector<std::string> linkedIdentifiers() const;

    void update();
    void pauseAll();
    void resumeAll();
    // Game reset: callbacks dropped, videos stopped, unreferenced unlinked.
    void unlinkAll();

    // How many videos the last pause stopped (still waiting for a resume).
    std::size_t pausedCount() const;

    void notify(qv::core::Statistics& statistics) override;
    bool release() override;

    static void registerLuaClass();
    // Resource type 20 "Video" with this manager's operations.
    static ResourceType resourceType();

private:
    std::unique_ptr<_VideoManager_private> d;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::VideoManager, "class qv::resource::VideoManager")
