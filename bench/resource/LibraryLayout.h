// The honest script library (HonestScriptLibrary.h) laid out as a game's
// media or OGRE's samples lay theirs out: over many folder locations in
// several groups, flat and recursive (a recursive location's scripts in
// subfolders of subfolders, the files they name by their bare name at its
// top), with groups of other files beside it ("General" among them, which
// the game searches first for every name) that hold some of the library's
// names and lack the others, in folders and in zips (each zip written twice:
// scrambled as the game's packages are, at PATH, and plain for OGRE alone,
// at PATH plus plainZipSuffix, with the same entries).
#pragma once

#include <string>

namespace qvbench {

inline const char* const plainZipSuffix = ".plain";

struct LaidOutLibrary {
    std::string layoutFile;  // one location a line: GROUP KIND flat|recursive PATH
    int locations = 0, groups = 0, folders = 0, zips = 0;
};

// Lays the library written in `library` out below `root` (made when missing)
// and writes the layout file there; returns "" or what failed.
std::string layOutLibrary(const std::string& library, const std::string& root, LaidOutLibrary& laidOut);

}  // namespace qvbench
