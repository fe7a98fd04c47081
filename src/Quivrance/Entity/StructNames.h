#pragma once

#include <string>
#include <vector>

#include "Quivrance/Core/Lua.h"

namespace qv {
namespace entity {

// The name of a struct's table, or of a table inside it, is the Lua
// expression that yields it ("StructManager.get(ID.main).items[1]"). The
// text is made when it is asked for ("__name__", tostring), not when the
// struct is made: a struct holds its tables' places instead, each a small
// table of its own step and the place it is in ("__place__": [1] ".items"
// or "[1]", [2] the place of the table it is in; for the struct itself its
// whole name at [1] and no [2]; [3] the whole name once asked for). Lua 5.1
// hashes a few of a long text's characters only, and the names of a deep
// struct differ at the others (".a[0].a[1]..." against ".a[1].a[0]..."):
// made as texts, each would be compared with all the names alike so far,
// and a struct of two arrays of two... at depth 17 took a minute. A table's
// place holds only the places above it, so a table a script keeps does not
// keep the whole struct.

// Pushes the name of the table at index: its "__name__" when it has one as
// text, else the name its place spells (kept in the place once made), else
// nil.
void pushStructName(lua_State* L, int table);

// Gives the tables a walk enters their places, the walk's paths saying each
// step. The value entered is on top of the stack; enter and leave pair.
class StructPlaces {
public:
    explicit StructPlaces(lua_State* state) : L(state) {}
    ~StructPlaces();
    StructPlaces(const StructPlaces&) = delete;
    StructPlaces& operator=(const StructPlaces&) = delete;

    void enter(const std::string& path);
    void leave();

private:
    lua_State* L;
    // Registry references to the places entered, outermost first, and the
    // length of each one's path.
    std::vector<int> m_places;
    std::vector<std::size_t> m_pathLengths;
};

} // namespace entity
} // namespace qv
