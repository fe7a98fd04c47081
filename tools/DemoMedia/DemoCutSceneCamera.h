#pragma once
// The demo cut-scene's animated camera: one turn around the level's centre,
// looking at it, written as an animated-camera file.

#include <string>

namespace qv::tools {

// Writes the file at path; throws std::runtime_error when it cannot.
void writeDemoCutSceneCamera(const std::string& path, double seconds);

}  // namespace qv::tools
