#include "tools/ArchiveBuilder/ArchivePacker.h"

#include <OGRE/OgreException.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "Platform/Files/ConfinedNames.h"
#include "Platform/Files/FolderFiles.h"
#include "Quivrance/Core/InputStream.h"
#include "Quivrance/Core/LocalizationManager.h"
#include "Quivrance/Core/LocalizationText.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Resource/IndexElementTypes.h"
#include "Quivrance/Resource/IndexIncludes.h"
#include "Quivrance/Resource/IndexLocations.h"
#include "Quivrance/Resource/PackageGroupNames.h"
#include "Quivrance/Resource/ZipArchive.h"
#include "Quivrance/Resource/ZipFileOpening.h"
#include "tools/ArchiveBuilder/PackageLayers.h"
#include "tools/ArchiveBuilder/ScriptExtensions.h"
#include "tools/ArchiveBuilder/ScriptsParsedOnce.h"
#include "tools/ArchiveBuilder/TemporaryFiles.h"
#include "tools/ArchiveBuilder/ZipWriter.h"
#include "Platform/Files/DataSizeBounds.h"

namespace qv::tools {

namespace fs = std::filesystem;

namespace {

// Where the index names something: the index file as given and the line.
struct IndexPlace {
    std::string index;
    int line = 0;
    std::string said(const std::string& text) const { return index + ": line " + std::to_string(line) + ": " + text; }
};

struct PackEntry {
    std::string typeName;
    std::string element;
    std::string identifier;
    std::string path;             // as the index writes it
    fs::path description;         // the file on disk, or the name in zipIndex
    std::string zipIndex;         // the zip an index kept in a zip is read from (empty: a folder's index)
    IndexPlace place;
};

// A zip location, copied beside the packed index at its place in the
// game's folder and named by the packed index as the plain one names it.
struct PackZip {
    std::string kind;       // "Zip" or "Arc"
    std::string placed;     // its path relative to the game's folder
    fs::path file;
    bool recursive = false;  // its entries in folders are parsed and indexed too
    std::string named;      // as the index writes it
    IndexPlace place;
    std::vector<std::string> overlayScripts;  // its entries OGRE parses as overlay scripts
};

struct PackFolder {
    fs::path onDisk;
    bool recursive = false;
    std::string named;
    IndexPlace place;
};

// A folder the packed game keeps as a folder: the video decoder reads
// files on disk only, so a video the plain game plays from a folder location
// is copied to the same place beside the packed index rather than zipped,
// and that place is named as a PackedStreamFileSystem location, the one
// kind of folder the packed game reads.
struct StreamFolder {
    std::string placed;  // relative to the game's folder
    bool recursive = false;
    std::vector<fs::path> files;  // relative to the folder
    fs::path onDisk;
    IndexPlace place;
};

struct PackLocalization {
    std::string path;  // joined to the index's folder, as the game joins it
    IndexPlace place;
};

struct PackState {
    fs::path gameFolder;  // the folder of the index packed, which nothing it names may leave
    std::shared_ptr<const qv::platform::ConfinedFolder> gameFiles;  // its files, opened where their names lead
    fs::path outFolder;   // the packer's own output, absolute, which is never packed
    std::vector<PackEntry> entries;
    std::vector<PackFolder> folders;
    std::vector<PackZip> zips;
    // The file names the video descriptions give (by zipNameKey), and the
    // folders that hold those files in the packed game.
    std::set<std::string> videoFiles;
    std::vector<StreamFolder> streamFolders;
    // The locations read, so that one listed again is packed once and said
    // as the game says it.
    qv::resource::ListedLocations listed;
    qv::resource::IndexReading reading;  // the index files being read
    qv::resource::PackageGroupNames groupNames;  // the groups no package may be named as
    // The localisation file of each index, in the order the game loads them
    // (an include's before its including index's).
    std::vector<PackLocalization> localizations;
    // The files the index tree names (its index files, zip locations and
    // descriptions), by their path with links followed: what each is, said at
    // the index and line that name it. The packer never writes over one.
    std::map<fs::path, std::string> namedFiles;
    // The files that folder locations read in the output folder, which is
    // never packed: what each is, said at the location's index and line.
    std::vector<std::pair<fs::path, std::string>> filesInOutput;
};

fs::path onDiskKey(const fs::path& path) {
    std::error_code error;
    return fs::weakly_canonical(fs::absolute(path), error);
}

// Notes a file the index tree names, the first naming kept.
void noteNamedFile(PackState& state, const fs::path& file, const std::string& said) {
    state.namedFiles.emplace(onDiskKey(file), said);
}

std::string plainText(std::string text) {
    if (text.compare(0, 10, "<resources") != 0) text = scrambleBytes(text);
    return text;
}

// What the game refuses (a path out of the game's folder, a location or an
// include that is not there) is refused here, said as the game says it: the
// packed game would otherwise differ in silence from its plain game.
bool refuse(const std::string& index, const std::string& said, const std::string& why) {
    std::cerr << index << ": " << said << "; nothing is packed (" << why << ")\n";
    return false;
}

// A list (<ogre>, <quivrance>) that the game's rule reads none of: said, and
// packed as the game reads it, which is not at all.
TiXmlElement* listedElements(TiXmlElement* list, const std::string& index) {
    TiXmlElement* first = qv::resource::firstListedElement(list);
    const std::string lost = first ? std::string() : qv::resource::unreadListText(list);
    if (!lost.empty()) std::cerr << index << ": " << lost << "; none is packed either\n";
    return first;
}

// Whether a zip location lies where the packed game's own zips go.
bool isPackagePlace(const std::string& placed) {
    if (placed == PackageLayers::placeOf(0)) return true;
    std::size_t digits = 7;
    while (digits < placed.size() && std::isdigit(static_cast<unsigned char>(placed[digits]))) ++digits;
    return placed.compare(0, 7, "General") == 0 && digits > 7 && digits < placed.size() && placed[digits] == '/';
}

// Whether a zip location, as the index names it, is read into the group
// "General": the group of a zip is its file name without its extension.
bool isOfGeneralGroup(const std::string& named) {
    const std::size_t slash = named.find_last_of("/\\");
    const std::string fileName = slash == std::string::npos ? named : named.substr(slash + 1);
    return fileName.substr(0, fileName.rfind('.')) == "General";
}

std::string lineText(int line) { return "line " + std::to_string(line) + ": "; }

// A zip an index in folder names (a location, an include kept in a zip),
// opened as the game opens it: below the game's folder, where its name
// leads (Quivrance/Resource/ZipFileOpening.h).
void placeZipOfGame(const PackState& state, const std::string& zip, const std::string& folder,
                    const std::string& named) {
    if (const std::optional<std::string> inGame = qv::resource::indexNameInGameFolder(state.gameFolder, folder, named))
        qv::resource::placeZip(zip, qv::resource::ZipPlace{state.gameFiles, "the game's folder " +
                                                                               state.gameFolder.string(),
                                                           *inGame});
}

// One entry of a zip, read by the game's own zip reader (an index kept in a
// zip, and the descriptions it names); nothing when it cannot be read.
std::optional<std::string> readZipped(const std::string& zip, const std::string& name, std::string& why) {
    try {
        qv::resource::ZipArchive archive(zip, "Zip");
        archive.load();
        Ogre::DataStreamPtr stream = archive.open(name);
        if (!stream) {
            why = "it has no " + name;
            return std::nullopt;
        }
        return qv::core::OgreStream(stream).readAll();
    } catch (const Ogre::Exception& error) {
        why = error.getDescription() == "Disc Ejection" ? "it has no " + name : error.getDescription();
        return std::nullopt;
    }
}

// Whether the location is one the game read already: its first repeat is
// said as the game says it, and it is packed once.
bool listedBefore(const std::string& kind, const fs::path& onDisk, bool recursive, const std::string& index,
                  const TiXmlElement& location, PackState& state) {
    const qv::resource::ListedLocations::Listing listing =
        state.listed.list(kind, onDisk, recursive, index, location.Row(), location.GetText());
    if (!listing.said.empty()) std::cerr << index << ": " << listing.said << "\n";
    return listing.repeated;
}

bool readLocations(TiXmlElement* ogre, const std::string& index, const std::string& folder, PackState& state) {
    for (TiXmlElement* location = listedElements(ogre, index); location; location = location->NextSiblingElement()) {
        const std::string kind = location->ValueStr();
        if (!location->GetText()) continue;
        const std::string named = location->GetText();
        state.groupNames.addLocation(kind, named, index);
        const char* type = location->Attribute("type");
        const bool recursive = type && std::string(type) == "recursive";
        if (!qv::resource::liesInGameFolder(state.gameFolder, folder, named))
            return refuse(index, qv::resource::outsideGameFolderText("location", named, state.gameFolder),
                          "the game does not read it");
        if (kind == "Zip" || kind == "Arc") {
            const fs::path file = qv::resource::locationFileOnDisk(folder, named);
            if (file.empty())
                return refuse(index, qv::resource::missingLocationText(location->Row(), kind, folder, named),
                              "the game cannot start without it");
            const std::string placed =
                fs::weakly_canonical(file).lexically_relative(state.gameFolder).generic_string();
            if (isPackagePlace(placed))
                return refuse(index, lineText(location->Row()) + "the " + kind + " location \"" + named +
                                         "\" is " + placed + " beside the index",
                              "the packed game's own zips have that place");
            noteNamedFile(state, file, IndexPlace{index, location->Row()}.said("the " + kind + " location \"" + named + "\""));
            if (listedBefore(kind, file, recursive, index, *location, state)) continue;
            PackZip zip{kind, placed, file, recursive, named, IndexPlace{index, location->Row()}, {}};
            // Opened as the game opens it, which does not start when it cannot.
            if (kind == "Zip") {
                try {
                    placeZipOfGame(state, file.string(), folder, named);
                    qv::resource::ZipArchive archive(file.string(), "Zip");
                    archive.load();
                    const Ogre::FileInfoListPtr overlays = archive.findFileInfo("*.overlay", recursive);
                    for (const Ogre::FileInfo& entry : *overlays) zip.overlayScripts.push_back(entry.filename);
                } catch (const Ogre::Exception& error) {
                    return refuse(index,
                                  qv::resource::unreadableLocationText(location->Row(), kind, named,
                                                                       error.getDescription()),
                                  "the game cannot start without it");
                }
            }
            state.zips.push_back(std::move(zip));
            continue;
        }
        const fs::path onDisk = qv::resource::locationFolderOnDisk(folder, named);
        if (onDisk.empty())
            return refuse(index, qv::resource::missingLocationText(location->Row(), kind, folder, named),
                          "the packed game would lack its files");
        // Any other element is a folder to the game, of the one kind.
        if (!listedBefore("FileSystem", onDisk, recursive, index, *location, state))
            state.folders.push_back(PackFolder{onDisk, recursive, named, IndexPlace{index, location->Row()}});
    }
    return true;
}

// The text of an index file as the game reads it: a file whose name ends
// in ".xml" from its folder, any other from the zip it is (its base name
// with ".xml" inside). zipIndex is that zip, empty for a folder's index.
// One that cannot be read is said at the include that names it (the game's
// own index has no line to name).
bool readIndexText(const std::string& index, const std::string& onDisk, const IndexPlace* includedAt,
                   std::string& text, std::string& zipIndex) {
    const std::string fileName = fs::path(onDisk).filename().string();
    std::string why, said = "cannot be read";
    if (qv::resource::hasExtension(fileName, "xml")) {
        if (readBoundedFile(onDisk, qv::platform::DataKind::Index, text, why)) return true;
        if (!why.empty()) said = "cannot be read (" + why + ")";
    } else {
        const std::size_t dot = fileName.rfind('.');
        const std::string inside = (dot == std::string::npos ? fileName : fileName.substr(0, dot)) + ".xml";
        if (std::optional<std::string> zipped = readZipped(onDisk, inside, why)) {
            text = *zipped;
            zipIndex = onDisk;
            return true;
        }
        said = "is an index kept in a zip, which cannot be read (" + why + ")";
    }
    if (includedAt)
        std::cerr << includedAt->said("the include \"" + index + "\" " + said) << "; nothing is packed\n";
    else
        std::cerr << index << ": the index " << said << "; nothing is packed\n";
    return false;
}

bool readIndex(const std::string& index, PackState& state, const IndexPlace* includedAt = nullptr) {
    // Found whatever its letter case and slashes, as the game finds it.
    const std::string onDisk = qv::ogre::resolveCaseBlindPath(index);
    const std::string folder = qv::resource::indexFolderOf(onDisk);
    TiXmlDocument document;
    std::string zipIndex;
    try {
        qv::resource::enterIndexFile(state.reading, qv::resource::canonicalIndexPath(index), index);
        std::string text;
        if (!readIndexText(index, onDisk, includedAt, text, zipIndex)) return false;
        noteNamedFile(state, onDisk,
                      includedAt ? includedAt->said("the include \"" + index + "\"") : index + ": the game's index");
        qv::core::parseXml(document, plainText(text), index);
    } catch (const qv::resource::IndexReadsExhausted&) {
        throw;
    } catch (const std::runtime_error& error) {
        std::cerr << error.what() << "; nothing is packed\n";
        return false;
    }
    // The game reads what comes before a damaged place and says so; the
    // packed game would lack the rest.
    if (document.Error()) {
        std::cerr << index << ": " << qv::core::xmlErrorText(document)
                  << "; nothing is packed (the game reads none of what follows it)\n";
        return false;
    }
    TiXmlElement* resources = document.FirstChildElement("resources");
    if (!resources) {
        std::cerr << index << ": line 1: the index has no <resources> element; nothing is packed (the game reads "
                  << "nothing of it)\n";
        return false;
    }
    if (!readLocations(resources->FirstChildElement("ogre"), index, folder, state)) return false;
    for (TiXmlElement* include = resources->FirstChildElement("include"); include;
         include = include->NextSiblingElement("include")) {
        if (!include->GetText()) continue;
        const std::string included = include->GetText();
        if (!qv::resource::liesInGameFolder(state.gameFolder, folder, included))
            return refuse(index, qv::resource::outsideGameFolderText("include", included, state.gameFolder),
                          "the game does not read it");
        if (qv::resource::includeFileOnDisk(folder, included).empty())
            return refuse(index, qv::resource::missingIncludeText(include->Row(), folder, included),
                          "the game cannot start without it");
        if (!qv::resource::hasExtension(included, "xml"))
            placeZipOfGame(state, qv::ogre::resolveCaseBlindPath(folder + "/" + included), folder, included);
        bool read = true;
        const IndexPlace includedAt{index, include->Row()};
        qv::resource::readIncluded(
            state.reading, [&] { read = readIndex(folder + "/" + included, state, &includedAt); },
            [&](const std::string& message) { std::cerr << index << ": " << message << "\n"; });
        if (!read) return false;
    }
    for (TiXmlElement* entry = listedElements(resources->FirstChildElement("quivrance"), index); entry;
         entry = entry->NextSiblingElement()) {
        const char* identifier = entry->Attribute("identifier");
        const char* path = entry->Attribute("path");
        std::string typeName = qv::resource::indexElementTypeName(entry->ValueStr());
        if (!identifier || !path || typeName.empty()) continue;
        if (!qv::resource::liesInGameFolder(state.gameFolder, folder, path))
            return refuse(index,
                          qv::resource::outsideGameFolderText(std::string("path of ") + identifier, path,
                                                              state.gameFolder),
                          "the game does not read it");
        // An index kept in a zip names its descriptions inside the zip.
        const fs::path description =
            zipIndex.empty() ? fs::path(qv::ogre::resolveCaseBlindPath(folder + "/" + path)) : fs::path(path);
        state.entries.push_back(PackEntry{typeName, entry->ValueStr(), identifier, path, description, zipIndex,
                                          IndexPlace{index, entry->Row()}});
    }
    if (TiXmlElement* localization = resources->FirstChildElement("localization"))
        if (const char* named = localization->GetText()) {
            if (!qv::resource::liesInGameFolder(state.gameFolder, folder, named))
                return refuse(index, qv::resource::outsideGameFolderText("localization file", named, state.gameFolder),
                              "the game does not read it");
            // Joined as the game joins it: a name from the root is read in
            // the index's folder too (fs::path's / would take the root).
            state.localizations.push_back(PackLocalization{folder + "/" + named, IndexPlace{index, localization->Row()}});
        }
    state.reading.chain.pop_back();
    return true;
}

// The file a video description gives the decoder, as the video manager
// reads it (a description it cannot read plays nothing).
void noteVideoFile(const std::string& description, PackState& state) {
    TiXmlDocument document;
    try {
        qv::core::parseXml(document, description, "video");
    } catch (const std::runtime_error&) {
        return;
    }
    const TiXmlElement* video = document.FirstChildElement("video");
    const TiXmlElement* file = video ? video->FirstChildElement("binkVideo") : nullptr;
    if (file && file->GetText()) state.videoFiles.insert(zipNameKey(file->GetText()));
}

// Whether the game looks the file of a folder location up as a video: by
// its path in the location or its bare name, whatever their case.
bool isVideoFile(const PackState& state, const fs::path& file) {
    return state.videoFiles.count(zipNameKey(file.generic_string())) ||
           state.videoFiles.count(zipNameKey(file.filename().string()));
}

bool inside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && relative.native().compare(0, 2, "..") != 0;
}

// The files of a folder location, relative to it, as the game lists them
// (Platform/Files/FolderFiles.h: no link to a folder followed, a link to a
// file inside by its own name, each file once): those at its top, and with
// recursive those of its subfolders too. In the order the game finds a bare
// name among them: the file at the top first, then the one of the smallest
// path. Those that lie in the packer's own output folder (none when it is
// empty), which is never packed, are listed apart, in inOutput.
std::vector<fs::path> locationFiles(const fs::path& folder, bool recursive, const fs::path& outFolder,
                                    const PackageLayers& layers, std::vector<fs::path>& inOutput,
                                    std::vector<std::string>& pastPathLength) {
    std::vector<fs::path> files;
    qv::platform::FolderWalk walk;
    walk.recursive = recursive;
    walk.pastPathLength = &pastPathLength;
    // Whether each folder met lies in the output folder, asked once a folder.
    std::map<std::string, bool> folderInOutput;
    auto inOutputFolder = [&](const std::string& parent) {
        auto [known, added] = folderInOutput.try_emplace(parent, false);
        if (added && !outFolder.empty()) {
            std::error_code error;
            const fs::path onDisk = fs::weakly_canonical(folder / parent, error);
            known->second = onDisk == outFolder || inside(onDisk, outFolder);
        }
        return known->second;
    };
    for (const qv::platform::FolderEntry& entry : qv::platform::listFolder(folder.string(), "", walk)) {
        if (entry.isFolder) continue;
        const fs::path name = entry.path;
        // The zips being written, not yet in their place.
        if (layers.isTemporary((folder / name).string())) continue;
        (inOutputFolder(name.parent_path().generic_string()) ? inOutput : files).push_back(name);
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const bool aTop = a.parent_path().empty(), bTop = b.parent_path().empty();
        return aTop != bTop ? aTop : a.generic_string() < b.generic_string();
    });
    return files;
}

