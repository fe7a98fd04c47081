// A large library of honest OGRE scripts, as a game's media holds them:
// glsl programs (and a few assembler ones) with default parameters, material
// scripts over rich abstract bases whose passes refer to those programs and
// set their parameters, compositors, image fonts, overlays with templates and
// text areas, and particle systems, with the DDS textures they name. OGRE
// alone parses it without a word; so must the engine with its checks.
#pragma once

#include <string>

namespace qvbench {

struct ScriptLibrarySize {
    int programScripts = 30;   // each 4 vertex and 4 fragment glsl programs, each with its own source
    int materialScripts = 60;  // each an abstract base and 20 materials
    int particleScripts = 20;  // each 10 particle systems
    int overlayScripts = 20;   // each 2 templates and 4 overlays
};

// Writes the library into `folder` (made when missing); returns "" or what failed.
std::string writeHonestScriptLibrary(const std::string& folder, const ScriptLibrarySize& size = {});

}  // namespace qvbench
