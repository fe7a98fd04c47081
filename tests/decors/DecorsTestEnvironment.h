#pragma once
// OGRE with the GL render system, the particle plug-in and a small game
// window, a memory archive whose descriptions each test adds, and the
// particle, spline and decor types and Lua classes registered.

#include "Quivrance/Core/Lua.h"
#include "resource/MemoryArchive.h"

#include <string>

namespace Ogre {
class SceneManager;
}

namespace qvtest {

void ensureDecorsEnvironment();
Ogre::SceneManager* scene();
MemoryArchive& archive();
lua_State* lua();
// The results of the chunk as text ("error: ..." when it fails).
std::string luaResult(const std::string& chunk);
// A resource location of files the tests write (.scene files).
std::string assetDirectory();
// Writes a file into the asset directory and makes OGRE's group see it.
void writeAsset(const std::string& fileName, const std::string& text);

// The location kinds "FileSystem" and "Zip" read by OGRE's own archives
// again, after a test that installed the engine's (its case-blind folders
// naming streams by their full path, its scrambled zips): each test sets up
// the archives it needs, in whatever order the tests run.
void useOgresOwnArchives();

// Particle-system templates made by the tests: one point emitter along +Y,
// speed 5, 100 particles per second, repeat delay 0.25 s.
constexpr const char* kSparks = "qvtest/Sparks";

}  // namespace qvtest