// OGRE's overlay manager parses one overlay script of a name, the name its
// stream is opened by, and passes over any other: a folder's scripts are
// opened by their path on disk, a zip's by their path in the zip. The
// overlay scripts the packed game parses from the zips the plain index names,
// by those names (the first of a name, as OGRE keeps it), with how to show
// each.
std::map<std::string, std::string> zippedOverlayScripts(const PackState& state) {
    std::map<std::string, std::string> scripts;
    for (const PackZip& zip : state.zips)
        for (const std::string& entry : zip.overlayScripts)
            scripts.emplace(entry, zip.placed + " (its entry " + entry + ")");
    return scripts;
}

// Says each path of the location that its listing could not read, its path
// on disk being longer than the system takes (the game leaves it out too):
// true when there is none.
bool noPathPastLength(const PackFolder& location, const std::vector<std::string>& pastPathLength) {
    for (const std::string& past : pastPathLength)
        std::cerr << location.place.said("the location \"" + location.named + "\": the path " +
                                         qv::platform::pathPastLengthText(
                                             location.named + "/" + past,
                                             location.onDisk.string().size() + 1 + past.size())) +
                         "; nothing is packed (shorten the names on its way, or move it nearer the location)\n";
    return pastPathLength.empty();
}

// Packs every file of the folder locations, in the order the game finds
// them, each by its bare name. Two files whose names differ only in case
// are refused: the plain game tells them apart, the packed game's zip
// reader would read one for the other; so is a file whose extension is a
// script's in another case, which only the packed game would parse.
bool packFolders(PackState& state, PackageLayers& layers) {
    struct Seen {
        std::string fileName, shown;
    };
    std::map<std::string, Seen> byKey;
    // A file that two locations reach (a folder listed again, or inside
    // another location) is one file, read once. A link to a file is a name
    // of its own, which the plain game opens as the file's own name.
    std::set<fs::path> packed;
    // Two overlay scripts the plain game parses, each by its path on disk,
    // would be one name in the packed zips (their path in their location),
    // of which OGRE parses one.
    std::map<std::string, std::string> overlayScripts = zippedOverlayScripts(state);
    // An output folder holding the game's folder (its parent) holds the
    // whole game, of which no location reads what the packer writes there.
    const bool outputHoldsGame = inside(state.gameFolder, state.outFolder);
    ScriptsParsedOnce scriptsParsedOnce;
    for (const PackFolder& location : state.folders) {
        std::error_code placeError;
        StreamFolder streamed{fs::weakly_canonical(location.onDisk, placeError)
                                  .lexically_relative(state.gameFolder)
                                  .generic_string(),
                              location.recursive, {}, location.onDisk, location.place};
        std::vector<fs::path> inOutput;
        std::vector<std::string> pastPathLength;
        const std::vector<fs::path> files = locationFiles(location.onDisk, location.recursive,
                                                          outputHoldsGame ? fs::path() : state.outFolder, layers, inOutput,
                                                          pastPathLength);
        if (!noPathPastLength(location, pastPathLength)) return false;
        for (const fs::path& file : inOutput) {
            const fs::path key = onDiskKey(location.onDisk / file);
            state.filesInOutput.emplace_back(
                key, location.place.said("the location \"" + location.named + "\" reads the file \"" +
                                         key.lexically_relative(state.gameFolder).generic_string() + "\""));
        }
        for (const fs::path& file : files) {
            const std::string fileName = file.filename().string();
            std::error_code error;
            // The file by its own name, a link's name kept.
            const fs::path named =
                fs::weakly_canonical((location.onDisk / file).parent_path(), error) / file.filename();
            if (!packed.insert(named).second) continue;
            const std::string namedShown = named.lexically_relative(state.gameFolder).generic_string();
            const ScriptsParsedOnce::Met* script = scriptsParsedOnce.metBefore(location.onDisk / file);
            const std::string shown =
                fs::weakly_canonical(location.onDisk / file, error).lexically_relative(state.gameFolder).generic_string();
            auto [seen, first] = byKey.emplace(zipNameKey(fileName), Seen{fileName, shown});
            if (!first && seen->second.fileName != fileName) {
                std::cerr << location.place.said("the files \"" + seen->second.shown + "\" and \"" + shown +
                                                 "\" have names that differ only in case") +
                                 "; nothing is packed (the packed game finds a file whatever the case of its name "
                                 "and could not tell them apart: rename one)\n";
                return false;
            }
            // The game's folders list no name beginning with '.' (nor what
            // lies below such a folder), so parse no script there; the
            // packed game's zips list every name.
            const bool hidden = std::any_of(file.begin(), file.end(), [](const fs::path& part) {
                return part.native().size() > 1 && part.native()[0] == '.' && part != "..";
            });
            if (hidden && !scriptExtensionOf(fileName).empty()) {
                std::cerr << location.place.said("the file \"" + shown + "\" is hidden from the game, whose folders "
                                                 "list no name beginning with '.', but the packed game lists every "
                                                 "name and would parse it as a script") +
                                 "; nothing is packed (rename or remove it)\n";
                return false;
            }
            const std::string extension = scriptExtensionInAnotherCase(fileName);
            if (!extension.empty()) {
                std::cerr << location.place.said("the file \"" + shown + "\" is no script for the game, whose "
                                                 "scripts end in ." + zipNameKey(extension) +
                                                 ", but the packed game finds names whatever their case and would "
                                                 "parse it") +
                                 "; nothing is packed (rename it)\n";
                return false;
            }
            if (fileName.size() > 8 && fileName.compare(fileName.size() - 8, 8, ".overlay") == 0) {
                auto [other, added] = overlayScripts.emplace(file.generic_string(), "\"" + shown + "\"");
                if (!added) {
                    std::cerr << location.place.said("the overlay scripts " + other->second + " and \"" + shown +
                                                     "\" have one name in the packed game's zips, where OGRE "
                                                     "parses one overlay script of a name") +
                                     "; nothing is packed (rename one)\n";
                    return false;
                }
            }
            if (script) {
                if (layers.addName(file.generic_string(), script->placed)) continue;
                std::cerr << location.place.said("the file \"" + namedShown + "\" is the script \"" + script->shown +
                                                 "\" by another name, which the plain game parses once, but a file "
                                                 "named " + fileName + " comes before it in the order the game finds "
                                                 "names") +
                                 "; nothing is packed (the packed game could not hold both names of the script in "
                                 "one zip, and would parse it twice: rename one of the files)\n";
                return false;
            }
            // Kept out of the zips, where the decoder could not read it.
            if (isVideoFile(state, file)) {
                streamed.files.push_back(file);
                continue;
            }
            // Under its path in the location: the packed game finds a name
            // with its folders as the plain game does. Read as a stream, and
            // refused by its size before any of it is read.
            std::string why;
            const std::optional<PackageLayers::Placed> placed =
                layers.addFile(file.generic_string(), (location.onDisk / file).string(), why);
            if (!placed) {
                std::cerr << location.place.said("the file \"" + shown + "\" of the location \"" + location.named +
                                                 "\" cannot be read (" + why + ")") + "; nothing is packed\n";
                return false;
            }
            scriptsParsedOnce.note(location.onDisk / file, {*placed, namedShown});
        }
        if (!streamed.files.empty()) state.streamFolders.push_back(std::move(streamed));
    }
    return true;
}

