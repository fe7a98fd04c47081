// The class table `FMoviesManager`: functions called without an object.
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Resource/FMovies/FMovieEventsHandler.h"
#include "Quivrance/Resource/FMovies/FMovieOverlay.h"
#include "Quivrance/Resource/FMovies/FMoviesManager.h"

namespace qv::resource {

namespace {

using qv::core::luaToString;

// Every Lua function below reaches the one manager instance through this.
FMoviesManager& manager() { return *FMoviesManager::getInstance(); }

// One result: the handle of a new overlay made from the template named by argument 1, converted to
// a string.
int luaInstanciateFMovieOverlayFromTemplate(lua_State* L) {
    qv::core::luaPushHandle(FMoviesManager::instanciateFMovieOverlayFromTemplate(luaToString(L, 1)), L);
    return 1;
}

// Both coordinates are fractions of the window, y counted from the bottom, checked as window
// points before the hit test; the one result is the boolean answer.
int luaHitTest(lua_State* L) {
    const float x = qv::core::luaCheckedFloat(L, 1, qv::core::kWindowPoint);
    const float y = qv::core::luaCheckedFloat(L, 2, qv::core::kWindowPoint);
    lua_pushboolean(L, manager().hitTest(x, y));
    return 1;
}

// One result: a table with the number fields lines, primitives, masks and triangles, counted since
// the previous call, since taking the figures starts the counts again; all four are 0 without a
// renderer.
int luaStatistics(lua_State* L) {
    const FMoviesManager::RenderStatistics figures = manager().takeRenderStatistics();
    lua_newtable(L);
    const std::pair<const char*, unsigned> fields[] = {
        {"lines", figures.lines}, {"primitives", figures.primitives}, {"masks", figures.masks},
        {"triangles", figures.triangles}};
    for (const auto& field : fields) {
        lua_pushnumber(L, field.second);
        lua_setfield(L, -2, field.first);
    }
    return 1;
}

// pause and resume set only the Lua pause: overlays stop or restart advancing but are drawn either
// way; neither reads arguments nor returns values.
int luaPause(lua_State*) {
    manager().setPaused(true);
    return 0;
}

int luaResume(lua_State*) {
    manager().setPaused(false);
    return 0;
}

}  // namespace

// The seven functions are added on the main Lua state first, and the table is published once they
// are all in place.
void FMoviesManager::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<FMoviesManager>(), "FMoviesManager");
    registrar.method<&luaInstanciateFMovieOverlayFromTemplate>("instanciateFMovieOverlayFromTemplate")
        .method<&luaRegisterFMovieThread>("registerFMovieThread")
        .method<&luaUnregisterFMovieThread>("unregisterFMovieThread")
        .method<&luaHitTest>("hitTest")
        .method<&luaStatistics>("statistics")
        .method<&luaPause>("pause")
        .method<&luaResume>("resume");
    registrar.publish();
}

}  // namespace qv::resource
