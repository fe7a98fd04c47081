// FMoviesManager.registerFMovieThread and FMoviesManager.unregisterFMovieThread
// (thread, overlay): the coroutines a movie's ExternalInterface.call resumes.
#include "Quivrance/Core/LuaArgumentErrors.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Resource/FMovies/FMovieEventsHandler.h"
#include "Quivrance/Resource/FMovies/FMovieOverlay.h"
#include "Quivrance/Resource/FMovies/FMoviesManager.h"

namespace qv::resource {

namespace {

struct ThreadAndView {
    lua_State* thread = nullptr;
    GMvMovieRoot* view = nullptr;  // null: nothing to do
};

// Argument 1 must be a thread. Argument 2 counts only as a userdata with a
// metatable, which must then be that of overlay handles (else the type error
// naming "FMovie"); anything else, nil included, asks for nothing. An
// overlay whose movie did not load has no view and never calls.
ThreadAndView threadAndView(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTHREAD);
    ThreadAndView found;
    found.thread = lua_tothread(L, 1);
    if (lua_type(L, 2) != LUA_TUSERDATA || !lua_getmetatable(L, 2)) return found;
    luaL_getmetatable(L, qv::core::luaTypeName<qv::core::Handle<FMovieOverlay>>());
    const bool overlayHandle = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (!overlayHandle) qv::core::luaArgumentTypeError(L, 2, "FMovie");
    if (FMovieOverlay* overlay = dynamic_cast<FMovieOverlay*>(qv::core::luaToCountedObject(L, 2)))
        found.view = overlay->view();
    return found;
}

// Registers or unregisters (per `operation`) the thread for the overlay.
template <void (FMovieEventsHandler::*operation)(lua_State*, GMvMovieRoot*)>
int threadOperation(lua_State* L, const char* call) {
    FMoviesManager::requireAvailable(call);
    const ThreadAndView argument = threadAndView(L);
    lua_settop(L, 0);
    if (argument.view)
        if (FMovieEventsHandler* handler = FMoviesManager::getInstance()->eventsHandler())
            (handler->*operation)(argument.thread, argument.view);
    return 0;
}

}  // namespace

int luaRegisterFMovieThread(lua_State* L) {
    return threadOperation<&FMovieEventsHandler::registerFMovieThread>(L, "FMoviesManager.registerFMovieThread");
}

int luaUnregisterFMovieThread(lua_State* L) {
    return threadOperation<&FMovieEventsHandler::unregisterFMovieThread>(L, "FMoviesManager.unregisterFMovieThread");
}

}  // namespace qv::resource
