#pragma once
// The engine's manager of movies. It owns the movie player's loader with the
// states the game installs on it (files through OGRE's resource groups, the
// log, the translator, the movie calls into Lua), the renderer adapter over
// OGRE's render system, the movie-overlay templates (resource type 14
// "FMovieOverlay"), the list of live overlays and one render-queue listener
// that draws them over the scene.
//
// Every frame it advances each unpaused overlay; each time OGRE starts the
// overlay queue of a viewport that shows overlays it draws them, sorted by
// z-order: all of them in the main scene, only those of the template
// "subtitles" in the cut-scene overlay scene. With a render system that the
// adapter does not support, movies play but are not drawn.
//
// A template whose description names no movie, or whose movie does not
// load, stays linked and its overlays show nothing, their setters answering
// false; that is said as one data error of the description, with the
// player's reason ("Data error in hud.fmovie.xml (movie overlay hud): ...").

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Resource/FMovies/FMovieOverlayTemplate.h"
#include "Quivrance/Resource/LinkedResourceManager.h"

class AbstractGMvOgreRenderSystemAdapter;
class GMvMovieRoot;

struct GAllocatorStats;

namespace qv::resource {

class FMovieEventsHandler;
class FMovieOverlay;
class _FMoviesManager_private;

class FMoviesManager : public LinkedResourceManager<FMoviesManager, FMovieOverlayTemplate> {
public:
    FMoviesManager();
    ~FMoviesManager() override;

    // Advances every overlay that is not paused by the frame time (at most
    // one second), unless the manager is paused.
    void update(float frameTime);
    // Pauses every pausable overlay and remembers every overlay it saw;
    // resumeAll un-pauses those and forgets them.
    void pauseAll();
    void resumeAll();
    // The Lua pause: no overlay advances, all are still drawn.
    void setPaused(bool paused);
    bool isPaused() const;

    // A new overlay of the template: invisible, full-window, z-order 0.
    static qv::core::Handle<FMovieOverlay> instanciateFMovieOverlayFromTemplate(std::string identifier);

    // The resource type's operations.
    void linkTemplate(const std::string& identifier) { getOrLink(identifier); }
    qv::core::Handle<FMovieOverlayTemplate> getTemplate(const std::string& identifier) { return getOrLink(identifier); }
    void unlinkOverlayTemplate(const std::string& identifier) { unlink(identifier); }
    // Unlinks the templates no overlay uses, then tells the adapter.
    void unlinkUnreferenced() override;
    static ResourceType resourceType() { return registryOperations(TypeIds::FMovieOverlay); }

    // The game reset: the overlay lists are emptied (overlays scripts still
    // hold stay alive, silent), unused templates unlinked and every movie's
    // Lua threads unregistered. The TRC overlay is made again apart
    // (createTRCOverlay), after the subtitles are reloaded.
    void reset();
    // Deletes the overlay of the template "TRCOverlay" and, when the archive
    // has that identifier, makes it again (never advanced nor drawn).
    void createTRCOverlay();
    bool hasTRCOverlay() const;

    // Whether a point (fractions of the window, y from the bottom) hits a
    // shape of an overlay.
    bool hitTest(float x, float y);
    void unregisterFMovieThreads(GMvMovieRoot* view);
    // The movie calls into Lua (null once the manager is released).
    FMovieEventsHandler* eventsHandler() const;

    // The renderer's counts since the last call (zeros without a renderer).
    struct RenderStatistics {
        unsigned lines = 0, primitives = 0, masks = 0, triangles = 0;
    };
    RenderStatistics takeRenderStatistics();

    // The overlays drawn and advanced, in the order of the last draw.
    const std::list<FMovieOverlay*>& overlays() const;
    // The adapter (null without a supported render system).
    AbstractGMvOgreRenderSystemAdapter* adapter() const;
    // An overlay being destroyed leaves both lists.
    void forgetOverlay(FMovieOverlay* overlay);

    // Draws the overlays (the render-queue listener's work). subtitlesOnly
    // draws only the overlays of the template "subtitles".
    void drawOverlays(bool subtitlesOnly);

    void notify(qv::core::Statistics& statistics) override;
    // The movie player's memory in use as the statistics report it: the
    // allocator's block bytes (headers and level rounding included) taken
    // minus those given back, 0 when the counts disagree.
    static std::uint64_t memoryInUse(const GAllocatorStats& stats);
    // Unregisters the movies' threads, unlinks what only the table holds and
    // gives up the loader, the adapter and the listener.
    bool release() override;

    // The class table `FMoviesManager`.
    static void registerLuaClass();
    // Whether the manager exists and has not been released: the Lua calls
    // of the manager and of its overlays need it.
    static bool available();
    // Throws the error a Lua call (named by `call`) answers once the manager
    // is released.
    static void requireAvailable(const char* call);

private:
    qv::core::Handle<FMovieOverlayTemplate> createResource(const std::string& identifier) override;
    qv::core::Handle<FMovieOverlay> instantiate(const std::string& identifier, bool hidden);
    // One overlay's step of update: advanced unless paused, stalled or empty.
    void advanceOverlay(FMovieOverlay& overlay, float delta, unsigned catchUp);

    std::unique_ptr<_FMoviesManager_private> d;
};

}  // namespace qv::resource

QV_LUA_TYPENAME(qv::resource::FMoviesManager, "class qv::resource::FMoviesManager")
