#pragma once

#include <string>

#include "Quivrance/Core/Lua.h"

namespace qv {
namespace entity {

// What a load passed over, for a report: the paths in the order met, the
// elements that follow one another in one array as one run
// ("self.bonus, self.team[2] to self.team[4]"), at most ten listed and the
// rest counted; "" when there was none.
struct PassedOver {
    std::string absent;        // what the struct has no field or element for
    std::string ofAnotherKind; // where it has one of another kind
    bool empty() const { return absent.empty() && ofAnotherKind.empty(); }
};

// Runs a save text (StructSaver's lines, self.path=value) against the struct
// (table or handle) at structIndex. Save files come from disk and may be
// hostile, so the text runs
// - in an environment holding only `self` and Vector3.new, with the string
//   methods out of reach;
// - under the budgets of SaveLimits.h (instructions, bytes allocated, time);
// - against a stand-in for the struct that takes only what the saver writes:
//   a value of its field's declared type (a number, a Vector3, a text of at
//   most kMaxSaveStringBytes or nil, a boolean). Whole struct and array
//   fields, engine objects and values no save writes (a table, a function,
//   a longer text) fail the load;
// - passing over what the struct does not hold, as the struct itself
//   ignores it: a save written under an older declaration loads what the
//   current one still has. Assignments to undeclared fields and to indexes
//   outside an array are dropped, and so is all a save reaches through them
//   (self.bonus.x when bonus is no longer declared, self.team[4].hp when
//   team holds 2 structs now). So is a field the declaration now has as
//   another kind: a value a save writes for one kind in a field of another
//   (self.best=2.5 where best is now a struct or a text), and all a save
//   reaches through a field that is no longer a struct or array
//   (self.bonus.points where bonus is now a number);
// - all or nothing: the assignments reach the struct only once the whole
//   text has run.
// Failures throw std::runtime_error with Lua's message or the budget that
// ran out; the struct is then unchanged.
PassedOver loadSaveText(lua_State* L, const std::string& text, int structIndex);

// Why a save never holds the value at index for a field of that type
// ("number expected, got string"), "" when it may: what the stand-in above
// does not take (passing the field over, or failing the load), and what the
// saver refuses to write.
std::string savedValueRefusal(lua_State* L, int type, int index);

} // namespace entity
} // namespace qv
