#pragma once
#include <string>
#include <string_view>

namespace qv::ogre {

// The file names the game's data chooses for OGRE to find (a material's
// textures, a program's or font's source, an affector's picture, an
// imported script, a .scene's mesh) are looked up by OGRE in the resource
// groups' locations: a name is a file's path below one of the locations (a
// recursive folder's files also by their bare names), never a path from the
// folder of the file that names it. OGRE 1.12 finds "../textures/wall.png"
// in no location, even when that folder lies in the game; the game's
// archives hold every name to its location or package
// (CaseBlindFileSystemArchive.h, Platform/Files/ConfinedNames.h), so such a
// name opens nothing. Its reader refuses it before anything is looked for,
// with why:
// - "lies outside the game's data": a drive or a scheme;
// - "is a place on the disk: ..." and what to write instead, for an absolute
//   path, which OGRE finds in no location either, even one in the game;
// - "climbs above its location with \"..\": ..." and what to write instead,
//   for a ".." above the name's first folder;
// - "" for any other name ("sub/../wall.png" is "wall.png").
std::string unlocatableNameReason(std::string_view name);

}  // namespace qv::ogre
