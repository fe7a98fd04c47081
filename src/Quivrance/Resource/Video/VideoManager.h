#pragma once
// The game's videos by identifier: linked from their XML descriptions on
// first request, advanced once per frame, paused and resumed with the game
// and stopped at a reset.

#include <map>
#include <memory>
#include <string>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Resource/LinkedResourceManager.h"
#include "Quivrance/Resource/Video/Video.h"

namespace qv::resource {

class _VideoManager_private;

// Videos are kept in identifier order: the per-frame update walks them so.
class VideoManager : public LinkedResourceManager<VideoManager, Video, std::map<std::string, qv::core::Handle<Video>>> {
public:
    // Video sound needs no set-up here: the video layer finds OpenAL itself.
    VideoManager();
    ~VideoManager() override;

    void link(const std::string& identifier) { getOrLink(identifier); }
    qv::core::Handle<Video> get(const std::string& identifier) { return getOrLink(identifier); }

    void update();
    void pauseAll();
    void resumeAll();
    // Game reset: callbacks dropped, videos stopped, unreferenced unlinked.
    void unlinkAll();

    // How many videos the last pause stopped (still waiting for a resume).
    std::size_t pausedCount() const;

    // Empties the table and the paused list, whoever else holds the videos.
    bool release() override;

    static void registerLuaClass();
    // Resource type 20 "Video" with this manager's operations.
    static ResourceType resourceType() { return registryOperations(TypeIds::Video); }

private:
    qv::core::Handle<Video> createResource(const std::string& identifier) override;

    std::unique_ptr<_VideoManager_private> d;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::VideoManager, "class qv::resource::VideoManager")
