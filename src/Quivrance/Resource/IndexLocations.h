#pragma once
#include <filesystem>
#include <string>

namespace qv::resource {

// A folder location of an index (a <FileSystem> element, or any name read
// as one) names a folder relative to the index's own. One that is not there
// (a folder a build step makes, the step not run) would leave the game
// without its files in silence: the game says it once when it reads the
// index, and the archive tool refuses to pack it. An empty folder is a
// folder like any other.

// The folder as the disk spells it (found whatever its letter case, as the
// game's locations are), or an empty path when no folder has that name.
std::filesystem::path locationFolderOnDisk(const std::string& indexFolder, const std::string& named);

// What is said of one that is not there: "line N: the location folder
// \"NAMED\" does not exist".
std::string missingLocationText(int line, const std::string& named);

}  // namespace qv::resource
