#pragma once
#include <string>

namespace qv::ogre {

// OGRE's own media (its shadow-volume programs), which the engine registers
// as resource locations where OGRE needs them. They are not the game's data:
// a movie's names do not reach them, and the opened-files recorder does not
// copy them.
const std::string& ogreMediaFolder();

// Whether a resource location (a folder, by its name) lies in OGRE's media
// folder, links followed.
bool isOgreMediaLocation(const std::string& locationName);

// Whether the group has locations, all of them in OGRE's media folder.
bool isOgreMediaGroup(const std::string& group);

}  // namespace qv::ogre
