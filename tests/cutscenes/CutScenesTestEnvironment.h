#pragma once
// OGRE with the GL render system, the particle plug-in and a small game
// window; the demo character's files and the test's .scene and camera files
// in one resource location; a memory archive of descriptions; the animated
// camera loader and the Lua classes of visuals, cameras, emitters and
// cut-scenes.

#include "Quivrance/Core/Lua.h"
#include "resource/MemoryArchive.h"

#include <string>

namespace Ogre {
class SceneManager;
}

namespace qvtest {

// Identifiers in the memory archive.
constexpr const char* kCharacter = "demoCharacter";     // visual template
constexpr const char* kJumpBank = "demoCharacterJump";  // animation bank
constexpr const char* kSparks = "sparks";               // particle emitter template

void ensureCutScenesEnvironment();
Ogre::SceneManager* scene();
MemoryArchive& archive();
lua_State* lua();
// The results of the chunk as text ("error: ..." when it fails).
std::string luaResult(const std::string& chunk);
// Writes a file into the resource location and makes OGRE's group see it.
void writeAsset(const std::string& fileName, const std::string& text);

}  // namespace qvtest
