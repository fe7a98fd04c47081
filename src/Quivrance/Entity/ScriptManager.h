#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "Quivrance/Core/Manager.h"
#include "Quivrance/Core/ReferenceCounted.h"
#include "Quivrance/Entity/ScriptFunction.h"

namespace qv {
namespace entity {

// Links script-function identifiers into ScriptFunction objects. A script
// that fails to load is replaced by a stand-by function that logs it, so
// the game goes on.
class ScriptManager : public core::Manager<ScriptManager> {
public:
    core::Handle<ScriptFunction> link(const std::string& identifier);
    // As link for the function the game starts from ("main"): the game
    // cannot start without it, so one that does not load throws
    // std::runtime_error with the reason instead of standing by.
    core::Handle<ScriptFunction> linkGameStart(const std::string& identifier);
    // Erases the identifier only when the map holds the only reference.
    void unlink(const std::string& identifier);
    void unlinkAll();
    // The game reset's step: the table forgets every function, held
    // elsewhere or not, so that whatever links an identifier afterwards gets
    // a function loaded in the new globals layer.
    void clearForReset();
    std::vector<std::string> linkedIdentifiers() const;
    bool isLinked(const std::string& identifier) const;

    void notify(core::Statistics& statistics) override;
    bool release() override;

    static void registerLuaClass(lua_State* L);

    // The chunk that stands in for a script that did not load.
    static std::string standByChunk(const std::string& identifier);

private:
    friend class core::Manager<ScriptManager>;
    ScriptManager() = default;
    core::Handle<ScriptFunction> linkLoading(const std::string& identifier, bool standByOnFailure);

    std::unordered_map<std::string, core::Handle<ScriptFunction>> m_functions;
};

} // namespace entity
} // namespace qv
