#pragma once
// The demo level's one mesh: a unit cube centred on its origin, with normals
// and texture coordinates. The level scales it into floors, walls, pillars
// and crates and gives each its own material.

#include <string>

namespace qv::tools {

// Writes `fileName` (naming the material `materialName`) into the existing
// directory. Needs OGRE's Root without render system, or makes one itself.
// Throws std::runtime_error (or OGRE's exception) on failure.
void writeDemoBoxMesh(const std::string& directory, const std::string& fileName, const std::string& materialName);

}  // namespace qv::tools
