#pragma once

#include <string>
#include <vector>

#include "Quivrance/Core/Lua.h"
#include "Quivrance/Core/LuaTypeName.h"
#include "Quivrance/Core/ReferenceCounted.h"

namespace qv {
namespace entity {

// The shape of a struct, declared in XML Schema: a Lua table with
// "__name__" and one descriptor per field ("__type__", "__default__"),
// kept in the registry. It holds the declarations its fields nest, so that
// they live as long as it does, and its table of shared defaults, the
// default of every field or array element of its type in the declarations
// nesting it linked since its defaults last changed (StructInstances.h).
class Declaration : public core::ReferenceCounted<Declaration> {
public:
    // Takes the table on top of the stack (pops it).
    Declaration(lua_State* L, const std::string& identifier);
    ~Declaration() override;

    const std::string& identifier() const { return m_identifier; }
    void pushTable(lua_State* L) const;
    // Pushes the declaration's defaults as one table, made on first use and
    // the same table after, unless `recheck` finds that the defaults changed
    // since (a script's doing): then made again, the one before living on
    // where it is held. No script reaches it, and nothing writes into it
    // (structs are copies).
    void pushSharedDefaults(lua_State* L, bool recheck);
    void addDependency(const core::Handle<Declaration>& declaration) { m_dependencies.push_back(declaration); }
    const std::vector<core::Handle<Declaration>>& dependencies() const { return m_dependencies; }

private:
    lua_State* m_state;
    int m_reference;
    int m_sharedDefaults = LUA_NOREF;
    std::string m_identifier;
    std::vector<core::Handle<Declaration>> m_dependencies;
};

} // namespace entity
} // namespace qv

QV_LUA_TYPENAME(qv::entity::Declaration, "class qv::entity::Declaration")
