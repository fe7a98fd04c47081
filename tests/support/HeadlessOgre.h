#pragma once
// OGRE without a render system, for tests that need its resource groups,
// scene graph or scripts but draw nothing. Started once per program and kept
// until exit, as the engine keeps it.

#include <string>

namespace Ogre {
class Root;
}

namespace qvtest {

struct HeadlessOgreParts {
    // Buffers in memory: cameras, entities and manual meshes build vertex data.
    bool hardwareBuffers = false;
    // OGRE's default material, which Root::initialise would make.
    bool defaultMaterial = false;
    // The particle plug-in with the default material and the billboard
    // renderer, and the headless texture manager that lets material and
    // particle scripts that name textures parse.
    bool particles = false;
    // The overlay system (overlay managers and their element factories).
    bool overlays = false;
    // A scene manager named "default".
    bool defaultScene = false;
};

// The root, with the test log of startOgreTestLog(logName) and the parts
// asked for. A second call returns the same root and adds nothing.
Ogre::Root& startHeadlessOgre(const std::string& logName, const HeadlessOgreParts& parts = {});

}  // namespace qvtest