// The localisation files are read from disk, one per language (texts.lua
// stands for texts_UK.lua, texts_FR.lua...): every language's file of an
// index's localisation file that is there, with the name the game derives
// for it. A variant a link leads out of its folder is not the game's, which
// does not read it either.
std::vector<std::pair<fs::path, std::string>> localizationFiles(const PackLocalization& localization) {
    static const std::vector<std::string> suffixes = [] {
        std::vector<std::string> all;
        for (const char* const* code = qv::core::LocalizationManager::languageCodes; *code; ++code)
            all.push_back(std::string("_") + *code);
        return all;
    }();
    std::vector<std::string> variants = {localization.path};
    for (const std::string& suffix : suffixes)
        variants.push_back(qv::core::localizedFileName(localization.path, suffixes, suffix));
    std::vector<std::pair<fs::path, std::string>> files;
    std::error_code error;
    for (const std::string& variant : variants) {
        const fs::path onDisk = qv::ogre::resolveCaseBlindPath(variant);
        const fs::path folder = onDisk.parent_path().empty() ? fs::path(".") : onDisk.parent_path();
        // Anything there but a folder: a FIFO or a device is refused by its
        // copy, as the game refuses it.
        if (!fs::exists(onDisk, error) || fs::is_directory(onDisk, error) ||
            qv::platform::placeInFolder(folder.string(), onDisk.filename().string()) != qv::platform::Placement::Inside)
            continue;
        files.emplace_back(onDisk, fs::path(variant).filename().string());
    }
    return files;
}

