/*
 * Gives the Lua handle class Video its script methods. Each function checks that argument 1 is a
 * Video handle and forwards the call to it. setLoop takes the truthiness of argument 2, so nil or
 * a missing argument turns looping off. setStopCallback hands over stack index 2, where nil clears
 * the callback.
 */
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/Video/Video.h"

namespace qv::resource {

namespace {

using qv::core::luaCheckHandle;

int luaPlay(lua_State* L) {
    luaCheckHandle<Video>(L, 1)->play();
    return 0;
}

int luaPause(lua_State* L) {
    luaCheckHandle<Video>(L, 1)->pause();
    return 0;
}

int luaStop(lua_State* L) {
    luaCheckHandle<Video>(L, 1)->stop();
    return 0;
}

int luaSetLoop(lua_State* L) {
    luaCheckHandle<Video>(L, 1)->setLoop(lua_toboolean(L, 2) != 0);
    return 0;
}

int luaSetStopCallback(lua_State* L) {
    luaCheckHandle<Video>(L, 1)->setStopCallback(L, 2);
    return 0;
}

}  // namespace

void Video::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    // Registers five methods under the class name Video; publish runs once the chain is complete.
    auto registrar = qv::core::LuaClassRegistrar::forHandleClass<Video>(L, "Video");
    registrar.method<&luaPlay>("play")
        .method<&luaPause>("pause")
        .method<&luaStop>("stop")
        .method<&luaSetLoop>("setLoop")
        .method<&luaSetStopCallback>("setStopCallback");
    registrar.publish();
}

}  // namespace qv::resource
