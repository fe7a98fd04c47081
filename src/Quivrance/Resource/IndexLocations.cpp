#include "Quivrance/Resource/IndexLocations.h"

#include <tinyxml.h>

#include <algorithm>

#include "OgreChanges/CaseBlindFileSystemArchive.h"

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
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
    return error ? folder : resolved;
}

std::filesystem::path fileOnDisk(const std::string& indexFolder, const std::string& named) {
    // Links are followed as opening the file would follow them: a link in
    // the game's folder that leads out of it leads out.
    std::error_code error;
    const std::filesystem::path normal = absoluteNormalPath(writtenOnDisk(indexFolder, named));
    std::filesystem::path resolved = std::filesystem::weakly_canonical(normal, error);
    return error ? normal : resolved;
}

bool liesInGameFolder(const std::filesystem::path& gameFolder, const std::string& indexFolder,
                      const std::string& named) {
    const std::filesystem::path relative = fileOnDisk(indexFolder, named).lexically_relative(gameFolder);
    return !relative.empty() && *relative.begin() != "..";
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

std::string missingIncludeText(int line, const std::string& named) {
    return "line " + std::to_string(line) + ": the include \"" + named + "\" does not exist";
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

}  // namespace qv::resource