std::string elementXml(const TiXmlElement& element) {
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    element.Accept(&printer);
    return printer.Str();
}

std::string locationXml(const std::string& kind, const std::string& placed, bool recursive) {
    TiXmlElement element(kind);
    element.SetAttribute("type", recursive ? "recursive" : "flat");
    element.LinkEndChild(new TiXmlText(placed));
    return elementXml(element);
}

std::string textElementXml(const std::string& name, const std::string& text) {
    TiXmlElement element(name);
    element.LinkEndChild(new TiXmlText(text));
    return elementXml(element);
}

// A file the packer writes into its output folder: bytes, or a copy of a
// file of the game.
struct PlannedFile {
    fs::path place;  // relative to the output folder
    std::string bytes;
    fs::path copiedFrom;  // empty: the bytes are written, or the zip
    std::string copyFailure;  // what is said when the copy fails
    ZipWriter* zip = nullptr;  // a zip made into its file, written by finishing it
};

// A zip the format cannot hold is said, and nothing is packed, rather than
// written with fields that wrapped (the game's reader missed every entry
// past the 65,535th, which zip tools still listed).
bool zipWritable(const ZipWriter& zip, const fs::path& place) {
    const std::string why = zip.whyNotWritable();
    if (why.empty()) return true;
    std::cerr << place.generic_string() << " cannot be written: " << why
              << "; nothing is packed (the packer writes no zip64: keep some of the files in zips of their own, "
                 "which the index names as zip locations)\n";
    return false;
}

