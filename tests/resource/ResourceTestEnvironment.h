#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/Resource.h"

namespace qvtest {

// OGRE's root (no render system, a silent log), the Lua host with an empty
// `config`, and the resource module, brought up once for the whole program.
void ensureEngine();

lua_State* lua();
// Runs Lua code in the main state; fails the test on a Lua error.
void runLua(const std::string& code);
// Runs Lua code and returns its error message ("" when it succeeded).
std::string luaError(const std::string& code);
// Sets config[key] to a Lua expression.
void setConfig(const std::string& key, const std::string& luaValue);
// Empties `config`; the next archive fopen reads the packed mode again.
void clearConfig();

// A fresh empty folder under the system's temporary folder.
std::string makeTempFolder();
void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);

// Test resource types that record every operation as "<op> <identifier>".
// Registered once under real names and numbers: "Visual" 3 (with get),
// "Decor" 8 (with get), "ParticleEmitter" 15 (no get).
std::vector<std::string>& operationLog();
void registerRecordingTypes();
// Identifiers currently "linked" in the recording types.
std::map<std::string, int>& recordingLinked();

// Lines that OGRE logged since the last call.
std::vector<std::string> takeOgreLog();

}  // namespace qvtest
