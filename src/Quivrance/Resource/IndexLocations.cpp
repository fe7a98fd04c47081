#include "Quivrance/Resource/IndexLocations.h"

#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "Platform/Files/ConfinedNames.h"

#include <algorithm>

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

std::filesystem::path gameFolderOfIndex(const std::string& indexPath) {
    std::string onDisk = qv::ogre::resolveCaseBlindPath(indexPath);
    std::replace(onDisk.begin(), onDisk.end(), '\\', '/');
    const std::size_t slash = onDisk.rfind('/');
    std::filesystem::path folder =
        std::filesystem::absolute(slash == std::string::npos ? "." : onDisk.substr(0, slash + 1)).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
    return error ? folder : resolved;
}

std::optional<std::string> indexNameInGameFolder(const std::filesystem::path& gameFolder,
                                                 const std::string& indexFolder, const std::string& named) {
    // The index's folder below the game's (the game's own, or that of an
    // included index, which lies in it).
    std::error_code error;
    const std::filesystem::path indexOnDisk =
        std::filesystem::weakly_canonical(std::filesystem::absolute(indexFolder.empty() ? "." : indexFolder), error);
    if (error) return std::nullopt;
    std::string joined = indexOnDisk.lexically_relative(gameFolder).generic_string();
    if (joined == ".") joined.clear();
    // Joined as the index joins it: a name beginning with a slash is still
    // read in the index's folder.
    joined += "/" + named;
    const std::size_t start = std::min(joined.find_first_not_of("/\\"), joined.size());
    const qv::platform::ConfinedName confined = qv::platform::confineName(std::string_view(joined).substr(start));
    if (confined.leaves()) return std::nullopt;
    if (!confined) return std::string();  // the game's folder itself
    // As the disk spells it, as the game's folder archives find it.
    const std::string game = gameFolder.string();
    std::string onDisk =
        std::filesystem::path(qv::ogre::resolveCaseBlindPath(game + "/" + confined.path)).lexically_relative(game)
            .generic_string();
    if (onDisk.empty() || onDisk.compare(0, 2, "..") == 0) onDisk = confined.path;
    if (qv::platform::placeInFolder(game, onDisk) == qv::platform::Placement::Outside) return std::nullopt;
    return onDisk;
}

std::string outsideGameFolderText(const std::string& what, const std::string& named,
                                  const std::filesystem::path& gameFolder) {
    return "the " + what + " \"" + named + "\" lies outside the game's folder " + gameFolder.string() +
           "; it is not read";
}

}  // namespace qv::resource
