#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"

#include <OGRE/OgreArchiveManager.h>
#include <OGRE/OgreException.h>
#include <OGRE/OgreResourceGroupManager.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "OgreChanges/ResourceGroups.h"
#include "OgreChanges/ScriptsReadOnce.h"
#include "OgreChanges/SearchOrderListener.h"
#include "Platform/Files/ConfinedNames.h"
#include "Platform/Files/DataSizeBounds.h"
#include "Platform/Files/FolderFiles.h"
#include "Platform/Files/RealPaths.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/LocalizationFileError.h"
#include "Quivrance/Core/LocalizationLoopError.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/ConfigValues.h"
#include "Quivrance/Core/MessageBuilder.h"
#include "Quivrance/Core/RenderLock.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Loader/Checks/OpenedFileKind.h"
#include "Quivrance/Resource/IndexElementTypes.h"
#include "Quivrance/Resource/IndexIncludes.h"
#include "Quivrance/Resource/IndexLocations.h"
#include "Quivrance/Resource/LoadingListeners.h"
#include "Quivrance/Resource/PackageGroupNames.h"
#include "Quivrance/Resource/ResourceTypeIds.h"
#include "Quivrance/Resource/Scrambling.h"
#include "Quivrance/Resource/ZipArchive.h"
#include "Quivrance/Resource/ZipFileOpening.h"

