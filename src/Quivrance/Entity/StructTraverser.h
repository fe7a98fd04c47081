#pragma once

#include <string>

#include <lua.hpp>

#include "Quivrance/Entity/StructFieldType.h"

namespace qv {
namespace entity {

// One depth-first walk over a struct's Lua table, driven by its declaration;
// each operation on structs (fill from XML, polish, call, save) is a visitor.
// The value being visited is always on top of the Lua stack. A node is
// whatever the visitor carries along (an XML element, the output text...).
class StructTraverser {
public:
    explicit StructTraverser(lua_State* state);
    virtual ~StructTraverser();

    virtual bool enterArray(const std::string& path, void* node);
    virtual void leaveArray(const std::string& path, void* node);
    virtual bool enterStruct(const std::string& path, void* node);
    virtual void leaveStruct(const std::string& path, void* node);
    virtual void visitField(int type, const std::string& path, void* node);
    virtual void* arrayElementNode(void* node, int index);
    virtual void* structFieldNode(void* node, const std::string& fieldName);

    // Walk the struct (or array) on top of the stack; the stack is left as
    // it was.
    void traverseStruct(const std::string& path, void* node);
    void traverseArray(const std::string& path, void* node);

    lua_State* state() const { return L; }

protected:
    lua_State* L;
};

} // namespace entity
} // namespace qv
