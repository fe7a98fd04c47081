#pragma once
#include <string>
#include <vector>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/Manager.h"

namespace qv::resource {

// The movie manager as the main loop, the pause and the reset see it. The
// movie resources fill these operations in; until then they do nothing.
// Whether it exists yet (the pause asks) is Manager::peekInstance() != null.
class FMoviesManager : public qv::core::Manager<FMoviesManager> {
public:
    FMoviesManager();

    // Advances every movie overlay that is not paused (seconds).
    void update(float frameTime);
    void pauseAll();
    void resumeAll();

    // Reset.
    void unlinkUnreferenced();
    void createTRCOverlay();
    std::vector<std::string> linkedIdentifiers() const;
    void unlinkOverlayTemplate(const std::string& identifier);
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::FMoviesManager, "class qv::resource::FMoviesManager")
