// The Lua class `GameManager`: functions called with a dot that forward to
// the game manager, its input devices, its Lua threads and the Wii client.
//
// Every number these functions use names something (an event, a button or
// key code, a mask, a remote, an axis, a window side) and is required: a
// missing one, nil (a misspelt constant) or a text that is not a number is
// Lua's argument error naming the function, where reading it as 0 would
// bind key 0 or event 0 without a word. Two kinds may be left out: a
// controller argument (missing or nil reads as 0; given, it is a number),
// and the axis and the controller of a `bindMultiAxisEvent` entry
// ({device, axis, controller}, the device required): one the entry ends
// before reads as none (-1), an axis whose value is 0 and a remote never
// connected; one that is there is a number. A remote number is also within
// 0 to 4 (the client's extras reply has five bytes; its commands are a
// letter plus the remote). The two numbers of `_windowMoved` and the one of
// `disconnectWiimote` are not used and not read.
#include <OGRE/OgreRenderWindow.h>

#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Game/GameManager.h"
#include "Quivrance/Game/GameServices.h"

// The frame statistics are an OGRE value: pushed the way the OGRE bindings
// push them, so the class `RenderWindowFrameStats` reads them.
#include "Quivrance/Bindings/LuaOgreObjects.h"

namespace qv::game {

namespace {

GameManager& game() { return *core::Manager<GameManager>::getInstance(); }

int requiredInteger(lua_State* L, int index) { return core::luaRequiredInteger<int>(L, index); }

int controllerArgument(lua_State* L, int index) { return core::luaOptClampedInteger<int>(L, index, 0); }

constexpr lua_Number maxWindowSide = 16384;

// A Wii remote the client can be asked about or sent a command for.
int remoteArgument(lua_State* L, int index) {
    static constexpr core::LuaNumberRange kRemote{0, 4, "remote number out of range (0 to 4)"};
    return static_cast<int>(core::luaRequiredNumber(L, index, kRemote));
}

lua_State* threadArgument(lua_State* L, int index) {
    luaL_checktype(L, index, LUA_TTHREAD);
    return lua_tothread(L, index);
}

InputDevice deviceArgument(lua_State* L, int index) {
    return static_cast<InputDevice>(luaL_checkoption(L, index, nullptr, inputDeviceNames));
}

int luaPause(lua_State* L) {
    const bool paused = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    game().setInputPaused(paused);
    return 0;
}

int luaPauseGame(lua_State* L) {
    lua_settop(L, 0);
    game().pauseGame();
    return 0;
}

int luaResumeGame(lua_State* L) {
    lua_settop(L, 0);
    game().resumeGame();
    return 0;
}

int luaResetGame(lua_State* L) {
    const std::string text = lua_type(L, 1) == LUA_TSTRING ? core::luaToString(L, 1) : std::string();
    lua_settop(L, 0);
    game().requestReset(text);
    return 0;
}

int luaResetString(lua_State* L) {
    lua_settop(L, 0);
    core::luaPushString(L, game().takeResetString());
    return 1;
}

int luaExit(lua_State* L) {
    lua_settop(L, 0);
    game().exit();
    return 0;
}

int luaIsDeviceDataValid(lua_State* L) {
    const InputDevice device = deviceArgument(L, 1);
    const int controller = controllerArgument(L, 2);
    lua_settop(L, 0);
    lua_pushboolean(L, game().input().isDeviceDataValid(device, controller));
    return 1;
}

int luaBindButtonEvent(lua_State* L) {
    const int eventId = requiredInteger(L, 1);
    const InputDevice device = deviceArgument(L, 2);
    const int button = requiredInteger(L, 3);
    const int controller = controllerArgument(L, 4);
    // The state vectors have a fixed size per device.
    if (!InputDevices::buttonInRange(device, button))
        return luaL_argerror(L, 3, "button number out of range for this device");
    lua_settop(L, 0);
    game().input().bindButtonEvent(eventId, device, button, controller);
    return 0;
}

int luaRegisterThread(lua_State* L) {
    lua_State* thread = threadArgument(L, 1);
    const auto kind = static_cast<ThreadKind>(luaL_checkoption(L, 2, nullptr, threadKindNames));
    lua_settop(L, 0);
    game().threads().registerThread(thread, kind);
    return 0;
}

int luaDoNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

int luaFalse(lua_State* L) {
    lua_settop(L, 0);
    lua_pushboolean(L, 0);
    return 1;
}

int luaZero(lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, 0);
    return 1;
}

int luaRegisterButtonEventThread(lua_State* L) {
    lua_State* thread = threadArgument(L, 1);
    const int eventId = requiredInteger(L, 2);
    const int mask = requiredInteger(L, 3);
    lua_settop(L, 0);
    game().threads().registerButtonEventThread(thread, eventId, mask);
    return 0;
}

int luaRegisterMultiAxisEventThread(lua_State* L) {
    lua_State* thread = threadArgument(L, 1);
    const int eventId = requiredInteger(L, 2);
    lua_settop(L, 0);
    game().threads().registerMultiAxisEventThread(thread, eventId);
    return 0;
}

int luaUnregisterThread(lua_State* L) {
    lua_State* thread = threadArgument(L, 1);
    lua_settop(L, 0);
    game().threads().unregisterThread(thread);
    return 0;
}

int luaUnregisterButtonEventThread(lua_State* L) {
    lua_State* thread = threadArgument(L, 1);
    lua_settop(L, 0);
    game().threads().unregisterButtonEventThread(thread);
    return 0;
}

int luaUnregisterMultiAxisEventThread(lua_State* L) {
    lua_State* thread = threadArgument(L, 1);
    lua_settop(L, 0);
    game().threads().unregisterMultiAxisEventThread(thread);
    return 0;
}

int luaFrameStats(lua_State* L) {
    lua_settop(L, 0);
    bindings::luaPush(L, &game().frameStats());
    return 1;
}

int luaWindowMoved(lua_State* L) {
    lua_settop(L, 0);
    if (Ogre::RenderWindow* window = game().renderWindow())
        window->windowMovedOrResized();
    return 0;
}

// A window side the render system can make; 0 would also give the camera
// an aspect ratio of 0/0, which OGRE's frustum asserts on.
int windowSideArgument(lua_State* L, int index) {
    static constexpr core::LuaNumberRange kWindowSide{1, maxWindowSide, "window size out of range (1 to 16384)"};
    const lua_Number side = core::luaRequiredNumber(L, index, kWindowSide);
    return static_cast<int>(side);
}

int luaWindowResized(lua_State* L) {
    const int width = windowSideArgument(L, 1);
    const int height = windowSideArgument(L, 2);
    lua_settop(L, 0);
    if (Ogre::RenderWindow* window = game().renderWindow()) {
        window->resize(width, height);
        window->windowMovedOrResized();
    }
    gameServices().setCameraAspectRatio(static_cast<double>(width) / static_cast<double>(height));
    return 0;
}

int luaStartRumbleMotor(lua_State* L) {
    const int remote = remoteArgument(L, 1);
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (gameServices().wiiRemoteConnected(remote))
        gameServices().wiiSetRumble(remote, on);
    return 0;
}

int luaEnablePointer(lua_State* L) {
    const int remote = remoteArgument(L, 1);
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    gameServices().wiiEnablePointer(remote, on);
    return 0;
}

int luaIsPointerEnabled(lua_State* L) {
    const int remote = remoteArgument(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, gameServices().wiiPointerEnabled(remote));
    return 1;
}

int luaNewThread(lua_State* L) {
    if (lua_gettop(L) >= 2) {
        lua_settop(L, 0);
        lua_pushnil(L);
        return 1;
    }
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* thread = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, thread, 1);
    const bool yielded = core::Manager<core::LuaManager>::getInstance()->startThread(thread);
    if (!yielded) {
        lua_settop(L, 0);
        lua_pushnil(L);
        return 1;
    }
    lua_remove(L, 1);
    return 1;
}