// A packed game whose groups are made on loading links a package with a
// zip of the package's name beside where it runs (Package::link), which
// fails when there is none: each package has one, unless a zip the plain
// index names already lies there. It holds the package's description, as the
// zip reader takes no zip without entries; the rest stays in the game's zips,
// which the group "General" searches first. A name that would leave the
// output folder is given none.
bool planPackageZips(const std::map<std::string, std::string>& packages, const std::set<std::string>& zipPlaces,
                     const fs::path& outFolder, std::vector<PlannedFile>& planned) {
    for (const auto& [identifier, description] : packages) {
        const qv::platform::ConfinedName confined = qv::resource::packageZip(identifier, ".zip");
        if (!confined || zipPlaces.count(confined.path)) continue;
        ZipWriter zip;
        zip.add(identifier + ".Package", description);
        if (!zipWritable(zip, outFolder / confined.path)) return false;
        planned.push_back(PlannedFile{confined.path, scrambleBytes(zip.bytes()), {}, {}});
    }
    return true;
}

// Whether the file is the packed index of an earlier packing: scrambled, and
// an index once unscrambled.
bool isPackedIndex(const fs::path& file) {
    std::string text;
    return readFile(file.string(), text) && text.compare(0, 10, "<resources") != 0 &&
           scrambleBytes(text.substr(0, 10)) == "<resources";
}