namespace qv::resource {

namespace {
QvLoadingListener* theRecorder = nullptr;
// fopen's packed mode: `packedQuivrenceResources` as the first fopen of the
// process found it, whatever archive asked.
std::optional<bool> packedForOpen;

bool configBool(const char* key) { return qv::core::configSwitch(key); }

std::string textOf(const TiXmlElement* element) {
    const char* text = element->GetText();
    return text ? std::string(text) : std::string();
}

std::string fileNameOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string withoutExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// The current language's file of the texts an index names. The index was
// read: a language file that cannot be opened or does not run is a data
// error of the index at its line, and the game runs on with its texts'
// keys shown as they are, rather than ending the launch as an index that
// cannot be opened. So is one that switches the language back to itself
// while it loads, directly or through another language's file.
void loadLanguageFile(const std::string& path, const std::string& indexPath, int row) {
    const std::string file = "line " + std::to_string(row) + ": the <localization> file \"" + path + "\" ";
    const std::string outcome = "; the game runs on without its texts, each shown as its key";
    try {
        qv::core::LocalizationManager::getInstance()->loadFile(path);
    } catch (const qv::core::LocalizationFileError& error) {
        qv::core::reportDataError(indexPath, file + "cannot be opened: " + error.reason() + outcome);
    } catch (const qv::core::LocalizationLoopError& error) {
        qv::core::reportDataError(indexPath, file + "would load itself again without end: " + error.what() + outcome);
    } catch (const std::runtime_error& error) {
        qv::core::reportDataError(indexPath, file + "does not run as Lua: " + error.what() + outcome);
    }
}

// An index file whose text could not be opened or read, though its path was
// placed in the game's folder (its include's words say so).
class IndexTextUnopened : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sets OGRE's file-system search flag for the index load and clears it
// whatever way the load ends.
class SearchSuppression {
public:
    explicit SearchSuppression(bool suppressed) { qv::ogre::setFileSystemSearchSuppressed(suppressed); }
    ~SearchSuppression() { qv::ogre::setFileSystemSearchSuppressed(false); }
};
}  // namespace

const std::vector<std::pair<std::string, std::string>>& FileSystemWithXMLFATArchive::elementTypes() {
    return indexElementTypes();
}

QvLoadingListener* FileSystemWithXMLFATArchive::recorder() { return theRecorder; }

FileSystemWithXMLFATArchive::FileSystemWithXMLFATArchive(const std::string& indexPath) : indexFile(indexPath) {
    // The game's folder, its locations and their files are resolved below the folders found before: each
    // costs a look at the deepest of them on its way (a folder replaced since is forgotten) and its own new
    // names, not the whole path's links again. What is opened is judged where it leads when it is opened.
    const qv::platform::RealPathMemory realPaths;
    installArchiveFactories();
    gameFolder = gameFolderOf(indexPath);
    // Before any folder of the game is made an archive: each opens its
    // files from this one. Held by the name its folders are named by.
    heldGameFolder = qv::platform::holdFolder(indexFolderOf(qv::ogre::resolveCaseBlindPath(indexPath)));
    gameFiles = std::make_shared<const qv::platform::ConfinedFolder>(gameFolder.string());
    {
        SearchSuppression suppression(configBool("packedQuivrenceResources"));
        IndexReading reading;
        readFAT(indexPath, "", reading);
        refusePackagesNamedAsGameGroups();

        if (configBool("recordFilesOpened") && !theRecorder) {
            theRecorder = new QvLoadingListener(this);
            qv::ogre::installLoadingListener(theRecorder);
        } else {
            // OGRE keeps a plain pointer; the listener lives as long as the
            // process, one for every archive built.
            static QvSmoothLoader smoothLoader;
            qv::ogre::installLoadingListener(&smoothLoader);
        }
        qv::ogre::ScriptsReadOnce readOnce;
        // In the order the game searches them, so that a name two
        // locations' scripts define is the one the game would find first.
        qv::ogre::initialiseGroupsInSearchOrder();
    }
}

void FileSystemWithXMLFATArchive::abortIfExitRequested() {
    if (qv::core::exitRequested()) throw Ogre::IOException(0, "Disc Ejection", "", __FILE__, __LINE__);
}

void FileSystemWithXMLFATArchive::readFAT(const std::string& indexPath, const std::string& inGame,
                                          IndexReading& reading) {
    enterIndexFile(reading, canonicalIndexPath(indexPath), indexPath);

    // Written for a case-blind file system: an include may spell the
    // folders of its file in any case.
    std::string onDisk = qv::ogre::resolveCaseBlindPath(indexPath);
    std::string folder = indexFolderOf(onDisk);
    std::string fileName = fileNameOf(onDisk);
    std::string baseName = withoutExtension(fileName);

    Ogre::Archive* indexArchive = hasExtension(fileName, "xml")
                                      ? Ogre::ArchiveManager::getSingleton().load(folder, "FileSystem", true)
                                      : Ogre::ArchiveManager::getSingleton().load(onDisk, "Zip", true);
    Ogre::DataStreamPtr opened;
    if (inGame.empty() || !hasExtension(fileName, "xml")) {
        opened = indexArchive->open(baseName + ".xml");
    } else {
        // An included index is held, as every path an index names, to the
        // game's folder where it leads when it is opened: a link may lead
        // from its folder to elsewhere in the game's, or, made since its
        // include was placed, out of the game (the folder's archive, made
        // after, would hold names to where such a link leads).
        try {
            opened = Ogre::ArchiveManager::getSingleton().load(gameFolder.string(), "FileSystem", true)->open(inGame);
        } catch (const Ogre::Exception& error) {
            reading.chain.pop_back();
            throw IndexTextUnopened(error.getDescription());
        }
    }
    if (!opened) throw std::runtime_error((qv::core::MessageBuilder() << "cannot open index" << indexPath).str());
    if (const std::string past = qv::platform::sizePastBoundText(opened->size(), qv::platform::DataKind::Index);
        !past.empty()) {
        reading.chain.pop_back();
        throw std::runtime_error((qv::core::MessageBuilder() << "cannot read index" << indexPath << ":" << past).str());
    }
    std::string text;
    try {
        text = qv::core::OgreStream(opened).readAll();
    } catch (const qv::platform::DataFileRefused& error) {
        // Opened but not read (its zip entry damaged, memory running out):
        // an included index is said at its include's line; the game's own
        // index as itself, not as one whose path is wrong.
        reading.chain.pop_back();
        if (!inGame.empty()) throw IndexTextUnopened(error.reason());
        throw IndexContentError(indexPath + ": the game's index cannot be read (" + error.reason() +
                                "); the game cannot start without it");
    }
    const bool scrambled = text.compare(0, 10, "<resources") != 0;
    if (scrambled) scramble(&text[0], text.size());

    TiXmlDocument document;
    qv::core::parseXml(document, text, indexPath);
    if (document.Error()) reportDamagedIndex(document, indexPath, scrambled);
    TiXmlElement* resources = document.FirstChildElement("resources");
    if (resources) {
        readLocations(resources->FirstChildElement("ogre"), folder, indexPath);
        for (TiXmlElement* include = resources->FirstChildElement("include"); include;
             include = include->NextSiblingElement("include")) {
            abortIfExitRequested();
            std::string included = textOf(include);
            if (included.empty()) continue;
            const std::optional<std::string> inGame = inGameFolder(folder, included, indexPath, "include");
            if (!inGame) continue;
            if (includeFileOnDisk(folder, included).empty())
                throw IndexContentError(indexPath + ": " + missingIncludeText(include->Row(), folder, included) +
                                        "; the game cannot start without it");
            if (!hasExtension(included, "xml")) {
                // An index kept in a zip: a zip the game cannot read (an
                // ordinary one, a damaged one) is this include's, said as a
                // zip location's is, not the game's index that cannot open.
                try {
                    const std::string zip = qv::ogre::resolveCaseBlindPath(folder + "/" + included);
                    placeGameZip(zip, *inGame);
                    Ogre::ArchiveManager::getSingleton().load(zip, "Zip", true);
                } catch (const Ogre::Exception& error) {
                    throw IndexContentError(indexPath + ": " +
                                            unreadableFileText(include->Row(), "include", included, error.getDescription()) +
                                            "; the game cannot start without it");
                }
            }
            try {
                readIncluded(
                    reading, [&] { readFAT(folder + "/" + included, *inGame, reading); },
                    [&](const std::string& message) { qv::core::reportDataError(indexPath, message); });
            } catch (const IndexTextUnopened& error) {
                // Placed inside and then not opened: led out of the game by a
                // link made since (said so, as one placed outside is), or gone.
                if (!inGameFolder(folder, included, indexPath, "include")) continue;
                throw IndexContentError(indexPath + ": " +
                                        unreadableFileText(include->Row(), "include", included, error.what()) +
                                        "; the game cannot start without it");
            }
        }
        readEntries(resources->FirstChildElement("quivrance"), indexArchive, folder, indexPath);
        if (TiXmlElement* localization = resources->FirstChildElement("localization")) {
            std::string file = textOf(localization);
            if (!file.empty() && inGameFolder(folder, file, indexPath, "localization file")) {
                qv::core::LocalizationManager* localizations = qv::core::LocalizationManager::getInstance();
                loadLanguageFile(localizations->localizedFileName(folder + "/" + file), indexPath,
                                 localization->Row());
            }
        }
    }
    reading.chain.pop_back();
}

std::optional<std::string> FileSystemWithXMLFATArchive::inGameFolder(const std::string& folder,
                                                                     const std::string& named,
                                                                     const std::string& indexPath,
                                                                     const std::string& what) const {
    // The game's data reads the game's files only: an index naming a file
    // outside the folder of the game's index is refused, and the rest of the
    // index still read.
    std::optional<std::string> inside = indexNameInGameFolder(gameFolder, folder, named);
    if (!inside) qv::core::reportDataError(indexPath, outsideGameFolderText(what, named, gameFolder) + "; it is not read");
    return inside;
}

void FileSystemWithXMLFATArchive::placeGameZip(const std::string& archiveName, const std::string& inGame) const {
    placeZip(archiveName, ZipPlace{gameFiles, "the game's folder " + gameFolder.string(), inGame});
}

void FileSystemWithXMLFATArchive::reportDamagedIndex(const TiXmlDocument& document, const std::string& indexPath,
                                                     bool scrambled) {
    // The game goes on with what was read, which otherwise fails later as
    // an unknown identifier far from its cause.
    qv::core::MessageBuilder message(false);
    message << "XML error";
    if (document.ErrorRow() > 0) message << " at line " << document.ErrorRow() << ", column " << document.ErrorCol();
    message << " (" << document.ErrorDesc() << "): what follows it is not read";
    if (scrambled)
        message << " (read as a scrambled index: a plain index begins with \"<resources\", without an XML "
                   "declaration)";
    qv::core::reportDataError(indexPath, message.str());
}

void FileSystemWithXMLFATArchive::readLocations(TiXmlElement* ogre, const std::string& folder,
                                                const std::string& indexPath) {
    // A comment or text before the first location means no location is read.
    TiXmlElement* first = firstListedElement(ogre);
    if (!first) {
        const std::string lost = unreadListText(ogre);
        if (!lost.empty()) qv::core::reportDataError(indexPath, lost);
        return;
    }
    bool packed = configBool("packedQuivrenceResources");
    bool createGroupOnLoading = configBool("createGroupOnLoading");
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    for (TiXmlElement* location = first; location; location = location->NextSiblingElement()) {
        abortIfExitRequested();
        std::string element = location->ValueStr();
        std::string kind = element == "Zip" ? "Zip" : element == "Arc" ? "Arc" : "FileSystem";
        // Any other name is a folder, as the index format has it; a misspelt
        // <zip> would otherwise become a folder without a word.
        if (kind == "FileSystem" && element != "FileSystem" && element != "PackedStreamFileSystem")
            qv::core::reportDataError(indexPath, "line " + std::to_string(location->Row()) + ": <" + element +
                                                     "> is none of the location elements FileSystem, "
                                                     "PackedStreamFileSystem, Zip and Arc; it is " +
                                                     (packed ? "skipped" : "read as a folder"));
        std::string path = textOf(location);
        if (path.empty()) continue;
        // Whatever the mode: an index names its packages alike in both.
        packageGroupNames.addLocation(element, path, indexPath);
        if (kind == "FileSystem" && packed && element != "PackedStreamFileSystem") continue;
        const char* type = location->Attribute("type");
        bool recursive = type && std::string(type) == "recursive";
        std::string group = kind == "FileSystem" ? indexPath : withoutExtension(fileNameOf(path));
        if (createGroupOnLoading && !mountedWhenGroupsAreMadeOnLoading(kind, fileNameOf(path))) continue;
        const std::optional<std::string> inGame = inGameFolder(folder, path, indexPath, "location");
        if (!inGame) continue;
        std::string located = folder + "/" + path;
        if (kind != "FileSystem") placeGameZip(located, *inGame);
        // Read as the disk spells it, as the archive tool packs it.
        const std::filesystem::path onDisk =
            kind == "FileSystem" ? locationFolderOnDisk(folder, path) : locationFileOnDisk(folder, path);
        if (onDisk.empty() && kind == "FileSystem") {
            qv::core::reportDataError(indexPath, missingLocationText(location->Row(), kind, folder, path) +
                                                     "; nothing is read from it");
        } else if (onDisk.empty()) {
            // The game does not start without a zip of its index: said as
            // what is missing, not as an index that cannot be opened.
            throw IndexContentError(indexPath + ": " + missingLocationText(location->Row(), kind, folder, path) +
                                    "; the game cannot start without it");
        } else {
            const ListedLocations::Listing listing =
                listedLocations.list(kind, onDisk, recursive, indexPath, location->Row(), path);
            if (!listing.said.empty()) qv::core::reportDataError(indexPath, listing.said);
            if (listing.repeated) continue;
            if (kind == "FileSystem") located = onDisk.string();
        }
        if (kind == "FileSystem") {
            qv::ogre::ensureIndexGroup(group);
        } else {
            qv::ogre::ensureResourceGroup(group);
        }
        try {
            groups.addResourceLocation(located, kind, group, recursive);
        } catch (const Ogre::Exception& error) {
            if (kind == "FileSystem") throw;
            throw IndexContentError(indexPath + ": " +
                                    unreadableLocationText(location->Row(), kind, path, error.getDescription()) +
                                    "; the game cannot start without it");
        }
        // OGRE indexed the folder as it was added: what its listing could not read is said.
        if (kind == "FileSystem") {
            const auto* archive =
                dynamic_cast<const qv::ogre::CaseBlindFileSystemArchive*>(groups.getResourceLocationList(group).back().archive);
            for (const std::string& past : archive ? archive->takePathsPastLength() : std::vector<std::string>())
                qv::core::reportDataError(indexPath, "line " + std::to_string(location->Row()) + ": the location \"" +
                                                         path + "\": the path " +
                                                         qv::platform::pathPastLengthText(path + "/" + past,
                                                                                          located.size() + 1 + past.size()));
        }
    }
}

void FileSystemWithXMLFATArchive::readEntries(TiXmlElement* quivrance, Ogre::Archive* indexArchive,
                                              const std::string& folder, const std::string& indexPath) {
    TiXmlElement* first = firstListedElement(quivrance);
    if (!first) {
        const std::string lost = unreadListText(quivrance);
        if (!lost.empty()) qv::core::reportDataError(indexPath, lost);
        return;
    }
    bool createGroupOnLoading = configBool("createGroupOnLoading");
    for (TiXmlElement* element = first; element; element = element->NextSiblingElement()) {
        abortIfExitRequested();
        const auto& table = elementTypes();
        auto row = std::find_if(table.begin(), table.end(),
                                [&](const auto& pair) { return pair.first == element->ValueStr(); });
        if (row == table.end() || !Resource::isRegistered(row->second)) continue;
        const char* identifier = element->Attribute("identifier");
        const char* path = element->Attribute("path");
        if (!identifier || !path) continue;
        const std::optional<std::string> inside =
            inGameFolder(folder, path, indexPath, std::string("path of ") + identifier);
        if (!inside) continue;
        FatEntry entry{indexArchive, path, Resource::typeIdOf(row->second)};
        // A folder archive holds names to its folder: a path that climbs out
        // of the index's folder to elsewhere in the game's is read from the
        // game's folder.
        if (qv::platform::spelledToLeave(path) && indexArchive->getType() == "FileSystem") {
            entry.archive = Ogre::ArchiveManager::getSingleton().load(gameFolder.string(), "FileSystem", true);
            entry.path = *inside;
        }
        entries[identifier] = entry;
        if (row->second == "Package") {
            packagePlaces.push_back(PackagePlace{identifier, indexPath, element->Row()});
            // Not for a name refused once the whole tree is read.
            if (!createGroupOnLoading && packageGroupNames.refusal(identifier, element->Row()).empty())
                qv::ogre::ensureResourceGroup(identifier);
        }
    }
}

void FileSystemWithXMLFATArchive::refusePackagesNamedAsGameGroups() {
    // After the whole tree: an index read later may name the group too.
    for (const PackagePlace& place : packagePlaces) {
        const std::string refusal = packageGroupNames.refusal(place.identifier, place.line);
        if (refusal.empty()) continue;
        qv::core::reportDataError(place.index, refusal + "; the entry is passed over");
        auto entry = entries.find(place.identifier);
        if (entry == entries.end() || entry->second.type != TypeIds::Package) continue;
        entries.erase(entry);
        passedOverPackages.emplace(place.identifier, place.index + ": " + refusal);
    }
    packagePlaces.clear();
}

void FileSystemWithXMLFATArchive::setEntry(const std::string& identifier, const FatEntry& entry) {
    entries[identifier] = entry;
}

std::list<std::string> FileSystemWithXMLFATArchive::identifiersForType(TypeId type) {
    std::list<std::string> identifiers;
    for (const auto& entry : entries) {
        if (entry.second.type == type) identifiers.push_back(entry.first);
    }
    return identifiers;
}

std::uint32_t FileSystemWithXMLFATArchive::nbIdentifiers() { return std::uint32_t(entries.size()); }

TypeId FileSystemWithXMLFATArchive::typeOf(std::string identifier) {
    auto found = entries.find(identifier);
    if (found == entries.end()) {
        throw std::runtime_error("unknown identifier " + identifier + ": " + missingIdentifierText(identifier));
    }
    return found->second.type;
}

bool FileSystemWithXMLFATArchive::contains(std::string identifier) { return entries.count(identifier) != 0; }

std::string FileSystemWithXMLFATArchive::typeNameOf(const std::string& identifier) {
    auto found = entries.find(identifier);
    return found == entries.end() ? std::string() : Resource::typeNameOf(found->second.type);
}

void FileSystemWithXMLFATArchive::forgetPackedModeOfOpen() { packedForOpen.reset(); }

std::string FileSystemWithXMLFATArchive::descriptionFileOf(const std::string& identifier) const {
    const FatEntry* entry = entryOf(identifier);
    if (!entry || !entry->archive) return std::string();
    // Packed, fopen reads the identifier and its type name from the game's
    // zips, whatever the entry's path.
    if (packedForOpen.value_or(false))
        return identifier + "." + Resource::typeNameOf(entry->type) + " in the packed zips";
    return entry->archive->getName() + "/" + entry->path;
}

namespace {
// The index element that declares entries of a type: <declaration> for
// "Declaration".
std::string entryElementOfType(TypeId type) {
    const std::string typeName = Resource::typeNameOf(type);
    for (const auto& row : indexElementTypes())
        if (row.second == typeName) return row.first;
    return typeName;
}
}  // namespace

std::string FileSystemWithXMLFATArchive::missingIdentifierText(const std::string& identifier,
                                                               std::optional<TypeId> typeLookedFor) const {
    auto folded = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    };
    // The smallest of several, so that the message does not depend on the
    // table's order.
    std::string sameButCase;
    for (const auto& entry : entries)
        if ((!typeLookedFor || entry.second.type == *typeLookedFor) && folded(entry.first) == folded(identifier) &&
            (sameButCase.empty() || entry.first < sameButCase))
            sameButCase = entry.first;
    // The index has it, and said why it passed over it: that is the reason.
    const auto passedOver = passedOverPackages.find(identifier);
    if (passedOver != passedOverPackages.end() && (!typeLookedFor || *typeLookedFor == TypeIds::Package))
        return "the game's index " + indexFile + " passed over the package '" + identifier +
               "' at start-up (" + passedOver->second + ")";
    std::string message = "the game's index " + indexFile + " has no ";
    std::vector<std::string> hints;
    if (!typeLookedFor) {
        message += "identifier '" + identifier + "'";
    } else {
        message += "<" + entryElementOfType(*typeLookedFor) + "> entry '" + identifier + "'";
        // An entry of another kind under the very name; the entry looked for
        // may still be there in another case, which is said after it.
        const FatEntry* other = entryOf(identifier);
        if (other && other->type != *typeLookedFor)
            hints.push_back("'" + identifier + "' is a <" + entryElementOfType(other->type) + "> entry");
    }
    if (!sameButCase.empty()) hints.push_back("'" + sameButCase + "' differs from it only in case");
    for (std::size_t i = 0; i < hints.size(); ++i) message += (i == 0 ? " (" : "; ") + hints[i];
    return hints.empty() ? message : message + ")";
}

