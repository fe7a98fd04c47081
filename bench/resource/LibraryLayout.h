// The honest script library (HonestScriptLibrary.h) laid out as a game's
// media or OGRE's samples lay theirs out: over many folder locations in
// several groups, flat and recursive (a recursive location's scripts in
// subfolders of subfolders, the files they name by their bare name at its
// top), with groups of other files beside it that hold some of the
// library's names and lack the others, in folders and in zips (each zip
// written twice: scrambled as the game's packages are, at PATH, and plain
// for OGRE alone, at PATH plus plainZipSuffix, with the same entries).
//
// The locations are written twice, alike: as the game's own index files
// (the game's index at the top, which lists "General"'s locations and
// includes one index a group, one of them including the last groups' from
// its folder), and as
// OGRE's samples list theirs, a resources.cfg of one section a group. The
// sections are named as the game names its groups: a folder location's
// group after the path of the index that lists it, a zip's after its file
// name ("General.zip" in "General").
#pragma once

#include <string>

namespace qvbench {

inline const char* const plainZipSuffix = ".plain";
// The resources.cfg key of a recursive folder location (OGRE's samples read
// "FileSystem" and "Zip" keys, flat).
inline const char* const recursiveFolderKey = "RecursiveFileSystem";

struct LaidOutLibrary {
    std::string indexFile;   // the game's index, which includes the others
    std::string configFile;  // OGRE alone's resources.cfg
    int locations = 0, groups = 0, folders = 0, zips = 0, indexFiles = 0;
};

// Lays the library written in `library` out below `root` (made when missing)
// and writes the index files and the resources.cfg there; returns "" or
// what failed.
std::string layOutLibrary(const std::string& library, const std::string& root, LaidOutLibrary& laidOut);

}  // namespace qvbench
