#pragma once
// Member functions as Lua functions. A bound class is a table of rows, as
// Lua's own luaL_Reg arrays are:
//
//   const LuaRow nodeRows[] = {
//       {"getPosition", luaMethod<&Ogre::Node::getPosition>},
//       {"yaw", luaGuarded<&nodeYaw>},  // a function of its own
//   };
//
// luaMethod<M> reads the object from argument 1 and M's parameters from the
// arguments after it (LuaArg), calls M and pushes its result (LuaResult), all
// under the guard that turns C++ exceptions into Lua errors. Every argument a
// script passes to a bound member goes through LuaArg, every object through
// its class's check: the one place where script input meets engine code.

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaArgumentErrors.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/LuaNumbers.h"
#include "Quivrance/Core/LuaTypeName.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qv::core {

// A row of a class table, as Lua's own luaL_Reg: a name and the function
// behind it (guarded, unless it cannot throw).
struct LuaRow {
    const char* name;
    lua_CFunction function;
};

// Adds every row to the class being registered, in order.
inline void addRows(LuaClassRegistrar& registrar, std::initializer_list<LuaRow> rows) {
    for (const LuaRow& row : rows) registrar.rawMethod(row.name, row.function);
}

// The name without its namespaces, as scripts know the class: the global
// "Vector3" for "class Ogre::Vector3".
template <class T>
inline const char* luaShortTypeName() {
    return luaShortTypeName(luaTypeName<T>());
}

// Reads an argument of type T at a stack index: `static T get(lua_State*, int)`.
// The engine's own types are below; each library adds those it binds.
template <class T, class Enable = void>
struct LuaArg;

// Pushes a result of type T: `static void push(lua_State*, const T&)`.
template <class T, class Enable = void>
struct LuaResult;

// Numbers: a value that is not a number reads as 0, as lua_tonumber does. A
// number that is not finite in single precision (NaN, an infinity, 1e39) is
// an argument error: the engine and OGRE take finite numbers only.
template <class T>
struct LuaArg<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static T get(lua_State* L, int index) { return static_cast<T>(luaCheckedNumber(L, index, kFiniteNumber)); }
};
template <class T>
struct LuaResult<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void push(lua_State* L, T value) { lua_pushnumber(L, lua_Number(value)); }
};
// Integers: truncated towards zero and held to T's range (NaN reads as 0).
template <class T>
struct LuaArg<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static T get(lua_State* L, int index) { return luaClampedInteger<T>(L, index); }
};
template <class T>
struct LuaResult<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void push(lua_State* L, T value) { lua_pushinteger(L, lua_Integer(value)); }
};
// Booleans: only nil and false are false.
template <>
struct LuaArg<bool> {
    static bool get(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
};
template <>
struct LuaResult<bool> {
    static void push(lua_State* L, bool value) { lua_pushboolean(L, value); }
};
// Text: strings and numbers; any other value reads as "".
template <>
struct LuaArg<std::string> {
    static std::string get(lua_State* L, int index) { return luaToString(L, index); }
};
template <>
struct LuaResult<std::string> {
    static void push(lua_State* L, const std::string& value) { luaPushString(L, value); }
};

namespace detail {

template <class Member>
struct MemberFunction;

template <class R, class C, class... A>
struct MemberFunction<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Arguments = std::tuple<std::decay_t<A>...>;
};
template <class R, class C, class... A>
struct MemberFunction<R (C::*)(A...) const> : MemberFunction<R (C::*)(A...)> {};

// Reads the arguments in order, from stack index 2 (1 is the object).
template <class Arguments, std::size_t... I>
Arguments readArguments(lua_State* L, std::index_sequence<I...>) {
    return Arguments{LuaArg<std::tuple_element_t<I, Arguments>>::get(L, int(I) + 2)...};
}

template <auto M>
int callMember(lua_State* L) {
    using Traits = MemberFunction<decltype(M)>;
    using Arguments = typename Traits::Arguments;
    auto* object = LuaArg<typename Traits::Class*>::get(L, 1);
    Arguments arguments =
        readArguments<Arguments>(L, std::make_index_sequence<std::tuple_size_v<Arguments>>{});
    auto call = [object](auto&... values) -> decltype(auto) { return (object->*M)(values...); };
    if constexpr (std::is_void_v<typename Traits::Result>) {
        std::apply(call, arguments);
        return 0;
    } else {
        LuaResult<std::decay_t<typename Traits::Result>>::push(L, std::apply(call, arguments));
        return 1;
    }
}

}  // namespace detail

// The Lua function of member function M (see the top of this file).
template <auto M>
int luaMethod(lua_State* L) {
    return luaGuarded<&detail::callMember<M>>(L);
}

// One overload of a member function, picked by its signature:
//   luaMethod<overload<void(const Ogre::Vector3&)>(&Ogre::Node::setPosition)>
template <class Signature, class C>
constexpr auto overload(Signature C::*member) {
    return member;
}

}  // namespace qv::core
