#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Quivrance/Core/Lua.h"
#include "resource/MemoryArchive.h"

namespace qvtest {

// OGRE's root (no render system) with a "General" resource group over a
// temporary folder of generated Ogg files, the Lua host, the resource module
// and the sound manager on OpenAL's null output; brought up once.
void ensureSoundEngine();
// The folder the sound files are written to (in the "General" group).
const std::string& soundFolder();
// Writes an Ogg tone into the folder (name without folder) and makes OGRE see it.
void addOgg(const std::string& name, int channels, int rate, double seconds);
// Writes any bytes under name into the folder.
void addFile(const std::string& name, const std::string& bytes);
// The archive the descriptions come from.
MemoryArchive& archive();

lua_State* lua();
// Runs Lua code and returns its error message ("" when it succeeded).
std::string luaError(const std::string& code);
// Runs code that returns one value and gives it as text.
std::string luaResult(const std::string& code);

// OGRE log lines since the last call.
std::vector<std::string> takeLog();

// The subtitle clock the tests move by hand (milliseconds).
extern std::uint32_t clockMs;

// Every call the subtitles overlay received, as "function" or "function(arg)".
std::vector<std::string>& overlayCalls();

// Pumps the sound manager with dt until done() or about two seconds of real
// time passed (the null output plays in real time); true when done.
template <class Done>
bool pumpUntil(Done done, float dt = 0.02f);
bool pumpOnce(float dt);

template <class Done>
bool pumpUntil(Done done, float dt) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        pumpOnce(dt);
    }
    return done();
}

}  // namespace qvtest
