#pragma once

#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Entity/Struct.h"

// Registry keys of the entity layer's Lua metatables.
namespace qv {
namespace entity {

// Arrays have no engine class: their metatable is the registry entry "Array".
constexpr const char* kArrayTypeName = "Array";

inline const char* structTypeName() { return core::luaTypeName<Struct>(); }
inline const char* structHandleTypeName() { return core::luaTypeName<core::Handle<Struct>>(); }

} // namespace entity
} // namespace qv