// The packer never writes over a file of the game, nor leaves out in silence
// what a location reads in its output folder, which it never packs: a file
// the index tree names (an index, a zip location, a description, a
// localisation file) that a planned file would replace is refused, and so
// is a file a location reads there, unless the folder holds an earlier
// packing (its packed index) that the new one replaces file for file.
bool outputFolderHoldsNoGameFile(const PackState& state, const std::string& indexPath, const fs::path& outFolder,
                                 const std::vector<PlannedFile>& planned) {
    std::set<fs::path> replaced;
    std::error_code error;
    for (const PlannedFile& file : planned) {
        const fs::path target = outFolder / file.place;
        if (!fs::exists(target, error)) continue;
        const fs::path key = onDiskKey(target);
        const auto named = state.namedFiles.find(key);
        if (named != state.namedFiles.end()) {
            std::cerr << named->second << " is a file the output folder " << outFolder.generic_string()
                      << " would replace (with its " << file.place.generic_string()
                      << "); nothing is packed (the packer never writes over a file of the game: choose another "
                         "output folder)\n";
            return false;
        }
        replaced.insert(key);
    }
    const fs::path packedIndex = outFolder / fs::path(indexPath).filename();
    const bool earlierPacking = isPackedIndex(packedIndex);
    for (const auto& [file, said] : state.filesInOutput) {
        if (earlierPacking && replaced.count(file)) continue;
        std::cerr << said << " in the output folder " << outFolder.generic_string()
                  << ", which the packer never packs; nothing is packed (the packed game would lack it: choose an "
                     "output folder that no location of the game reads)\n";
        return false;
    }
    return true;
}

