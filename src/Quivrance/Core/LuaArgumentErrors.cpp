/*
 * Turns C++ type names into the short names scripts see, and raises Lua's standard type error with
 * them.
 */
#include "Quivrance/Core/LuaArgumentErrors.h"

#include <cstdlib>
#include <cstring>

namespace qv::core {

const char* luaShortTypeName(const char* typeName) {
    // "qv::resource::Sound" gives "Sound"; with no colon, "class Foo" gives "Foo".
    if (const char* colon = std::strrchr(typeName, ':')) return colon + 1;
    const char* blank = std::strrchr(typeName, ' ');
    return blank ? blank + 1 : typeName;
}

void luaArgumentTypeError(lua_State* L, int index, const char* expected) {
    luaL_typerror(L, index, luaShortTypeName(expected));
    std::abort();  // not reached: the error unwinds
}

}  // namespace qv::core
