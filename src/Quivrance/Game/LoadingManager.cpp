/*
 * Exposes the loading screen to Lua as the class LoadingManager with start, setViewport, stop and
 * isPlaying, each forwarding to whatever implementation the manager singleton holds at the time of
 * the call. Until setImplementation installs another, a built-in implementation only tracks a
 * playing flag. After release there is no implementation: the calls do nothing and isPlaying
 * reports false.
 */
#include "Quivrance/Game/LoadingManager.h"

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Game/GameServices.h"

namespace qv::game {

namespace {

// start and stop only set a flag; the name and viewport are ignored.
class DefaultImpl : public LoadingManagerImplInterface {
public:
    void start(const std::string&) override { mPlaying = true; }
    void stop() override { mPlaying = false; }
    bool isPlaying() override { return mPlaying; }
    void setViewport(float, float, float, float) override {}

private:
    bool mPlaying = false;
};

// Fetched on each call, so Lua always reaches the implementation installed at that moment.
LoadingManagerImplInterface* currentImplementation() {
    return core::Manager<LoadingManager>::getInstance()->implementation();
}

int luaStart(lua_State* L) {
    // lua_type tests the exact type, so a number or a missing argument gives an empty name.
    const std::string name = lua_type(L, 1) == LUA_TSTRING ? core::luaToString(L, 1) : std::string();
    lua_settop(L, 0);
    if (auto* implementation = currentImplementation())
        implementation->start(name);
    return 0;
}

int luaSetViewport(lua_State* L) {
    float values[4];
    // All four arguments are read before the stack is cleared and anything is forwarded.
    for (int i = 0; i < 4; ++i)
        values[i] = core::luaCheckedFloat(L, i + 1);
    lua_settop(L, 0);
    if (auto* implementation = currentImplementation())
        implementation->setViewport(values[0], values[1], values[2], values[3]);
    return 0;
}

int luaStop(lua_State* L) {
    lua_settop(L, 0);
    if (auto* implementation = currentImplementation())
        implementation->stop();
    return 0;
}

int luaIsPlaying(lua_State* L) {
    lua_settop(L, 0);
    auto* implementation = currentImplementation();
    // False both when nothing is playing and when no implementation exists.
    lua_pushboolean(L, implementation && implementation->isPlaying());
    return 1;
}

}  // namespace

LoadingManager::LoadingManager() : mImplementation(std::make_unique<DefaultImpl>()) {
    gameServices().ensureVideoManager();
}

LoadingManager::~LoadingManager() = default;

// Afterwards every Lua call sees a null implementation.
bool LoadingManager::release() {
    mImplementation.reset();
    return true;
}

// Takes ownership and deletes the previous one; passing null has the same effect as release.
void LoadingManager::setImplementation(LoadingManagerImplInterface* implementation) {
    mImplementation.reset(implementation);
}

void LoadingManager::registerLuaClass() {
    lua_State* L = core::Manager<core::LuaManager>::getInstance()->getMainState();
    core::LuaClassRegistrar registrar(L, core::luaTypeName<LoadingManager>(), "LoadingManager");
    registrar.method<&luaStart>("start");
    registrar.method<&luaSetViewport>("setViewport");
    registrar.method<&luaStop>("stop");
    registrar.method<&luaIsPlaying>("isPlaying");
    registrar.publish();
}

}  // namespace qv::game
