#include "Quivrance/Resource/IndexLocations.h"

#include <sys/stat.h>
#include <tinyxml.h>

#include <algorithm>

#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "Platform/Files/ConfinedNames.h"
#include "Platform/Files/FileKinds.h"
#include "Platform/Files/RealPaths.h"

namespace qv::resource {

namespace {
// What an index in indexFolder names, as written: read from the index's
// folder, whatever it begins with. An empty folder is the working folder.
std::string namedPath(const std::string& indexFolder, const std::string& named) {
    return (indexFolder.empty() ? std::string(".") : indexFolder) + "/" + named;
}

// The same as the disk spells it, as the game's folder locations are found.
std::filesystem::path writtenOnDisk(const std::string& indexFolder, const std::string& named) {
    return qv::ogre::resolveCaseBlindPath(namedPath(indexFolder, named));
}

// The path as the file system sees it: lexically normal and absolute, with
// the Windows separators the data may use.
std::filesystem::path absoluteNormalPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    std::filesystem::path normal = std::filesystem::absolute(path).lexically_normal();
    // A folder's path keeps no trailing separator, so that paths compare by
    // their names alone.
    return normal.has_filename() ? normal : normal.parent_path();
}

bool isZipKind(const std::string& kind) { return kind == "Zip" || kind == "Arc"; }
}  // namespace

std::string indexFolderOf(const std::string& indexPath) {
    const size_t slash = indexPath.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : indexPath.substr(0, slash);
}

std::filesystem::path gameFolderOf(const std::string& indexPath) {
    const std::filesystem::path folder = absoluteNormalPath(indexFolderOf(qv::ogre::resolveCaseBlindPath(indexPath)));
    std::error_code error;
    const std::filesystem::path resolved = qv::platform::weaklyRealPath(folder, error);
    return error ? folder : resolved;
}

bool liesInGameFolder(const std::filesystem::path& gameFolder, const std::string& indexFolder,
                      const std::string& named) {
    return indexNameInGameFolder(gameFolder, indexFolder, named).has_value();
}

std::string outsideGameFolderText(const std::string& what, const std::string& named,
                                  const std::filesystem::path& gameFolder) {
    return "the " + what + " \"" + named + "\" lies outside the game's folder " + gameFolder.string();
}

std::filesystem::path includeFileOnDisk(const std::string& indexFolder, const std::string& named) {
    const std::filesystem::path onDisk = writtenOnDisk(indexFolder, named);
    std::error_code error;
    return std::filesystem::is_regular_file(onDisk, error) ? onDisk : std::filesystem::path();
}

std::string missingIncludeText(int line, const std::string& indexFolder, const std::string& named) {
    const std::string include = "line " + std::to_string(line) + ": the include \"" + named + "\"";
    // What it is, only to say it: nothing is opened by the name.
    struct stat there {};
    if (::stat(writtenOnDisk(indexFolder, named).c_str(), &there) == 0 && !S_ISREG(there.st_mode))
        return include + " is " + qv::platform::fileKindText(there.st_mode) + ", not a file";
    return include + " does not exist";
}

TiXmlElement* firstListedElement(TiXmlElement* list) {
    if (!list || !list->FirstChild()) return nullptr;
    return list->FirstChild()->ToElement();
}

std::string unreadListText(TiXmlElement* list) {
    if (!list || !list->FirstChild() || list->FirstChild()->ToElement() || !list->FirstChildElement())
        return std::string();
    const TiXmlNode* first = list->FirstChild();
    const std::string begins = first->ToComment() ? "a comment" : first->ToText() ? "text" : "something else";
    return "line " + std::to_string(list->Row()) + ": <" + list->ValueStr() + "> begins with " + begins +
           ": none of its elements is read (a list is read only when it begins with an element)";
}

std::filesystem::path locationFolderOnDisk(const std::string& indexFolder, const std::string& named) {
    const std::filesystem::path onDisk = writtenOnDisk(indexFolder, named);
    std::error_code error;
    return std::filesystem::is_directory(onDisk, error) ? onDisk : std::filesystem::path();
}

std::filesystem::path locationFileOnDisk(const std::string& indexFolder, const std::string& named) {
    // OGRE's zip archive opens the path as it stands.
    const std::filesystem::path onDisk = namedPath(indexFolder, named);
    std::error_code error;
    return std::filesystem::is_regular_file(onDisk, error) ? onDisk : std::filesystem::path();
}

std::string missingLocationText(int line, const std::string& kind, const std::string& indexFolder,
                                const std::string& named) {
    const bool zip = isZipKind(kind);
    const std::string where = "line " + std::to_string(line) + ": the " + (zip ? kind + " location " : "location ");
    const std::filesystem::path onDisk =
        zip ? std::filesystem::path(namedPath(indexFolder, named)) : writtenOnDisk(indexFolder, named);
    std::error_code error;
    if (std::filesystem::exists(onDisk, error))
        return where + "\"" + named + "\" is not a " + (zip ? "file" : "folder");
    std::string text = where + (zip ? "" : "folder ") + "\"" + named + "\" does not exist";
    if (!named.empty() && (named[0] == '/' || named[0] == '\\'))
        text += " in the index's folder (a location's path is relative to it, even one that begins with /)";
    return text;
}

std::string unreadableFileText(int line, const std::string& what, const std::string& named, std::string reason) {
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
    return "line " + std::to_string(line) + ": the " + what + " \"" + named + "\" cannot be read (" + reason + ")";
}

std::string unreadableLocationText(int line, const std::string& kind, const std::string& named, std::string reason) {
    return unreadableFileText(line, kind + " location", named, std::move(reason));
}

ListedLocations::Listing ListedLocations::list(const std::string& kind, const std::filesystem::path& onDisk,
                                               bool recursive, const std::string& indexPath, int line,
                                               const std::string& named) {
    std::error_code error;
    std::filesystem::path real = qv::platform::weaklyRealPath(absoluteNormalPath(onDisk.string()), error);
    if (error) real = absoluteNormalPath(onDisk.string());
    const std::string key = kind + (recursive ? " recursive " : " flat ") + real.generic_string();
    auto [first, added] = listed.try_emplace(key, First{indexPath, line});
    Listing listing;
    if (added) return listing;
    listing.repeated = true;
    if (!first->second.repeatSaid) {
        first->second.repeatSaid = true;
        listing.said = "line " + std::to_string(line) + ": the " + (isZipKind(kind) ? kind + " " : std::string()) +
                       "location \"" + named + "\" lists again that of line " +
                       std::to_string(first->second.line) + " of " + first->second.indexPath +
                       "; it is read once, however often it is listed";
    }
    return listing;
}

std::optional<std::string> indexNameInGameFolder(const std::filesystem::path& gameFolder,
                                                 const std::string& indexFolder, const std::string& named) {
    // A scheme or drive is refused whichever index names it: joined below
    // an included index's folder, "C:\x" would pass for a folder named "C:".
    const std::string_view written(named);
    const std::size_t first = std::min(written.find_first_not_of("/\\"), written.size());
    if (qv::platform::confineName(written.substr(first)).spelling == qv::platform::NameSpelling::Scheme)
        return std::nullopt;
    // The index's folder below the game's (the game's own, or that of an
    // included index, which lies in it).
    std::error_code error;
    const std::filesystem::path indexOnDisk =
        qv::platform::weaklyRealPath(std::filesystem::absolute(indexFolder.empty() ? "." : indexFolder), error);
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

}  // namespace qv::resource
