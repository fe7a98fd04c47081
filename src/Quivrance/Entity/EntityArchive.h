#pragma once

#include <string>

#include "Quivrance/Core/Lua.h"

namespace qv {
namespace entity {

// The entity layer's ways into the rest of the engine: descriptions come
// from the current archive, Lua runs on the main state.

// The whole description of an identifier, read through the current archive.
std::string readDescription(const std::string& identifier);
// The format the current archive gives for a resource type: 1 XML, 2 binary.
int descriptionFormat(unsigned short type);

// For errors only (the archive may be the editor's, each question a round
// trip): whether the current archive says it has no description of the
// type under the identifier (false when it has one or cannot say) ...
bool archiveLacks(const std::string& identifier, unsigned short type);
// ... the archive's words for that ("the game's index index.xml has no
// <declaration> entry 'Score'", and an entry of that type differing only in
// case) ...
std::string missingDescriptionText(const std::string& identifier, unsigned short type);
// ... and the file an identifier's description lies in, as " (path)", or
// "" when the archive does not say.
std::string describedInText(const std::string& identifier);

lua_State* mainLuaState();

} // namespace entity
} // namespace qv