Ogre::DataStreamPtr FileSystemWithXMLFATArchive::openFromGameFolder(const FatEntry& entry) const {
    // A folder archive holds names to its folder: a description that a
    // symbolic link leads from the index's folder to elsewhere in the game's
    // is read from the game's folder, which every path an index names is held
    // to, as it lies there now.
    if (entry.archive->getType() != "FileSystem") return Ogre::DataStreamPtr();
    const std::optional<std::string> inside = indexNameInGameFolder(gameFolder, entry.archive->getName(), entry.path);
    if (!inside || inside->empty()) return Ogre::DataStreamPtr();
    try {
        return Ogre::ArchiveManager::getSingleton().load(gameFolder.string(), "FileSystem", true)->open(*inside);
    } catch (const Ogre::Exception&) {
        return Ogre::DataStreamPtr();
    }
}

qv::core::Handle<qv::core::Stream> FileSystemWithXMLFATArchive::fopen(std::string identifier) {
    if (!packedForOpen) packedForOpen = configBool("packedQuivrenceResources");
    const std::string& group = qv::ogre::defaultResourceGroup();
    Ogre::DataStreamPtr stream;
    // OGRE's own text of a file it cannot find names the engine's source
    // file and line: the refusal names the identifier and the file instead.
    const auto openFromGroups = [&](const std::string& file, const std::string& where) {
        // Held to a description's bound below, whatever its name.
        const qv::loader::ReadingAs description(qv::loader::OpenedFileKind::OwnCheck);
        try {
            return qv::ogre::openResource(file, group, true);
        } catch (const Ogre::Exception& error) {
            throw std::runtime_error("cannot fopen " + identifier + ": " + where + " cannot be opened (" +
                                     error.getDescription() + ")");
        }
    };
    if (*packedForOpen) {
        std::string fileName = identifier + "." + Resource::typeNameOf(typeOf(identifier));
        stream = openFromGroups(fileName, fileName + " in the packed zips");
    } else {
        auto found = entries.find(identifier);
        if (found == entries.end())
            throw std::runtime_error("cannot fopen " + identifier + ": " + missingIdentifierText(identifier));
        const FatEntry& entry = found->second;
        if (!entry.archive) {
            Ogre::DataStreamPtr memory(OGRE_NEW Ogre::MemoryDataStream(
                "", const_cast<char*>(entry.path.data()), entry.path.size(), false, true));
            return qv::core::Handle<qv::core::Stream>(new qv::core::OgreStream(memory));
        }
        try {
            stream = entry.archive->open(entry.path);
        } catch (...) {
            stream.reset();
        }
        if (!stream) stream = openFromGameFolder(entry);
        if (!stream) stream = openFromGroups(entry.path, "its file " + entry.path + ", named by the game's index " + indexFile + ",");
    }
    if (theRecorder && stream) {
        theRecorder->resourceStreamOpened(identifier, "quivrance", nullptr, stream);
    }
    // Judged by its size as opened, before any of it is read.
    if (stream) {
        const std::string past = qv::platform::sizePastBoundText(stream->size(), qv::platform::DataKind::Description);
        if (!past.empty())
            throw std::runtime_error("cannot fopen " + identifier + ": its description " + stream->getName() + ": " +
                                     past + "; it is not read");
    }
    return qv::core::Handle<qv::core::Stream>(new qv::core::OgreStream(stream));
}

}  // namespace qv::resource
