#pragma once

#include <string>

#include "Quivrance/Entity/StructTraverser.h"

namespace qv {
namespace entity {

// Writes a struct as Lua text, one assignment per field, of the form
// self.lives=3 or self.scores[0]=10; run with the global self set to a
// struct of the same declaration, the text assigns every value back.
// The node is the std::string the lines are appended to.
//
// Fields whose value has no text form (visuals, script functions and the
// other engine objects) are not written: a line without a value would make
// the whole text unloadable. NaN and the infinities are written as 0/0, 1/0
// and -1/0, which read back as themselves. A text that reads as a number in
// a number field is written as the number, a number in an identifier field
// as its text, as Lua itself converts them.
// What a save would not give back throws std::runtime_error naming the
// field: a struct that holds itself or nests too deep, a value a load
// would not take back (a text that is no number in a number field, a text
// longer than kMaxSaveStringBytes: savedValueRefusal), and a struct or array field
// holding a table no declaration made (whatIsNoStruct), whose fields the
// walk cannot know, or no table at all (nil, a number), which a load would
// leave as the struct then held. The nil elements of an array of arrays,
// which a declaration never fills, are nothing to save. A struct or array
// that a script moved into a field of another declaration or element type
// is written by its own (the walk knows no field's declared one); a load of
// it passes over what its target has no field or element for, or has as a
// field of another kind (a number saved where self.partner.name is a text).
class StructSaver : public StructTraverser {
public:
    explicit StructSaver(lua_State* state);

    bool enterStruct(const std::string& path, void* node) override;
    bool enterArray(const std::string& path, void* node) override;
    void visitField(int type, const std::string& path, void* node) override;
    void passOver(const std::string& path, int type) override;
    void walkRefused(const std::string& path, const std::string& reason) override;

    // Convenience: the text of the struct on top of the stack.
    std::string save();
};

// What the value at index is when it is no struct a declaration made (a
// struct handle or table whose "__declaration__" is a declaration's table):
// "an unlinked struct", "an array", "a table made from no declaration" or
// its Lua type name; nullptr when it is one. A save holds the fields a
// declaration lists: anything else would be saved, or loaded into, as
// nothing.
const char* whatIsNoStruct(lua_State* L, int index);

// Lua string literal (double-quoted) whose value is exactly the given bytes.
std::string luaQuoted(const std::string& text);

// A vector component as a save writes it, so that it loads back as the same
// single-precision component: six significant digits where they do (1.5,
// 0.1, 1e-05, as saves were always written), else the fewest that do
// (1234567, 0.33333334); NaN, the infinities and a negative zero as
// savedNumberText writes them.
std::string vectorComponentText(double value);

// A number as a save writes it: Lua's own format (14 significant digits)
// where that reads back to the same number, else the fewest digits that do
// (1/3 as 0.3333333333333333); 0/0, 1/0, -1/0 and 1/(-1/0) for NaN, the
// infinities and a negative zero.
std::string savedNumberText(lua_State* L, double value);

} // namespace entity
} // namespace qv
