#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace qv::resource {

// A folder location of an index (a <FileSystem> element, or any name read
// as one) names a folder relative to the index's own, even when it begins
// with a slash. One that is not there (a folder a build step makes, the step
// not run) would leave the game without its files in silence: the game says
// it once when it reads the index, and the archive tool refuses to pack it.
// An empty folder is a folder like any other. Both find the folder whatever
// its letter case and whichever slash separates its names, and the game
// reads it as the disk spells it, so that what the tool packs is what the
// plain game reads.

// The folder as the disk spells it, or an empty path when no folder has that
// name. An empty index folder is the working folder (an index given by its
// bare name).
std::filesystem::path locationFolderOnDisk(const std::string& indexFolder, const std::string& named);

// What is said of one that is not there: "line N: the location folder
// \"NAMED\" does not exist", or "line N: the location \"NAMED\" is not a
// folder" when something else has its name.
std::string missingLocationText(int line, const std::string& indexFolder, const std::string& named);

// The game's folder: the folder of the game's index (the one the game is
// given, not an included one), as the disk spells it, links resolved.
std::filesystem::path gameFolderOfIndex(const std::string& indexPath);

// A file or folder an index in indexFolder names (a location, an include, a
// localisation file or an entry's path) is joined to the index's folder, as
// locations are, and held to the game's folder by the one rule for the names
// data files choose (Platform/Files/ConfinedNames.h): a name that climbs
// above the game's folder, names a scheme or drive, or reaches a file or
// folder a symbolic link leads out of it, lies outside. The path below the
// game's folder ('/'-joined, as the disk spells it; empty for the game's
// folder itself), or nothing when the name lies outside.
std::optional<std::string> indexNameInGameFolder(const std::filesystem::path& gameFolder,
                                                 const std::string& indexFolder, const std::string& named);

// What is said of one outside: "the WHAT \"NAMED\" lies outside the game's
// folder GAME; it is not read".
std::string outsideGameFolderText(const std::string& what, const std::string& named,
                                  const std::filesystem::path& gameFolder);

}  // namespace qv::resource
