#pragma once

#include <unordered_set>

#include "Quivrance/Core/Lua.h"

namespace qv {
namespace entity {

// A walk over a struct (StructTraverser) meets its fields in the iteration
// order of the table its "__declaration__" holds: saves list their lines,
// the polisher makes engine objects and onLink functions run in that order.
// Structs were first made by copying their nested defaults whole,
// declarations included, so a struct nested d levels deep walked its
// declaration copied d times over, and Lua lays each copy of a table out
// anew from the order it is copied in: the saves games wrote list a nested
// struct's lines in the order of those copies. Structs now share their
// declarations instead of copying them; to walk as they always did, a
// struct nested d levels deep (d > 0) holds a walk order of its
// declaration: a table of the declaration's own entries (its descriptors,
// shared, not copied) laid out as d copies lay them out.
//
// A declaration's walk orders, each made once, are held apart from it, out
// of the scripts' reach: a declaration and its walk orders are plain tables
// (getmetatable gives nil), as scripts know them. The layouts of
// successive copies come round after a few copies (one copy more is laid
// out as one met before, and so are all after it), most declarations'
// after one, and a declaration holds its distinct walk orders only. A
// struct nested deeper than kDeepestWalkOrder levels walks the order of
// that depth, so that a declaration's walk orders cost at most that many
// copies of its own fields however deep its structs nest (layouts may take
// dozens of copies to come round): where they have not come round by then,
// the lines of structs nested deeper list in another order than copying
// gave them. A declaration whose fields a script changed, or a walk order a
// script changed through a nested struct's "__declaration__", has its
// orders made again for the structs made after; a table with a metatable
// of a script's own is held as it is.
constexpr int kDeepestWalkOrder = 8;

class DeclarationWalkOrders {
public:
    explicit DeclarationWalkOrders(lua_State* state) : L(state) {}

    // Pushes what a struct `depth` levels inside the table being made holds
    // as "__declaration__", for the declaration (or a walk order of one) at
    // index: at depth 0, or where the layouts come round to it, the
    // declaration's own table.
    void push(int declaration, int depth);

private:
    // Pushes the table holding the walk orders of the declaration at
    // index, made when it has none; false, pushing nothing, when the table
    // has a metatable of a script's own.
    bool pushOrders(int declaration);
    // Pushes the walk order of `depth` in the orders at index (the
    // declaration itself where the layouts come round to it), made when
    // missing; false, pushing nothing, when the declaration's keys, or the
    // entries of a walk order it needs, are no longer as they were made.
    bool pushMadeOrder(int declaration, int orders, int depth);
    // Makes the walk orders up to `depth`, or until the layouts come round.
    void makeOrders(int declaration, int orders, lua_Integer depth);
    // Whether the walk order at index holds the declaration's entries.
    bool standsAt(int declaration, int order);

    lua_State* L;
    // Declarations found keyed, and walk orders found holding their
    // declaration's entries, as they were made, while this table was made:
    // each is checked once.
    std::unordered_set<const void*> m_checked;
};

} // namespace entity
} // namespace qv
