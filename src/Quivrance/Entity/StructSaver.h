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
// other engine objects, or a value of the wrong kind) are not written: a
// line without a value would make the whole text unloadable. NaN and the
// infinities are written as 0/0, 1/0 and -1/0, which read back as themselves.
// A struct that holds itself, nests too deep or holds a text longer than
// kMaxSaveStringBytes cannot be loaded back: saving it throws
// std::runtime_error naming the field.
class StructSaver : public StructTraverser {
public:
    explicit StructSaver(lua_State* state);

    void visitField(int type, const std::string& path, void* node) override;
    void walkRefused(const std::string& path, const std::string& reason) override;

    // Convenience: the text of the struct on top of the stack.
    std::string save();
};

// Lua string literal (double-quoted) whose value is exactly the given bytes.
std::string luaQuoted(const std::string& text);

// The six-significant-digit general form used for vector components.
std::string vectorComponentText(double value);

// A number as a save writes it: Lua's own format, or 0/0, 1/0 and -1/0.
std::string savedNumberText(lua_State* L, double value);

} // namespace entity
} // namespace qv
