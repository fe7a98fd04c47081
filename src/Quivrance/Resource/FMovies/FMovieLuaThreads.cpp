#include "Quivrance/Resource/FMovies/FMovieLuaThreads.h"

#include <algorithm>

#include "Gmv/Player/GMvExternalInterface.h"
#include "Gmv/Player/GMvInputEvent.h"
#include "Gmv/Player/GMvMovieRoot.h"
#include "Gmv/Loader/GMvMovieDefImpl.h"
#include "Quivrance/Core/EndedEventThread.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/ErrorReport.h"

namespace qv::resource {

namespace {
qv::core::LuaManager& luaManager() { return *qv::core::LuaManager::getInstance(); }

// Host values as Lua sees them: null, undefined and wide strings are nil.
void pushValue(lua_State* L, const GMvValue& value) {
    switch (value.Type) {
    case GMvValue::VT_Boolean: lua_pushboolean(L, value.BValue); break;
    case GMvValue::VT_Number: lua_pushnumber(L, value.NValue); break;
    case GMvValue::VT_String: lua_pushstring(L, value.pString ? value.pString : ""); break;
    default: lua_pushnil(L); break;
    }
}

// The movie file of a view, which names its overlay in messages.
std::string movieFileOf(GMvMovieRoot* view) {
    const GMvMovieDefImpl* def = view ? view->GetMovieDef() : nullptr;
    const char* url = def ? def->GetFileURL() : nullptr;
    return url && *url ? std::string(url) : std::string("an unnamed movie");
}
}  // namespace

class FMovieLuaThreads::ExternalInterface : public GMvExternalInterface {
public:
    explicit ExternalInterface(FMovieLuaThreads* owner) : handler(owner) {}
    void Callback(GMvMovieRoot* movie, const char* methodName, const GMvValue* args, unsigned argCount) override {
        if (handler) handler->callback(movie, methodName, args, argCount);
    }
    // Views that outlive the handler keep the state; it then does nothing.
    FMovieLuaThreads* handler;
};

class FMovieLuaThreads::UserEventHandler : public GMvUserEventHandler {
public:
    void HandleEvent(GMvMovieRoot*, const GMvUserEvent&) override {}
};

FMovieLuaThreads::FMovieLuaThreads()
    : external(GPtr<ExternalInterface>::Adopt(new ExternalInterface(this))),
      userEvents(GPtr<UserEventHandler>::Adopt(new UserEventHandler())) {}

FMovieLuaThreads::~FMovieLuaThreads() {
    external->handler = nullptr;
    if (qv::core::LuaManager::peekInstance()) unregisterAll();
}

GMvState* FMovieLuaThreads::externalInterface() { return external.GetPtr(); }

GMvState* FMovieLuaThreads::userEventHandler() { return userEvents.GetPtr(); }

std::unique_ptr<FMovieEventsHandler> makeFMovieEventsHandler() { return std::make_unique<FMovieLuaThreads>(); }

void FMovieLuaThreads::registerThread(lua_State* thread, GMvMovieRoot* view) {
    threads[view].push_back(thread);
    luaManager().retainThread(thread);
}

void FMovieLuaThreads::removeEntries(GMvMovieRoot* view, lua_State* thread) {
    auto found = threads.find(view);
    if (found == threads.end()) return;
    const std::size_t before = found->second.size();
    found->second.remove(thread);
    for (std::size_t i = found->second.size(); i < before; ++i) luaManager().releaseThread(thread);
}

void FMovieLuaThreads::unregisterThread(lua_State* thread, GMvMovieRoot* view) {
    removeEntries(view, thread);
    auto found = threads.find(view);
    if (found != threads.end() && found->second.empty()) threads.erase(found);
}

void FMovieLuaThreads::unregisterThreads(GMvMovieRoot* view) {
    auto found = threads.find(view);
    if (found == threads.end()) return;
    const std::list<lua_State*> registered = std::move(found->second);
    threads.erase(found);
    for (lua_State* thread : registered) luaManager().releaseThread(thread);
}

void FMovieLuaThreads::unregisterAll() {
    while (!threads.empty()) unregisterThreads(threads.begin()->first);
}

std::size_t FMovieLuaThreads::threadCount(GMvMovieRoot* view) const {
    auto found = threads.find(view);
    return found == threads.end() ? 0 : found->second.size();
}

namespace {

// Lua's C stack holds about 8000 values; a few are the listener's own.
constexpr unsigned kMaxListenerArguments = 7900;

}  // namespace

void FMovieLuaThreads::callback(GMvMovieRoot* view, const char* methodName, const GMvValue* args,
                                   unsigned argCount) {
    auto found = threads.find(view);
    if (found == threads.end()) return;
    qv::core::LuaManager& lua = luaManager();
    // A call made while a coroutine runs (it invoked the movie) gives that
    // coroutine back its place as the current one afterwards.
    lua_State* const caller = lua.getCurrentState();
    const std::list<lua_State*> copy = found->second;
    for (lua_State* thread : copy) {
        // Looked up again each time: a resumed coroutine may have
        // unregistered threads or released the overlay itself.
        auto current = threads.find(view);
        if (current == threads.end()) break;
        std::list<lua_State*>& registered = current->second;
        if (std::find(registered.begin(), registered.end(), thread) == registered.end()) continue;
        if (lua_status(thread) != LUA_YIELD) {
            // Running (the caller itself), ended, never started or failed.
            // Running means it made its movie call the game back while it
            // handled a call: it loses its place for good, which its author
            // would otherwise only see as calls that stop arriving.
            lua_Debug frame;
            if (lua_status(thread) == 0 && lua_getstack(thread, 0, &frame))
                core::reportOnce("[FMovies] a Lua listener of the overlay of " + movieFileOf(view) +
                                 " made its movie call the game while it handled a call (\"" +
                                 std::string(methodName ? methodName : "") +
                                 "\"): it is unregistered and gets no more calls");
            removeEntries(view, thread);
            continue;
        }
        if (argCount > kMaxListenerArguments || !lua_checkstack(thread, int(argCount) + 2)) {
            // More arguments than a Lua call takes: the call is refused, the
            // listener kept for the next one.
            core::reportOnce("[FMovies] the movie's call \"" + std::string(methodName ? methodName : "") + "\" with " +
                             std::to_string(argCount) + " arguments is not delivered to its Lua listener (at most " +
                             std::to_string(kMaxListenerArguments) + ")");
            continue;
        }
        lua_pushstring(thread, methodName ? methodName : "");
        for (unsigned i = 0; i < argCount; ++i) pushValue(thread, args[i]);
        lua.setCurrentState(thread);
        const int result = lua_resume(thread, int(argCount) + 1);
        if (result == LUA_YIELD) continue;
        if (result != 0) core::reportScriptErrorOnTop(
                thread, core::endedEventThread("a movie listener thread of the overlay of " + movieFileOf(view)));
        removeEntries(view, thread);
    }
    lua.setCurrentState(caller);
}

}  // namespace qv::resource