// The first folder on the way to a folder that is not there yet, taken away
// with what it holds unless done: the packing made it and all it holds.
struct MadeFolder {
    explicit MadeFolder(const fs::path& folder) {
        std::error_code error;
        for (fs::path at = fs::absolute(folder, error); !at.empty() && !fs::exists(at, error);
             at = at.parent_path()) {
            first = at;
            if (at == at.parent_path()) break;
        }
    }
    ~MadeFolder() {
        std::error_code error;
        if (!done && !first.empty()) fs::remove_all(first, error);
    }
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;

    fs::path first;
    bool done = false;
};

// Every file is written whole under its temporary name first, then all are
// renamed into place together, with the signals that end the tool held
// back: an interrupted or failed packing leaves the earlier output as it was
// (TemporaryFiles.h removes what it wrote).
bool writePlanned(const std::vector<PlannedFile>& planned, const fs::path& outFolder) {
    std::vector<std::unique_ptr<OutputFile>> written;
    for (const PlannedFile& file : planned) {
        const fs::path target = outFolder / file.place;
        createFolders(target.parent_path().string());
        if (file.zip) {
            if (std::string why; !file.zip->finishUnplaced(why)) {
                std::cerr << target.string() << " cannot be written: " << why << "\n";
                return false;
            }
            continue;
        }
        auto out = std::make_unique<OutputFile>(target.string(), false);
        if (file.copiedFrom.empty()) {
            if (!out->append(file.bytes) || !out->finishWriting()) {
                std::cerr << "cannot write into " << outFolder << ": " << out->error() << "\n";
                return false;
            }
        } else if (std::string why; !copyInto(file.copiedFrom.string(), *out, why) || !out->finishWriting()) {
            std::cerr << file.copyFailure << " (" << (why.empty() ? out->error() : why) << "); nothing is packed\n";
            return false;
        }
        written.push_back(std::move(out));
    }
    EndingSignalsHeld held;
    for (const PlannedFile& file : planned) {
        if (std::string why; file.zip && !file.zip->place(why)) {
            std::cerr << (outFolder / file.place).string() << " cannot be written: " << why << "\n";
            return false;
        }
    }
    for (const std::unique_ptr<OutputFile>& out : written) {
        if (!out->commit()) {
            std::cerr << "cannot write into " << outFolder << ": " << out->error() << "\n";
            return false;
        }
    }
    return true;
}

}  // namespace

