#pragma once

#include <string>
#include <vector>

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
    // it was. Scripts and save texts can make a struct hold itself or nest
    // without end: a value met again on its own walk path, a nesting deeper
    // than kMaxDepth or an array claiming more than kMaxArrayElements is not
    // walked into, and walkRefused says why.
    void traverseStruct(const std::string& path, void* node);
    void traverseArray(const std::string& path, void* node);

    // Called instead of walking into a value that cannot be walked; the
    // default throws std::runtime_error naming the path and the reason.
    virtual void walkRefused(const std::string& path, const std::string& reason);
    // Called instead of walking a struct or array (type FieldStruct or
    // FieldTable) whose place holds no table, the value on top (nil, a
    // number...); the default passes over it. The elements of an array of
    // arrays, which a declaration leaves nil, are passed over without it.
    virtual void passOver(const std::string& path, int type);

    lua_State* state() const { return L; }

    static constexpr size_t kMaxDepth = 100;
    static constexpr lua_Integer kMaxArrayElements = 1 << 20;

protected:
    lua_State* L;

private:
    // Tables and handles being walked, outermost first.
    std::vector<const void*> m_walking;
    friend class WalkScope;
};

} // namespace entity
} // namespace qv
