#pragma once
// The one reader of the numbers scripts hand to the engine. Each use names
// the range it can hold; a number outside it is a Lua argument error naming
// the argument and what was expected ("bad argument #2 to 'setGravity'
// (number within 1e9 expected)"), raised before anything changes. NaN lies
// in no range (only a plain Lua value may hold it).
//
// What a value that is not a number does depends on what the call needs:
// - a number the call cannot do without (which event, key, slot, remote;
//   a z-order, an angle it sets) is required: missing, nil or not a number
//   is Lua's argument error "number expected, got TYPE" (luaRequiredNumber,
//   luaRequiredInteger), so that a misspelt constant is not taken for 0;
// - an optional number takes its default when missing or nil, and must be
//   a number otherwise (luaOptClampedInteger);
// - elsewhere, as the binding's own documentation says, a value that is not
//   a number reads as 0, as lua_tonumber reads it (luaCheckedNumber,
//   luaClampedInteger).
//
// OGRE and Bullet compute in single precision: a double such as 1e39 is an
// infinite float, and NaN or an infinity reaches their assertions (or an
// undefined conversion) at the next update.

#include "Quivrance/Core/Lua.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qv::core {

struct LuaNumberRange {
    double lowest;
    double highest;
    // The argument error's text: "finite number expected".
    const char* expected;
    // Only a number that stays a Lua value (a Vector3's field, a movie
    // variable) may be NaN.
    bool nanAllowed = false;

    bool holds(double value) const {
        return (value >= lowest && value <= highest) || (nanAllowed && std::isnan(value));
    }
};

// Every number, NaN included: values that stay Lua values, checked when they
// reach the engine.
inline constexpr LuaNumberRange kLuaValueNumber{-std::numeric_limits<double>::infinity(),
                                                std::numeric_limits<double>::infinity(), "number expected", true};
// Every number but NaN: a parameter the use clamps to its own range.
inline constexpr LuaNumberRange kClampedNumber{-std::numeric_limits<double>::infinity(),
                                               std::numeric_limits<double>::infinity(), "number expected"};
// Finite in single precision: angles, factors, colours, times OGRE computes with.
inline constexpr LuaNumberRange kFiniteNumber{-FLT_MAX, FLT_MAX, "finite number expected"};
inline constexpr LuaNumberRange kNonNegativeNumber{0.0, FLT_MAX, "finite number from 0 expected"};
// Above 0 (and not so small that single precision makes it 0).
inline constexpr LuaNumberRange kPositiveNumber{FLT_MIN, FLT_MAX, "positive finite number expected"};
// A coordinate of a place in the world (see NodePlacement.h for the reason).
inline constexpr LuaNumberRange kCoordinate{-1e18, 1e18, "position within 1e18 expected"};
// Accelerations, velocities, forces and impulses of the physics world: its
// bodies keep finite places and energies for days of game time.
inline constexpr LuaNumberRange kPhysicsRate{-1e9, 1e9, "number within 1e9 expected"};
// A share of a window or viewport (left, top, width, height).
inline constexpr LuaNumberRange kFraction{0.0, 1.0, "number from 0 to 1 expected"};
// A point or place in shares of the window that may lie outside it; the
// bound keeps it a whole number of pixels (and twips) once scaled.
inline constexpr LuaNumberRange kWindowPoint{-100.0, 100.0, "number from -100 to 100 expected"};

// Raises the argument error of the range (does not return).
[[noreturn]] inline void luaNumberOutOfRange(lua_State* L, int index, const LuaNumberRange& range) {
    luaL_argerror(L, index, range.expected);
    std::abort();  // not reached: luaL_argerror raises
}

// Argument index read as a number within range.
inline lua_Number luaCheckedNumber(lua_State* L, int index, const LuaNumberRange& range) {
    const lua_Number value = lua_tonumber(L, index);
    if (!range.holds(value)) luaNumberOutOfRange(L, index, range);
    return value;
}
inline float luaCheckedFloat(lua_State* L, int index, const LuaNumberRange& range = kFiniteNumber) {
    return static_cast<float>(luaCheckedNumber(L, index, range));
}

// A required argument: a number (Lua's "number expected" error otherwise)
// within range.
inline lua_Number luaRequiredNumber(lua_State* L, int index, const LuaNumberRange& range) {
    luaL_checknumber(L, index);
    return luaCheckedNumber(L, index, range);
}
inline float luaRequiredFloat(lua_State* L, int index, const LuaNumberRange& range = kFiniteNumber) {
    return static_cast<float>(luaRequiredNumber(L, index, range));
}

// An integer argument: truncated towards zero and held to T's range (NaN
// reads as 0), so that no script value makes an out-of-range conversion.
template <class T>
T luaClampedInteger(lua_State* L, int index) {
    const lua_Number value = lua_tonumber(L, index);
    if (std::isnan(value)) return 0;
    if (value <= lua_Number(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (value >= lua_Number(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// A required integer argument: a number but NaN (Lua's "number expected"
// error otherwise) read as luaClampedInteger reads it.
template <class T>
T luaRequiredInteger(lua_State* L, int index) {
    luaRequiredNumber(L, index, kClampedNumber);
    return luaClampedInteger<T>(L, index);
}

// An optional integer argument: the default when absent or nil; else a
// number (Lua's "number expected" error otherwise) read as
// luaClampedInteger reads it, where Lua's own conversion of 1e300 or NaN
// would be undefined.
template <class T>
T luaOptClampedInteger(lua_State* L, int index, T defaultValue) {
    if (lua_isnoneornil(L, index)) return defaultValue;
    luaL_checknumber(L, index);
    return luaClampedInteger<T>(L, index);
}

}  // namespace qv::core
