#pragma once
#include "Quivrance/Core/LuaArgumentErrors.h"
#include "Quivrance/Core/LuaBinding.h"
#include "Quivrance/Core/ReferenceCounted.h"

// Handles in Lua: a userdata holding one pointer to the object's counted base
// and owning one reference, released by the handle metatable's "__gc".
namespace qv::core {

// Low-level forms shared by every handle class.
void luaPushCountedObject(lua_State* L, AbstractReferenceCounted* object, const char* handleTypeName);
// The counted object of a handle userdata at index; null when the value is
// not a handle (a userdata of another kind, or not a userdata at all).
AbstractReferenceCounted* luaToCountedObject(lua_State* L, int index);

// Pushes the handle's object as a new userdata (count + 1 for it), with the
// metatable of Handle<T>; a null handle pushes nil. The handle given by value
// is released on return.
template <class T>
void luaPushHandle(Handle<T> handle, lua_State* L) {
    luaPushCountedObject(L, handle.get(), luaTypeName<Handle<T>>());
}

// A new handle to the object of the userdata at index. Null when the value
// is not a handle or not a T, instead of trusting the caller blindly.
template <class T>
Handle<T> luaToHandle(lua_State* L, int index) {
    return Handle<T>(dynamic_cast<T*>(luaToCountedObject(L, index)));
}

// As luaToHandle, but a value that is not a handle of a T raises the Lua
// argument error "T expected, got TYPE" (T's short name, "Sound").
template <class T>
Handle<T> luaCheckHandle(lua_State* L, int index) {
    Handle<T> handle = luaToHandle<T>(L, index);
    if (!handle) luaArgumentTypeError(L, index, luaTypeName<T>());
    return handle;
}

// Registers nothing but the class and handle metatables of T (see
// LuaClassRegistrar::forHandleClass for the whole registrar).
template <class T>
void createHandleClassMetatables(lua_State* L, const char* baseTypeName = "void") {
    createLuaClassMetatables(L, luaTypeName<T>(), nullptr, luaTypeName<Handle<T>>(), baseTypeName,
                             &luaHandleFinalise, &luaHandleReferenceCount);
}

}  // namespace qv::core
