#include "Quivrance/Resource/FMovies/SubtitlesManager.h"

#include <OGRE/OgreLogManager.h>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Resource/ArchiveManager.h"
#include "Quivrance/Resource/FMovies/FMovieOverlay.h"
#include "Quivrance/Resource/FMovies/FMoviesManager.h"

namespace qv::resource {

namespace {
const char* const kTemplate = "subtitles";
}  // namespace

struct SubtitlesManager::Overlay {
    qv::core::Handle<FMovieOverlay> handle;
};

// The constructor loads at once, so an instance made after shutDown holds no overlay.
SubtitlesManager::SubtitlesManager() : held(std::make_unique<Overlay>()) { loadOverlay(); }

SubtitlesManager::~SubtitlesManager() = default;

void SubtitlesManager::loadOverlay() {
    // The old overlay is dropped and the log flag cleared first, so a load that finds no template
    // leaves no stale overlay and its first skipped call is logged again.
    held->handle.release();
    missingLogged = false;
    // shutDownDone stops any new overlay, so dialogs and videos that call during shut-down don't
    // make the movie manager build one.
    if (shutDownDone || !ArchiveManager::current() || !ArchiveManager::contains(kTemplate)) return;
    held->handle = FMoviesManager::instanciateFMovieOverlayFromTemplate(kTemplate);
    if (held->handle.get()) held->handle->setVisible(false);
}

void SubtitlesManager::reset() { loadOverlay(); }

bool SubtitlesManager::release() {
    held->handle.release();
    return true;
}

void SubtitlesManager::shutDown() {
    shutDownDone = true;
    // The flag is set before release, so a later reset or a new instance makes nothing.
    if (SubtitlesManager* subtitles = peekInstance()) subtitles->release();
}

FMovieOverlay* SubtitlesManager::overlay() const { return held->handle.get(); }

template <class Arguments>
void SubtitlesManager::call(const std::string& method, const Arguments& arguments) {
    if (callsStandIn) {
        callsStandIn->invoke(method, arguments);
        return;
    }
    // Held for the call: the movie may call scripts that reset the game.
    if (const qv::core::Handle<FMovieOverlay> movie = held->handle; movie.get()) {
        movie->invoke(method, arguments);
        return;
    }
    if (missingLogged) return;
    missingLogged = true;
    if (auto* logs = Ogre::LogManager::getSingletonPtr())
        logs->logMessage("SubtitlesManager: the archive has no \"subtitles\" overlay; subtitles are not shown ('" +
                         method + "' skipped)");
}

void SubtitlesManager::showText(bool show) { call(show ? "showText" : "hideText", std::string()); }

void SubtitlesManager::setText(const std::u16string& text) { call("setText", std::vector<std::u16string>{text}); }

void SubtitlesManager::setTextPosition(const std::string& position) { call("setTextPosition", position); }

// ---- Lua class ---------------------------------------------------------------

namespace {

FMovieOverlay* subtitlesOverlay() { return SubtitlesManager::getInstance()->overlay(); }

// Argument 1 counts as a Lua truth value: nil and false hide, anything else shows; with no overlay
// nothing happens.
int luaSetVisible(lua_State* L) {
    const bool visible = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    if (FMovieOverlay* overlay = subtitlesOverlay()) overlay->setVisible(visible);
    return 0;
}

int luaIsVisible(lua_State* L) {
    FMovieOverlay* overlay = subtitlesOverlay();
    lua_settop(L, 0);
    // False when there is no overlay.
    lua_pushboolean(L, overlay && overlay->isVisible());
    return 1;
}

int luaChangeViewport(lua_State* L) {
    // The overlay clamps the shares to 0..1; NaN and infinities have no place.
    using qv::core::luaCheckedFloat;
    const float x = luaCheckedFloat(L, 1), y = luaCheckedFloat(L, 2);
    const float width = luaCheckedFloat(L, 3), height = luaCheckedFloat(L, 4);
    lua_settop(L, 0);
    if (FMovieOverlay* overlay = subtitlesOverlay()) overlay->changeViewport(x, y, width, height);
    return 0;
}

int luaSetZOrder(lua_State* L) {
    // With no overlay the value is dropped, and getZOrder then answers 0.
    const int zOrder = qv::core::luaClampedInteger<int>(L, 1);
    lua_settop(L, 0);
    if (FMovieOverlay* overlay = subtitlesOverlay()) overlay->setZOrder(zOrder);
    return 0;
}

int luaGetZOrder(lua_State* L) {
    FMovieOverlay* overlay = subtitlesOverlay();
    lua_settop(L, 0);
    lua_pushinteger(L, overlay ? overlay->getZOrder() : 0);
    return 1;
}

}  // namespace

// The five functions go on the main Lua state as the table SubtitlesManager, published once all
// are added.
void SubtitlesManager::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<SubtitlesManager>(), "SubtitlesManager");
    registrar.method<&luaSetVisible>("setVisible")
        .method<&luaIsVisible>("isVisible")
        .method<&luaChangeViewport>("changeViewport")
        .method<&luaSetZOrder>("setZOrder")
        .method<&luaGetZOrder>("getZOrder");
    registrar.publish();
}

}  // namespace qv::resource
