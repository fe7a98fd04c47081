#pragma once
// OGRE with the GL render system and a small game window, the demo
// character's files in a resource location, a memory archive describing them,
// and the Lua classes of visuals and cameras registered.

#include "Quivrance/Core/Lua.h"
#include "resource/MemoryArchive.h"

#include <string>

namespace Ogre {
class SceneManager;
class RenderWindow;
}  // namespace Ogre

namespace qvtest {

// Identifiers in the memory archive.
constexpr const char* kCharacter = "demoCharacter";          // visual template
constexpr const char* kBrokenTemplate = "noMeshTemplate";    // visual without meshName
constexpr const char* kJumpBank = "demoCharacterJump";       // animation bank
constexpr const char* kOwnSkeletonBank = "demoCharacterOwn"; // bank of the mesh's own skeleton

void ensureVisualsEnvironment();
Ogre::SceneManager* scene();
Ogre::RenderWindow* window();
MemoryArchive& archive();
lua_State* lua();
std::string luaResult(const std::string& chunk);
// Renders one frame (frame listeners run with OGRE's own timing).
void renderFrame();
// A few frames of an entity of the mesh in the scene, with every animation
// it has playing past its end, looped and not; the entity goes again.
void showAndPlay(const std::string& mesh);
// Puts the default camera, which every test of the program shares, back as
// the camera manager makes it: the current camera, its node at the origin,
// unturned and unscaled, no offset from the node, no tracking, and the clip
// distances and field of view of a new OGRE camera.
void resetDefaultCamera();

}  // namespace qvtest
