// The Lua classes `FMovie` and `FMovieOverlay`, called on an overlay handle
// with the method-call syntax. Texts are read with the binding's string
// reader (numbers as text, other values ""), numbers through the checked
// reader (non-numbers 0), integers truncated, booleans by Lua truth.
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaHandle.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Resource/FMovies/FMovieOverlay.h"
#include "Quivrance/Resource/FMovies/FMoviesManager.h"
#include "Quivrance/Resource/Video/Video.h"

namespace qv::resource {

namespace {

using qv::core::luaCheckHandle;
using qv::core::luaToString;

// Overlays outlive the movie manager in scripts, but answer no call after it.
qv::core::Handle<FMovie> movieAt(lua_State* L) {
    // The manager check comes before the handle is read, so a call made after the manager is gone
    // is refused even when argument 1 is a valid overlay.
    FMoviesManager::requireAvailable("FMovie");
    // Argument 1 is the object that the method-call syntax passes, read as an FMovie handle so
    // that overlays are accepted.
    return luaCheckHandle<FMovie>(L, 1);
}
std::string textAt(lua_State* L, int index) { return luaToString(L, index); }
// A point of the window (mouse events), in shares of it.
float pointAt(lua_State* L, int index) { return qv::core::luaCheckedFloat(L, index, qv::core::kWindowPoint); }
// A number the movie clamps itself (viewport shares, background alpha).
float clampedAt(lua_State* L, int index) { return qv::core::luaCheckedFloat(L, index); }
// This one reader serves every integer argument: array indices and sizes, buttons, mouse numbers,
// key codes, cursor counts and z orders.
int integerAt(lua_State* L, int index) { return qv::core::luaClampedInteger<int>(L, index); }
// A movie variable: any number, NaN included, as ActionScript has it.
double variableAt(lua_State* L, int index) { return qv::core::luaCheckedNumber(L, index, qv::core::kLuaValueNumber); }
// This uses Lua truth: only nil and false are false, so 0 and "" both give true.
bool booleanAt(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

// Each push helper leaves one value and returns 1, the count of Lua results; the functions that
// push nothing return 0.
int pushBoolean(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}
int pushNumber(lua_State* L, double value) {
    lua_pushnumber(L, value);
    return 1;
}
int pushText(lua_State* L, const std::string& text) {
    qv::core::luaPushString(L, text);
    return 1;
}

// The argument order is self, path, then value. The setter's success flag comes back to Lua as a
// boolean.
int luaSetVariableBoolean(lua_State* L) { return pushBoolean(L, movieAt(L)->setVariableBoolean(textAt(L, 2), booleanAt(L, 3))); }
int luaGetVariableBoolean(lua_State* L) { return pushBoolean(L, movieAt(L)->getVariableBoolean(textAt(L, 2))); }
int luaSetVariableDouble(lua_State* L) {
    return pushBoolean(L, movieAt(L)->setVariableDouble(textAt(L, 2), variableAt(L, 3)));
}
int luaGetVariableDouble(lua_State* L) { return pushNumber(L, movieAt(L)->getVariableDouble(textAt(L, 2))); }
int luaSetVariableString(lua_State* L) { return pushBoolean(L, movieAt(L)->setVariableString(textAt(L, 2), textAt(L, 3))); }
int luaGetVariableString(lua_State* L) { return pushText(L, movieAt(L)->getVariableString(textAt(L, 2))); }

// The array functions take the index as argument 3 and the value as argument 4.
int luaSetVariableArrayBoolean(lua_State* L) {
    return pushBoolean(L, movieAt(L)->setVariableArrayBoolean(textAt(L, 2), integerAt(L, 3), booleanAt(L, 4)));
}
int luaGetVariableArrayBoolean(lua_State* L) {
    return pushBoolean(L, movieAt(L)->getVariableArrayBoolean(textAt(L, 2), integerAt(L, 3)));
}
int luaSetVariableArrayDouble(lua_State* L) {
    return pushBoolean(L, movieAt(L)->setVariableArrayDouble(textAt(L, 2), integerAt(L, 3), variableAt(L, 4)));
}
// Lua gets whatever the FMovie method returns, including its 1.0 when nothing was read.
int luaGetVariableArrayDouble(lua_State* L) {
    return pushNumber(L, movieAt(L)->getVariableArrayDouble(textAt(L, 2), integerAt(L, 3)));
}
int luaSetVariableArrayString(lua_State* L) {
    return pushBoolean(L, movieAt(L)->setVariableArrayString(textAt(L, 2), integerAt(L, 3), textAt(L, 4)));
}
int luaGetVariableArrayString(lua_State* L) {
    return pushText(L, movieAt(L)->getVariableArrayString(textAt(L, 2), integerAt(L, 3)));
}
int luaSetVariableArraySize(lua_State* L) {
    return pushBoolean(L, movieAt(L)->setVariableArraySize(textAt(L, 2), integerAt(L, 3)));
}
// The size is pushed as a Lua number (a double), not as an integer.
int luaGetVariableArraySize(lua_State* L) { return pushNumber(L, movieAt(L)->getVariableArraySize(textAt(L, 2))); }

// Only the text overload of invoke is bound. The wide-string overload has no Lua method here.
int luaInvoke(lua_State* L) { return pushText(L, movieAt(L)->invoke(textAt(L, 2), textAt(L, 3))); }

int luaMouseMove(lua_State* L) {
    // The order is x, y, then mouse number. Both coordinates go through the window-point reader,
    // not the clamped one.
    movieAt(L)->mouseMove(pointAt(L, 2), pointAt(L, 3), integerAt(L, 4));
    return 0;
}
int luaMousePress(lua_State* L) {
    // Here the button comes first, before the point, unlike mouseMove.
    movieAt(L)->mousePress(integerAt(L, 2), pointAt(L, 3), pointAt(L, 4), integerAt(L, 5));
    return 0;
}
int luaMouseRelease(lua_State* L) {
    movieAt(L)->mouseRelease(integerAt(L, 2), pointAt(L, 3), pointAt(L, 4), integerAt(L, 5));
    return 0;
}
int luaKeyPress(lua_State* L) {
    movieAt(L)->keyPress(integerAt(L, 2));
    return 0;
}
int luaKeyRelease(lua_State* L) {
    movieAt(L)->keyRelease(integerAt(L, 2));
    return 0;
}
int luaGetCursorCount(lua_State* L) { return pushNumber(L, movieAt(L)->getCursorCount()); }
int luaSetCursorCount(lua_State* L) {
    movieAt(L)->setCursorCount(integerAt(L, 2));
    return 0;
}

int luaSetVisible(lua_State* L) {
    movieAt(L)->setVisible(booleanAt(L, 2));
    return 0;
}
int luaIsVisible(lua_State* L) { return pushBoolean(L, movieAt(L)->isVisible()); }
int luaRestart(lua_State* L) {
    movieAt(L)->restart();
    return 0;
}
int luaIsPausable(lua_State* L) { return pushBoolean(L, movieAt(L)->isPausable()); }
int luaSetPausable(lua_State* L) {
    movieAt(L)->setPausable(booleanAt(L, 2));
    return 0;
}
// The boolean result, which is false when the movie exports no such image, is dropped, so the Lua
// call returns nothing. Argument 3 must be a Video handle.
int luaReplaceTextureByVideo(lua_State* L) {
    movieAt(L)->replaceTextureByVideo(textAt(L, 2), luaCheckHandle<Video>(L, 3));
    return 0;
}
// The alpha is read without a range, so values outside 0 to 1 reach the movie unchanged.
int luaSetBackgroundAlpha(lua_State* L) {
    movieAt(L)->setBackgroundAlpha(clampedAt(L, 2));
    return 0;
}

// These three methods need an overlay handle, and the availability message names FMovieOverlay
// instead.
qv::core::Handle<FMovieOverlay> overlayAt(lua_State* L) {
    FMoviesManager::requireAvailable("FMovieOverlay");
    return luaCheckHandle<FMovieOverlay>(L, 1);
}

int luaChangeViewport(lua_State* L) {
    // The four numbers are taken from arguments 2 to 5 in order and passed through unclamped.
    overlayAt(L)->changeViewport(clampedAt(L, 2), clampedAt(L, 3), clampedAt(L, 4), clampedAt(L, 5));
    return 0;
}
int luaSetZOrder(lua_State* L) {
    overlayAt(L)->setZOrder(integerAt(L, 2));
    return 0;
}
int luaGetZOrder(lua_State* L) { return pushNumber(L, overlayAt(L)->getZOrder()); }

}  // namespace

// Registers on the main Lua state. The method names become the Lua method names, each bound to the
// wrapper above.
void FMovie::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    qv::core::LuaClassRegistrar registrar(L, qv::core::luaTypeName<FMovie>(), "FMovie");
    registrar.method<&luaSetVariableBoolean>("setVariableBoolean")
        .method<&luaGetVariableBoolean>("getVariableBoolean")
        .method<&luaSetVariableDouble>("setVariableDouble")
        .method<&luaGetVariableDouble>("getVariableDouble")
        .method<&luaSetVariableString>("setVariableString")
        .method<&luaGetVariableString>("getVariableString")
        .method<&luaSetVariableArrayBoolean>("setVariableArrayBoolean")
        .method<&luaGetVariableArrayBoolean>("getVariableArrayBoolean")
        .method<&luaSetVariableArrayDouble>("setVariableArrayDouble")
        .method<&luaGetVariableArrayDouble>("getVariableArrayDouble")
        .method<&luaSetVariableArrayString>("setVariableArrayString")
        .method<&luaGetVariableArrayString>("getVariableArrayString")
        .method<&luaSetVariableArraySize>("setVariableArraySize")
        .method<&luaGetVariableArraySize>("getVariableArraySize")
        .method<&luaInvoke>("invoke")
        .method<&luaMouseMove>("mouseMove")
        .method<&luaMousePress>("mousePress")
        .method<&luaMouseRelease>("mouseRelease")
        .method<&luaKeyPress>("keyPress")
        .method<&luaKeyRelease>("keyRelease")
        .method<&luaGetCursorCount>("getCursorCount")
        .method<&luaSetCursorCount>("setCursorCount")
        .method<&luaSetVisible>("setVisible")
        .method<&luaIsVisible>("isVisible")
        .method<&luaRestart>("restart")
        .method<&luaIsPausable>("isPausable")
        .method<&luaSetPausable>("setPausable")
        .method<&luaReplaceTextureByVideo>("replaceTextureByVideo")
        .method<&luaSetBackgroundAlpha>("setBackgroundAlpha");
    // Called only after every method has been added to the registrar.
    registrar.publish();
}

void FMovieOverlay::registerLuaClass() {
    lua_State* L = qv::core::LuaManager::getInstance()->getMainState();
    // The overlay class is registered with FMovie's Lua type name, so it is built on the FMovie
    // class and adds only the three viewport and z-order methods.
    auto registrar =
        qv::core::LuaClassRegistrar::forHandleClass<FMovieOverlay>(L, "FMovieOverlay", qv::core::luaTypeName<FMovie>());
    registrar.method<&luaChangeViewport>("changeViewport")
        .method<&luaSetZOrder>("setZOrder")
        .method<&luaGetZOrder>("getZOrder");
    registrar.publish();
}

}  // namespace qv::resource
