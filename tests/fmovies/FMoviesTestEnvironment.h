#pragma once
// One engine per test program: OGRE on its GL render system with the game
// window "Quivrance/Game" (160 x 120) showing the scene manager "default"
// through one camera (background dark blue), the Lua host, the resource
// module and an in-memory archive; movie files go into a folder of OGRE's
// "General" group.

#include <cstdint>
#include <string>
#include <vector>

#include "Quivrance/Core/Lua.h"
#include "resource/MemoryArchive.h"
#include "tools/SwfWriter/SwfWriter.h"

namespace fmoviestest {

struct Rgb {
    int r, g, b;
};
// The scene's background where no movie draws.
constexpr Rgb kBackground{25, 51, 76};

void ensureEngine();
qvtest::MemoryArchive& archive();
// Writes the movie file and lets OGRE see it.
void addMovieFile(const std::string& fileName, const qv::swf::Bytes& bytes);
// Adds the overlay template identifier naming the movie file.
void addOverlayTemplate(const std::string& identifier, const std::string& movieFile);

lua_State* lua();
// Runs Lua code; "" when it succeeded, else the error message.
std::string runLua(const std::string& code);
// Runs code that returns one value, as text (booleans "true"/"false").
std::string luaValue(const std::string& code);

// Renders one frame of the game window and reads it back.
struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // top row first
    Rgb at(int x, int y) const;
};
Frame renderFrame();
// Resizes the game window through the X server and tells OGRE.
void resizeGameWindow(unsigned width, unsigned height);
bool near(const Rgb& a, const Rgb& b, int tolerance = 24);

}  // namespace fmoviestest
