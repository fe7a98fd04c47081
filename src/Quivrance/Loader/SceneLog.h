#pragma once
// The loaders' messages go to OGRE's default log at the normal level.

#include <string>

namespace qv::loader {

void logSceneMessage(const std::string& message);

}  // namespace qv::loader
