#pragma once

#include "Quivrance/Entity/StructNames.h"
#include "Quivrance/Entity/StructTraverser.h"

namespace qv {
namespace entity {

// Turns the texts left by the setter into typed values and engine objects,
// gives every struct and array table its place, which names it after the Lua
// expression that yields it (StructNames.h), and its Struct or Array
// metatable.
class StructPolisher : public StructTraverser {
public:
    explicit StructPolisher(lua_State* state);

    bool enterArray(const std::string& path, void* node) override;
    void leaveArray(const std::string& path, void* node) override;
    bool enterStruct(const std::string& path, void* node) override;
    void leaveStruct(const std::string& path, void* node) override;
    void visitField(int type, const std::string& path, void* node) override;

private:
    void polishVisual(const std::string& path);

    StructPlaces m_places;
};

} // namespace entity
} // namespace qv
