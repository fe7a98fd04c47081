#pragma once
// What the movie manager needs of the movie calls into Lua: the two states
// it installs on its loader (the external interface, type 9, and the
// user-event handler, type 7), the Lua threads that scripts register per
// movie, and their unregistering, which an overlay's destruction, the game
// reset and the manager's release ask for. FMovieLuaThreads is the handler.

#include <memory>

#include "Quivrance/Core/Lua.h"

class GMvMovieRoot;
class GMvState;

namespace qv::resource {

class FMovieEventsHandler {
public:
    virtual ~FMovieEventsHandler() = default;

    // The states to install on the loader; null installs none.
    virtual GMvState* externalInterface() = 0;
    virtual GMvState* userEventHandler() = 0;

    // A movie's calls resume the threads registered for it (once per
    // registration); unregistering a thread takes all its registrations.
    virtual void registerFMovieThread(lua_State* thread, GMvMovieRoot* view) = 0;
    virtual void unregisterFMovieThread(lua_State* thread, GMvMovieRoot* view) = 0;
    // Releases every thread registered for the movie and forgets the movie.
    virtual void unregisterFMovieThreads(GMvMovieRoot* view) = 0;
    // The same for every movie that has registered threads.
    virtual void unregisterAllFMovieThreads() = 0;
};

// The handler the manager's set-up makes.
std::unique_ptr<FMovieEventsHandler> makeFMovieEventsHandler();

// The Lua functions FMoviesManager.registerFMovieThread and
// FMoviesManager.unregisterFMovieThread (thread, overlay), on the movie
// manager's handler.
int luaRegisterFMovieThread(lua_State* L);
int luaUnregisterFMovieThread(lua_State* L);

}  // namespace qv::resource
