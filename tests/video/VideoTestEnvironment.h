#pragma once
// OGRE's root (no render system) with the "General" resource group over a
// scratch folder of generated videos, the Lua host, the resource module and
// an in-memory archive of video descriptions; brought up once per process.

#include <functional>
#include <string>

#include "Quivrance/Core/Lua.h"
#include "resource/MemoryArchive.h"
#include "video/VideoFixture.h"

namespace qvtest {

void ensureVideoEngine();
const std::string& videoFolder();
// Writes the video under name into the folder and lets OGRE see it.
void addVideo(const std::string& name, const qv::test::VideoSpec& spec);
// Adds the description of identifier naming file (no <binkVideo> when file is null).
void addVideoDescription(const std::string& identifier, const char* file, const std::string& extra = "");
MemoryArchive& videoArchive();
// Advances the linked videos a game frame at a time (5 ms apart) until
// done() or about two seconds passed; done() then.
bool pumpVideos(const std::function<bool()>& done);

lua_State* videoLua();
// Runs Lua code; "" when it succeeded, else the error message.
std::string runLua(const std::string& code);
// Runs code that returns one value, as text.
std::string luaValue(const std::string& code);

}  // namespace qvtest
