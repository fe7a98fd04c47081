#pragma once
// Calls from movies into Lua: scripts register coroutines per movie view,
// and a movie's ExternalInterface.call resumes each of them with the method
// name and the call's arguments (the only way from a movie to Lua; nothing
// goes back to the movie). The movie manager owns one handler and installs
// its external interface on the movie loader, so every movie view it makes
// calls it (makeFMovieEventsHandler makes this one).
//
// The user-event handler (state 7) it installs ignores the movie player's
// user events (mouse cursor shows and shapes): the game draws its own.
#include <cstddef>
#include <list>
#include <map>

#include "Gmv/Kernel/GPtr.h"
#include "Quivrance/Core/Lua.h"
#include "Quivrance/Resource/FMovies/FMovieEventsHandler.h"

class GMvMovieRoot;
struct GMvValue;

namespace qv::resource {

class FMovieLuaThreads : public FMovieEventsHandler {
public:
    FMovieLuaThreads();
    // Releases every registered thread.
    ~FMovieLuaThreads() override;
    FMovieLuaThreads(const FMovieLuaThreads&) = delete;
    FMovieLuaThreads& operator=(const FMovieLuaThreads&) = delete;

    // The states to install on the loader (types 9 and 7).
    GMvState* externalInterface() override;
    GMvState* userEventHandler() override;

    // Each registration retains the thread once in the Lua manager's thread
    // table; a thread may be registered more than once and is then resumed
    // once per registration.
    void registerThread(lua_State* thread, GMvMovieRoot* view);
    // Removes every registration of the thread for the view.
    void unregisterThread(lua_State* thread, GMvMovieRoot* view);
    // Removes every registration for the view (an overlay going away).
    void unregisterThreads(GMvMovieRoot* view);
    // Every registration of every view (reset, release).
    void unregisterAll();

    void registerFMovieThread(lua_State* thread, GMvMovieRoot* view) override { registerThread(thread, view); }
    void unregisterFMovieThread(lua_State* thread, GMvMovieRoot* view) override { unregisterThread(thread, view); }
    void unregisterFMovieThreads(GMvMovieRoot* view) override { unregisterThreads(view); }
    void unregisterAllFMovieThreads() override { unregisterAll(); }

    std::size_t threadCount(GMvMovieRoot* view) const;
    bool hasView(GMvMovieRoot* view) const { return threads.count(view) != 0; }

    // ExternalInterface.call of the view: resumes the view's coroutines in
    // order with (methodName, arguments...). A coroutine that yields stays
    // registered; one that ends, fails or was not waiting in a yield is
    // unregistered, its error dropped. One still running (it made its movie
    // call the game back while it handled a call) is said once, naming the
    // overlay's movie. Coroutines registered during the call
    // wait for the next one; one unregistered by an earlier coroutine of the
    // same call is skipped. A call with more arguments than a Lua call
    // takes is refused with a message, its listeners kept.
    void callback(GMvMovieRoot* view, const char* methodName, const GMvValue* args, unsigned argCount);

private:
    class ExternalInterface;
    class UserEventHandler;
    // Releases the thread once per entry of `thread` in the view's list and
    // removes those entries; the view's entry stays.
    void removeEntries(GMvMovieRoot* view, lua_State* thread);

    GPtr<ExternalInterface> external;
    GPtr<UserEventHandler> userEvents;
    std::map<GMvMovieRoot*, std::list<lua_State*>> threads;
};

}  // namespace qv::resource
