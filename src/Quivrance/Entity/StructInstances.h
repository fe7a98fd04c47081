#pragma once

#include <cstdint>
#include <string>

#include "Quivrance/Core/Lua.h"

namespace qv {
namespace entity {

// A fresh struct is a copy of its declaration's defaults. Inside a
// declaration, the default of a nested struct field, and each struct
// element of an array's default, is not a copy: it is the nested
// declaration's table of defaults (makeSharedDefaults), shared by every
// field and element of that type. A declaration then costs in step with its
// own fields however deep its types nest and however many fields share a
// type; a fresh struct spells the shared tables out, a table of its own for
// every place it holds one (pushFreshStruct). A field whose "default" sets
// a nested struct, or an array's struct elements, has fresh ones of its own
// (the setter writes into them): reading that declaration costs what they
// hold, so a chain of such defaults costs the sum of its levels.
//
// No script reaches a shared table. A descriptor whose default is a table
// holds it apart, as declared, in its metatable, and a fresh struct copies
// it from there; read by a script ("__default__"), the default becomes a
// copy of its own, made then, and so does one a script assigns: what a
// script writes into a declaration's defaults is that declaration's alone,
// copied into its structs made after, never into another declaration's.
// Until it is read or assigned, a default held apart is no raw entry of its
// descriptor (rawget and pairs do not see it), and the descriptor's
// metatable is closed to scripts (getmetatable gives false); one a script
// sets raw (rawset) is the descriptor's own as well.
//
// A declaration nesting another holds the other's defaults as they stand
// when it is linked, as a fresh struct of the other made then would hold
// them: a script that changed them first (a field's "__default__" assigned,
// or read and changed inside, a field added or removed) has them in the
// declarations nesting it linked after, and in those only. A declaration
// linked before keeps what it holds, and so do its structs made after: its
// defaults are its own from its link on, and changing them is its own
// "__default__" to assign. A declaration's shared table is made when a
// declaration nesting it is first linked, and again when one is linked
// after the defaults it holds changed (sharedDefaultsStand); one already
// held lives on where it is held. Tables a script holds as defaults are
// copied into it, so that changing them later changes no declaration linked
// before.
//
// A fresh struct nested d levels deep holds a walk order of its
// declaration, not the declaration's own table: the order saves list its
// lines in (DeclarationWalkOrders.h).

// The most values one struct may hold: each field and array element, at
// every depth, and each nested struct, array or visual table one more (a
// struct of one array of 1048576 numbers, the most an array holds, holds
// 1048578). Nesting multiplies (a struct of two structs of two structs...):
// the values are reckoned from the declaration before anything is made. A
// struct of little but nested tables this large takes about half of Lua's
// 1 GiB; a save holds far fewer values than this.
constexpr std::uint64_t kMaxStructValues = std::uint64_t(1) << 21;

// Sets the field default on top of the stack (popped) into the descriptor at
// index: a table is held apart, as declared, anything else is its
// "__default__".
void setFieldDefault(lua_State* L, int descriptor);

// Pushes a table of the declaration's defaults as they stand, those held
// apart not copied, those a script holds copied, with "__declaration__" =
// the declaration's table (at index `declaration`). Tables a script holds
// as defaults that hold themselves, or more than kMaxStructValues values in
// all, are refused with a std::runtime_error naming the declaration
// `identifier`.
void makeSharedDefaults(lua_State* L, int declaration, const std::string& identifier);

// Whether the shared defaults at index `shared` are still those the
// declaration at index `declaration` would make now: each field's default
// the same value (a table a script holds never is), and no other field.
bool sharedDefaultsStand(lua_State* L, int declaration, int shared);

// How many values a fresh struct of the declaration at index would hold
// (as kMaxStructValues counts them), each shared table counted at every
// place that holds it and walked once; past `cap`, some number above it. Throws
// std::runtime_error when the defaults hold themselves or nest past any
// declaration's reach (a script changed them).
std::uint64_t freshStructValues(lua_State* L, int declaration, std::uint64_t cap);

// Pushes a fresh struct of the declaration at index: every field's default
// copied (shared tables once per place), "__declaration__" = the
// declaration's table itself, and the walk order of their depth in the
// structs nested in it. Tables marked "__nonClonable" (struct
// handles) are shared, as LuaManager's clone shares them. A struct of more
// than kMaxStructValues values is refused, before anything is made, with a
// std::runtime_error naming the declaration `identifier`.
void pushFreshStruct(lua_State* L, int declaration, const std::string& identifier);

} // namespace entity
} // namespace qv
