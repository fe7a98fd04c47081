#pragma once
#include <cstddef>
#include <new>
#include <utility>

#include "Quivrance/Core/Lua.h"

// Every userdata the engine gives to scripts starts with a tag naming its
// kind, ahead of its payload. A metatable alone does not prove what a
// userdata holds: the debug library lets a script give any userdata (a file
// of the io library, a value of another class) the metatable of an engine
// class. The tag is a per-process secret mixed with the kind's name, so a
// script can neither read it nor write it into a userdata it made itself;
// a value whose tag or size does not match is refused, never dereferenced.
namespace qv::core {

// A new userdata of the kind with room for size bytes of payload (aligned as
// Lua aligns userdata); pushes it without metatable and returns its payload.
void* luaNewTaggedUserdata(lua_State* L, std::size_t size, const char* kind);
// The payload of the userdata at index when it was made by
// luaNewTaggedUserdata with this kind and size; null for any other value.
void* luaToTaggedUserdata(lua_State* L, int index, std::size_t size, const char* kind);

// Typed forms: the payload is a T constructed in place.
template <class T, class... Args>
T* luaNewTaggedValue(lua_State* L, const char* kind, Args&&... args) {
    static_assert(alignof(T) <= 8, "Lua aligns userdata payloads to 8 bytes");
    return new (luaNewTaggedUserdata(L, sizeof(T), kind)) T(std::forward<Args>(args)...);
}
template <class T>
T* luaToTaggedValue(lua_State* L, int index, const char* kind) {
    return static_cast<T*>(luaToTaggedUserdata(L, index, sizeof(T), kind));
}

// Makes the userdata at index hold no value of any kind from now on: the
// readers above return null for it. Finalisers call it before destroying a
// payload, since a script can call a "__gc" it reaches through getmetatable
// as often as it likes, and call methods on the value afterwards.
void luaRetireTaggedUserdata(lua_State* L, int index);

// The finaliser's work for a typed payload: destroys the T once, however
// often it is called.
template <class T>
void luaDestroyTaggedValue(lua_State* L, int index, const char* kind) {
    if (T* value = luaToTaggedValue<T>(L, index, kind)) {
        luaRetireTaggedUserdata(L, index);
        value->~T();
    }
}

}  // namespace qv::core
