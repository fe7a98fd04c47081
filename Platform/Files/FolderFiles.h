#pragma once
// The one listing of a folder of the game's data, shared by the game's
// folder locations and the archive tool that packs them, so that a packed
// game holds what its plain game lists.
//
// The walk follows no symbolic link to a folder: a folder a link leads to
// inside the listed folder is listed by its own path, one outside it is not
// the game's. Each file is so listed once, whatever links lead back into the
// folder (a "loop -> .." beside a "loop2 -> ../sub" would otherwise give
// some 2^40 paths), and a folder met again by its device and inode (a bind
// mount) is not walked again: the work goes with the files on disk. A
// symbolic link to a file is listed under its own name when the file lies
// inside the folder (ConfinedNames.h's placement); entries that are neither
// files nor folders (sockets, pipes, dangling links) are not listed. The
// names come from one reading of each folder (FolderReading.h), the disk's
// or the caller's kept readings.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Files/FolderReading.h"

namespace qv::platform {

struct FolderEntry {
    std::string path;  // relative to the folder listed, '/' between names
    bool isFolder = false;
};

// The reading of a folder below the folder walked ("" the folder itself,
// else its path relative to it, '/' between names, no '/' at the end).
using FolderReader = std::function<std::shared_ptr<const FolderReading>(const std::string& relativeFolder)>;

struct FolderWalk {
    // Below the folder as well (else its top alone).
    bool recursive = true;
    // Names beginning with '.' (hidden, as OGRE's folder archive leaves them)
    // are passed over, and so is everything below such a folder.
    bool skipHidden = false;
    // When set, receives the paths (relative to the folder listed) the walk
    // met but could not read, their path on disk being longer than the
    // system takes: neither they nor what lies below them is listed.
    std::vector<std::string>* pastPathLength = nullptr;
    // Where the folders' names come from: the disk (readFolder) when empty;
    // a caller that keeps readings of its folders passes them here.
    FolderReader reader;
};

// The files and folders of folder/subfolder (subfolder empty for the folder
// itself; names are relative to folder either way): the names at the top of
// folder first, then the others by path in byte order ("q/r/x" before
// "q/y"), the order the archive tool packs a location's files in. Nothing
// when subfolder is not a folder inside folder.
std::vector<FolderEntry> listFolder(const std::string& folder, const std::string& subfolder, const FolderWalk& walk);

// How the game and the archive tool say a path the walk could not read
// (FolderWalk::pastPathLength): the path as shown, cut in its middle when
// long, its length on disk and the system's bound, and what follows.
std::string pathPastLengthText(const std::string& shown, std::size_t bytesOnDisk);

}  // namespace qv::platform
