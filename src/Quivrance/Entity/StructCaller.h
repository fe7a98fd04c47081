#pragma once

#include <string>

#include "Quivrance/Entity/StructTraverser.h"

namespace qv {
namespace entity {

// Calls a script-function field (onLink, onUnlink) of every struct in a
// tree, with the struct as its only argument. In "after" mode the call
// follows the struct's fields, so nested structs are called first; in
// "before" mode the outer struct is called first. A failing handler is
// reported (core::reportScriptError) and the walk goes on: one failing
// handler must not stop the others. A struct that holds itself
// has its function called once per walk path; the repeat is skipped, since
// onUnlink runs during resets that must not stop half-way.
class StructCaller : public StructTraverser {
public:
    StructCaller(lua_State* state, const std::string& functionName, bool callAfterFields);

    bool enterArray(const std::string& path, void* node) override;
    bool enterStruct(const std::string& path, void* node) override;
    void leaveStruct(const std::string& path, void* node) override;
    void walkRefused(const std::string& path, const std::string& reason) override;

private:
    bool hasRegistryMetatable(const char* name);
    void call(const std::string& path);

    std::string m_functionName;
    bool m_after;
};

} // namespace entity
} // namespace qv
