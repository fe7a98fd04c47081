// A large library of honest OGRE scripts, of the size and kinds a game's
// media holds (some 80 material scripts and 230 glsl files): glsl programs
// (and a few assembler ones) with default parameters, over sources that
// include shared files, some sources compiled twice with other defines and
// some programs no pass refers to; material scripts over rich abstract bases
// whose passes refer to those programs and set their parameters, with
// animated, cubic and aliased textures and layers showing a compositor's
// texture; compositors rendering the scene into textures of their own, image
// fonts, overlays with templates and text areas, and particle systems, with
// the DDS textures they name. OGRE alone parses it without a word; so must
// the engine with its checks.
#pragma once

#include <string>

namespace qvbench {

struct ScriptLibrarySize {
    int programScripts = 28;   // each 4 vertex and 4 fragment glsl programs, each with its own source, and 2 more
    int materialScripts = 80;  // each an abstract base and 20 materials
    int particleScripts = 20;  // each 10 particle systems
    int overlayScripts = 20;   // each 2 templates and 4 overlays
};

// Writes the library into `folder` (made when missing); returns "" or what failed.
std::string writeHonestScriptLibrary(const std::string& folder, const ScriptLibrarySize& size = {});

}  // namespace qvbench
