#include "Quivrance/Resource/IndexLocations.h"

#include "OgreChanges/CaseBlindFileSystemArchive.h"

namespace qv::resource {

std::filesystem::path locationFolderOnDisk(const std::string& indexFolder, const std::string& named) {
    // An index given by its bare name lies in the working folder.
    const std::string path = indexFolder.empty() ? named : indexFolder + "/" + named;
    const std::filesystem::path onDisk = qv::ogre::resolveCaseBlindPath(path);
    std::error_code error;
    return std::filesystem::is_directory(onDisk, error) ? onDisk : std::filesystem::path();
}

std::string missingLocationText(int line, const std::string& named) {
    return "line " + std::to_string(line) + ": the location folder \"" + named + "\" does not exist";
}

}  // namespace qv::resource
