#pragma once

#include <string>

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Entity/Declaration.h"

namespace qv {
namespace entity {

// A named record of game data: a Lua table shaped by a declaration, held in
// the registry. Unlinking a struct that scripts still hold empties it; their
// handles then see a fresh empty table.
class Struct : public core::ReferenceCounted<Struct> {
public:
    // Takes the table on top of the stack (pops it).
    Struct(lua_State* L, const core::Handle<Declaration>& declaration);
    ~Struct() override;

    // Pushes the struct's table, or a new empty table once emptied.
    void pushTable(lua_State* L) const;
    bool isEmpty() const { return m_reference == LUA_NOREF; }
    // Releases the table and the declaration.
    void empty();

    const core::Handle<Declaration>& declaration() const { return m_declaration; }

    // The class tables `Struct` and `Array`, and the handle metatable of structs.
    static void registerLuaClass(lua_State* L);

private:
    lua_State* m_state;
    int m_reference;
    core::Handle<Declaration> m_declaration;
};

} // namespace entity
} // namespace qv

QV_LUA_TYPENAME(qv::entity::Struct, "class qv::entity::Struct")