int packIndex(const std::string& indexPath, const std::string& outPath) {
    fs::path index = indexPath, outFolder = outPath;
    PackState state;
    state.gameFolder = qv::resource::gameFolderOf(indexPath);
    state.gameFiles = std::make_shared<const qv::platform::ConfinedFolder>(state.gameFolder.string());
    std::error_code error;
    state.outFolder = fs::weakly_canonical(fs::absolute(outFolder), error);
    if (state.outFolder == state.gameFolder) {
        std::cerr << indexPath << ": the output folder " << outPath
                  << " is the game's own folder; nothing is packed (the packed index would replace the plain one)\n";
        return 1;
    }
    if (!readIndex(indexPath, state)) return 1;
    // As the game refuses them, by the names of the whole tree.
    for (const PackEntry& entry : state.entries) {
        const std::string refusal =
            entry.typeName == "Package" ? state.groupNames.refusal(entry.identifier, entry.place.line) : "";
        if (!refusal.empty()) {
            refuse(entry.place.index, refusal, "rename the package");
            return 1;
        }
    }
    // The zips are written as they are made, beside their place in the
    // output folder: one the packing makes goes again when it fails.
    MadeFolder madeFolder(outFolder);
    PackageLayers layers(outFolder.string());
    // The last entry of an identifier wins, as when the index is read.
    std::map<std::string, const PackEntry*> latest;
    for (const PackEntry& entry : state.entries) latest[entry.identifier] = &entry;
    // Names without a folder first: the packed game opens "x.Visual" by
    // that name, which the bare name of "a/x.Visual" would otherwise take.
    std::vector<std::pair<std::string, const PackEntry*>> ordered(latest.begin(), latest.end());
    std::stable_partition(ordered.begin(), ordered.end(), [](const auto& named) {
        return named.first.find_first_of("/\\") == std::string::npos;
    });
    std::string entriesXml;
    std::map<std::string, std::string> packages;  // the packages' descriptions, by identifier
    for (const auto& [identifier, entry] : ordered) {
        // The packed game opens the description by that name in its zips,
        // whose reader holds names to the confinement rule (a package's is
        // refused above, in the index reader's words).
        const std::string packedName = identifier + "." + entry->typeName;
        if (qv::platform::spelledToLeave(packedName)) {
            refuse(entry->place.index,
                   lineText(entry->place.line) + "the " + entry->element + " \"" + identifier +
                       "\" is named as no name of the game's data may be (a path out of its folder, an absolute "
                       "path, a drive or a URL scheme): a packed game could not open its description \"" +
                       packedName + "\" in its zips",
                   "rename it");
            return 1;
        }
        std::string bytes, why = "it names no file";
        std::optional<std::string> zipped;
        const bool read = entry->zipIndex.empty()
                              ? readBoundedFile(entry->description.string(), qv::platform::DataKind::Description,
                                                bytes, why)
                              : bool(zipped = readZipped(entry->zipIndex, entry->path, why));
        if (!read) {
            std::cerr << entry->place.said("the path \"" + entry->path + "\" of " + identifier + " cannot be read (" +
                                           why + ")")
                      << "; nothing is packed (the packed game could not open " << identifier << ")\n";
            return 1;
        }
        if (entry->zipIndex.empty())
            noteNamedFile(state, entry->description,
                          entry->place.said("the description \"" + entry->path + "\" of " + identifier));
        layers.add(identifier + "." + entry->typeName, zipped ? *zipped : bytes);
        if (entry->typeName == "Package") packages[identifier] = zipped ? *zipped : bytes;
        if (entry->typeName == "Video") noteVideoFile(zipped ? *zipped : bytes, state);
        TiXmlElement element(entry->element);
        element.SetAttribute("identifier", identifier);
        element.SetAttribute("path", identifier + "." + entry->typeName);
        entriesXml += elementXml(element);
    }
    if (!packFolders(state, layers)) return 1;
    // What the packing writes, planned whole, so that nothing is written
    // when the output folder would take the place of a file of the game.
    std::vector<PlannedFile> planned;
    // Each index's localisation file, loaded in the game's order: the last
    // is named by the packed index itself, each one before it by an index
    // of its own that the packed index includes first.
    std::string includesXml, localization;
    for (std::size_t i = 0; i < state.localizations.size(); ++i) {
        const bool last = i + 1 == state.localizations.size();
        const std::string place = last ? std::string() : "Localization" + std::to_string(i + 1);
        const PackLocalization& texts = state.localizations[i];
        for (const auto& [onDisk, name] : localizationFiles(texts)) {
            // The game refuses a language file past its bound from its size:
            // the packed game would lack its texts.
            std::error_code sizeError;
            const std::uintmax_t size = fs::file_size(onDisk, sizeError);
            if (const std::string past =
                    sizeError ? std::string()
                              : qv::platform::sizePastBoundText(size, qv::platform::DataKind::LanguageFile);
                !past.empty()) {
                std::cerr << texts.place.said("the localisation file \"" + onDisk.generic_string() +
                                              "\" cannot be read (" + past + ")")
                          << "; nothing is packed\n";
                return 1;
            }
            noteNamedFile(state, onDisk, texts.place.said("the localisation file \"" + onDisk.generic_string() + "\""));
            planned.push_back(PlannedFile{fs::path(place) / name, {}, onDisk,
                                          texts.place.said("the localisation file " + onDisk.string() +
                                                           " cannot be copied into " + (outFolder / place).string())});
        }
        const std::string element = textElementXml("localization", fs::path(texts.path).filename().string());
        if (last) {
            localization = element;
        } else {
            planned.push_back(PlannedFile{fs::path(place) / "index.xml",
                                          scrambleBytes("<resources>" + element + "</resources>"), {}, {}});
            includesXml += textElementXml("include", place + "/index.xml");
        }
    }
    // The game's packages (none when there is nothing to pack: the zip
    // reader takes no zip without entries), then the zips the plain index
    // names, which the packed game reads as the plain one: copied, at their
    // place.
    // A zip the plain index names General.zip is of the group "General",
    // which the plain game searches before its folders: it comes before the
    // packed zips that hold the folders' files in that group.
    std::string generalZipsXml, zipsXml;
    std::set<std::string> zipPlaces;  // the zips beside the packed index, as confineName spells them
    for (std::size_t layer = 0; layer < layers.count(); ++layer) {
        const std::string placed = PackageLayers::placeOf(layer);
        if (!zipWritable(layers.package(layer), outFolder / placed)) return 1;
        planned.push_back(PlannedFile{placed, {}, {}, {}, &layers.package(layer)});
        // Recursive, so that OGRE indexes the files kept with their folders.
        zipsXml += locationXml("Zip", placed, true);
        zipPlaces.insert(placed);
    }
    for (const PackZip& named : state.zips) {
        planned.push_back(PlannedFile{named.placed, {}, named.file,
                                      named.place.said("the " + named.kind + " location \"" + named.named +
                                                       "\" cannot be copied into " + outFolder.string())});
        (isOfGeneralGroup(named.named) ? generalZipsXml : zipsXml) +=
            locationXml(named.kind, named.placed, named.recursive);
        zipPlaces.insert(qv::platform::confineName(named.placed).path);
    }
    zipsXml = generalZipsXml + zipsXml;
    // The videos' folders, each at its place: searched after the zips, as
    // the plain game searches its folders after General.zip.
    std::set<std::string> streamPlaces;
    for (const StreamFolder& folder : state.streamFolders) {
        for (const fs::path& file : folder.files)
            planned.push_back(PlannedFile{fs::path(folder.placed) / file, {}, folder.onDisk / file,
                                          folder.place.said("the video \"" + file.generic_string() +
                                                            "\" cannot be copied into " + outFolder.string())});
        if (streamPlaces.insert(folder.placed).second)
            zipsXml += locationXml("PackedStreamFileSystem", folder.placed, folder.recursive);
    }
    if (!planPackageZips(packages, zipPlaces, outFolder, planned)) return 1;
    const std::string indexXml = "<resources><ogre>" + zipsXml + "</ogre>" + includesXml + "<quivrance>" +
                                 entriesXml + "</quivrance>" + localization + "</resources>";
    planned.push_back(PlannedFile{index.filename(), scrambleBytes(indexXml), {}, {}});
    if (!outputFolderHoldsNoGameFile(state, indexPath, state.outFolder, planned)) return 1;
    createFolders(outFolder.string());
    if (!writePlanned(planned, outFolder)) return 1;
    madeFolder.done = true;
    return 0;
}

}  // namespace qv::tools