// Lua's type error for the value on top of the stack, inside argument 2 (a
// table of event ids or of axis entries): the message names the value's
// own type.
int tableEntryTypeError(lua_State* L, const char* expected) {
    return luaL_argerror(L, 2, lua_pushfstring(L, "%s expected, got %s", expected, luaL_typename(L, -1)));
}

// The number on top of the stack, inside argument 2.
int tableEntryInteger(lua_State* L) {
    if (!lua_isnumber(L, -1))
        return tableEntryTypeError(L, "number");
    return core::luaClampedInteger<int>(L, -1);
}

int luaRegisterButtonEventsThread(lua_State* L) {
    lua_State* thread = threadArgument(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    const int mask = requiredInteger(L, 3);
    std::vector<int> ids;
    lua_pushnil(L);
    while (lua_next(L, 2) != 0) {
        ids.push_back(tableEntryInteger(L));
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    for (int id : ids)
        game().threads().registerButtonEventThread(thread, id, mask);
    return 0;
}

// The device name on top of the stack, one of the five: read as
// luaL_checkoption reads a device argument, its errors given for argument 2.
int axisDevice(lua_State* L) {
    const char* name = lua_tostring(L, -1);
    if (!name)
        return tableEntryTypeError(L, "string");
    for (int device = 0; inputDeviceNames[device]; ++device) {
        if (std::string(name) == inputDeviceNames[device])
            return device;
    }
    return luaL_argerror(L, 2, lua_pushfstring(L, "invalid option " LUA_QS, name));
}

int luaBindMultiAxisEvent(lua_State* L) {
    const int eventId = requiredInteger(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    MultiAxisBinding binding;
    lua_pushnil(L);
    while (lua_next(L, 2) != 0) {
        if (!lua_istable(L, -1))
            return tableEntryTypeError(L, "table");
        const int inner = lua_gettop(L);
        AxisSpecification spec;
        int position = 0;
        lua_pushnil(L);
        while (lua_next(L, inner) != 0) {
            if (position == 0)
                spec.device = axisDevice(L);
            else if (position == 1)
                spec.axis = tableEntryInteger(L);
            else if (position == 2)
                spec.controller = tableEntryInteger(L);
            ++position;
            lua_pop(L, 1);
        }
        // The device has no default: an entry without one is refused as a
        // missing device argument is.
        if (position == 0)
            return luaL_argerror(L, 2, "string expected, got no value");
        binding.push_back(spec);
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    game().threads().bindMultiAxisEvent(eventId, binding);
    return 0;
}

}  // namespace

void GameManager::registerLuaClass() {
    lua_State* L = core::Manager<core::LuaManager>::getInstance()->getMainState();
    core::LuaClassRegistrar registrar(L, core::luaTypeName<GameManager>(), "GameManager");
    registrar.method<&luaPause>("pause")
        .method<&luaPauseGame>("pauseGame")
        .method<&luaResumeGame>("resumeGame")
        .method<&luaResetGame>("resetGame")
        .method<&luaResetString>("resetString")
        .method<&luaExit>("exit")
        .method<&luaIsDeviceDataValid>("isDeviceDataValid")
        .method<&luaBindButtonEvent>("bindButtonEvent")
        .method<&luaRegisterThread>("registerThread")
        .method<&luaDoNothing>("calibrateWiiBoard")
        .method<&luaFalse>("isWiiboardLoaded")
        .method<&luaFalse>("isWiiboardConnected")
        .method<&luaZero>("getWiiboardBatteryLevel")
        .method<&luaRegisterButtonEventThread>("registerButtonEventThread")
        .method<&luaRegisterMultiAxisEventThread>("registerMultiAxixEventThread")
        .method<&luaUnregisterThread>("unregisterThread")
        .method<&luaUnregisterButtonEventThread>("unregisterButtonEventThread")
        .method<&luaUnregisterMultiAxisEventThread>("unregisterMultiAxixEventThread")
        .method<&luaFrameStats>("frameStats")
        .method<&luaWindowMoved>("_windowMoved")
        .method<&luaWindowResized>("_windowResized")
        .method<&luaStartRumbleMotor>("startRumbleMotor")
        .method<&luaEnablePointer>("enablePointer")
        .method<&luaIsPointerEnabled>("isPointerEnabled")
        .method<&luaDoNothing>("disconnectWiimote")
        .method<&luaNewThread>("newThread")
        .method<&luaRegisterButtonEventsThread>("registerButtonEventsThread")
        .method<&luaBindMultiAxisEvent>("bindMultiAxisEvent");
    // `wait` is the standard yield, as it was when the class was registered
    // (nil when the start script left no coroutine.yield that can be read).
    core::pushOptionalScriptGlobal(L, "coroutine");
    core::pushScriptField(L, -1, "yield");
    lua_remove(L, -2);
    registrar.field("wait");
    registrar.publish();
}

}  // namespace qv::game
