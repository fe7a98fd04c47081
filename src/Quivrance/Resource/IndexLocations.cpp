#include "Quivrance/Resource/IndexLocations.h"

#include "OgreChanges/CaseBlindFileSystemArchive.h"

namespace qv::resource {

namespace {
// The location's path on disk as written: read from the index's folder,
// whatever it begins with, as the game's locations are.
std::filesystem::path writtenOnDisk(const std::string& indexFolder, const std::string& named) {
    return qv::ogre::resolveCaseBlindPath((indexFolder.empty() ? std::string(".") : indexFolder) + "/" + named);
}
}  // namespace

std::filesystem::path locationFolderOnDisk(const std::string& indexFolder, const std::string& named) {
    const std::filesystem::path onDisk = writtenOnDisk(indexFolder, named);
    std::error_code error;
    return std::filesystem::is_directory(onDisk, error) ? onDisk : std::filesystem::path();
}

std::string missingLocationText(int line, const std::string& indexFolder, const std::string& named) {
    const std::string where = "line " + std::to_string(line) + ": the location ";
    std::error_code error;
    if (std::filesystem::exists(writtenOnDisk(indexFolder, named), error))
        return where + "\"" + named + "\" is not a folder";
    std::string text = where + "folder \"" + named + "\" does not exist";
    if (!named.empty() && (named[0] == '/' || named[0] == '\\'))
        text += " in the index's folder (a location's path is relative to it, even one that begins with /)";
    return text;
}

}  // namespace qv::resource
