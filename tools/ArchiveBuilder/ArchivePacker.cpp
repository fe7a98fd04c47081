#include "tools/ArchiveBuilder/ArchivePacker.h"

#include <tinyxml.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OgreChanges/CaseBlindFileSystemArchive.h"
#include "Platform/Files/ConfinedNames.h"
#include "Quivrance/Core/XmlNesting.h"
#include "Quivrance/Resource/IndexElementTypes.h"
#include "Quivrance/Resource/IndexIncludes.h"
#include "Quivrance/Resource/IndexLocations.h"
#include "tools/ArchiveBuilder/ZipWriter.h"

namespace qv::tools {

namespace fs = std::filesystem;

namespace {

struct PackEntry {
    std::string typeName;
    std::string element;
    std::string identifier;
    fs::path description;
};

// A zip location, copied beside the packed index at its place in the
// game's folder and named by the packed index as the plain one names it.
struct PackZip {
    std::string kind;       // "Zip" or "Arc"
    std::string placed;     // its path relative to the game's folder
    fs::path file;
};

struct PackState {
    fs::path gameFolder;  // the folder of the index packed, which nothing it names may leave
    std::vector<PackEntry> entries;
    std::vector<std::pair<fs::path, bool>> folders;  // folder, recursive
    std::vector<PackZip> zips;
    qv::resource::IndexReading reading;  // the index files being read
    std::vector<fs::path> localizations;  // the localisation file each index names
};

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

bool readLocations(TiXmlElement* ogre, const std::string& index, const std::string& folder, PackState& state) {
    for (TiXmlElement* location = listedElements(ogre, index); location; location = location->NextSiblingElement()) {
        const std::string kind = location->ValueStr();
        if (!location->GetText()) continue;
        const std::string named = location->GetText();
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
            if (placed == "General.zip")
                return refuse(index, "line " + std::to_string(location->Row()) + ": the " + kind + " location \"" +
                                         named + "\" is General.zip beside the index",
                              "the packed game's own zip has that name");
            state.zips.push_back(PackZip{kind, placed, file});
            continue;
        }
        const fs::path onDisk = qv::resource::locationFolderOnDisk(folder, named);
        if (onDisk.empty())
            return refuse(index, qv::resource::missingLocationText(location->Row(), kind, folder, named),
                          "the packed game would lack its files");
        const char* type = location->Attribute("type");
        state.folders.emplace_back(onDisk, type && std::string(type) == "recursive");
    }
    return true;
}

bool readIndex(const std::string& index, PackState& state) {
    // Found whatever its letter case and slashes, as the game finds it.
    const std::string onDisk = qv::ogre::resolveCaseBlindPath(index);
    const std::string folder = qv::resource::indexFolderOf(onDisk);
    TiXmlDocument document;
    try {
        qv::resource::enterIndexFile(state.reading, qv::resource::canonicalIndexPath(index), index);
        std::string text;
        if (!readFile(onDisk, text)) {
            std::cerr << "cannot read " << index << "\n";
            return false;
        }
        qv::core::parseXml(document, plainText(text), index);
    } catch (const qv::resource::IndexReadsExhausted&) {
        throw;
    } catch (const std::runtime_error& error) {
        std::cerr << error.what() << "\n";
        return false;
    }
    TiXmlElement* resources = document.FirstChildElement("resources");
    if (!resources) {
        std::cerr << index << " has no resources element\n";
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
            return refuse(index, qv::resource::missingIncludeText(include->Row(), included),
                          "the game cannot start without it");
        bool read = true;
        qv::resource::readIncluded(
            state.reading, [&] { read = readIndex(folder + "/" + included, state); },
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
        state.entries.push_back(PackEntry{typeName, entry->ValueStr(), identifier,
                                          qv::ogre::resolveCaseBlindPath(folder + "/" + path)});
    }
    if (TiXmlElement* localization = resources->FirstChildElement("localization"))
        if (const char* named = localization->GetText()) {
            if (!qv::resource::liesInGameFolder(state.gameFolder, folder, named))
                return refuse(index, qv::resource::outsideGameFolderText("localization file", named, state.gameFolder),
                              "the game does not read it");
            // Joined as the game joins it: a name from the root is read in
            // the index's folder too (fs::path's / would take the root).
            state.localizations.push_back(fs::path(folder + "/" + named));
        }
    state.reading.chain.pop_back();
    return true;
}

// The files of a folder location, relative to it: those at its top, and
// with recursive those of its subfolders too.
std::vector<fs::path> locationFiles(const fs::path& folder, bool recursive) {
    std::vector<fs::path> files;
    std::error_code error;
    const qv::platform::FolderPlacement placement(folder.string());
    auto add = [&](const fs::directory_entry& file) {
        if (!file.is_regular_file()) return;
        const fs::path name = file.path().lexically_relative(folder);
        // A file a link leads out of the folder is not the game's.
        if (placement.place(name.generic_string()) == qv::platform::Placement::Inside) files.push_back(name);
    };
    if (recursive) {
        for (const auto& file : fs::recursive_directory_iterator(folder, error)) add(file);
    } else {
        for (const auto& file : fs::directory_iterator(folder, error)) add(file);
    }
    return files;
}

// The localisation files are read from disk beside the index, one per
// language (texts.lua stands for texts_UK.lua, texts_FR.lua...): every
// variant of the first one named is copied next to the packed index, whose
// own localization element names it.
bool copyLocalization(const PackState& state, const fs::path& outFolder, std::string& element) {
    if (state.localizations.empty()) return true;
    const fs::path& named = state.localizations.front();
    const std::string stem = named.stem().string(), extension = named.extension().string();
    std::error_code error;
    // A variant a link leads out of the folder is not the game's, which does
    // not read it either.
    const qv::platform::FolderPlacement placement(named.parent_path().string());
    for (const auto& file : fs::directory_iterator(named.parent_path(), error)) {
        const std::string name = file.path().filename().string();
        const bool variant =
            name == named.filename().string() ||
            (name.size() > stem.size() + extension.size() + 1 && name.compare(0, stem.size() + 1, stem + "_") == 0 &&
             file.path().extension().string() == extension);
        if (!variant || !file.is_regular_file() || placement.place(name) != qv::platform::Placement::Inside) continue;
        fs::copy_file(file.path(), outFolder / name, fs::copy_options::overwrite_existing, error);
        if (error) {
            std::cerr << "cannot copy " << file.path() << " into " << outFolder << "\n";
            return false;
        }
    }
    element = "<localization>" + named.filename().string() + "</localization>";
    return true;
}

}  // namespace

int packIndex(const std::string& indexPath, const std::string& outPath) {
    fs::path index = indexPath, outFolder = outPath;
    PackState state;
    state.gameFolder = qv::resource::gameFolderOf(indexPath);
    if (!readIndex(indexPath, state)) return 1;
    ZipWriter zip;
    std::set<std::string> added;
    for (const auto& location : state.folders) {
        // Packed by their bare names, which the game's data uses: the game
        // finds a subfolder's file of a recursive location by it, the file
        // at the top first, then the one of the smallest path.
        std::map<std::string, fs::path> byName;
        for (const fs::path& file : locationFiles(location.first, location.second)) {
            const std::string name = file.filename().string();
            auto [it, inserted] = byName.emplace(name, file);
            if (!inserted && !it->second.parent_path().empty() &&
                (file.parent_path().empty() || file.generic_string() < it->second.generic_string()))
                it->second = file;
        }
        for (const auto& [name, file] : byName) {
            std::string bytes;
            if (added.insert(name).second && readFile((location.first / file).string(), bytes)) zip.add(name, bytes);
        }
    }
    // The last entry of an identifier wins, as when the index is read.
    std::map<std::string, const PackEntry*> latest;
    for (const PackEntry& entry : state.entries) latest[entry.identifier] = &entry;
    std::string entriesXml;
    for (const auto& [identifier, entry] : latest) {
        std::string bytes;
        if (!readFile(entry->description.string(), bytes)) {
            std::cerr << "cannot read " << entry->description << " for " << identifier << "\n";
            return 1;
        }
        zip.add(identifier + "." + entry->typeName, bytes);
        TiXmlElement element(entry->element);
        element.SetAttribute("identifier", identifier);
        element.SetAttribute("path", identifier + "." + entry->typeName);
        TiXmlPrinter printer;
        printer.SetStreamPrinting();
        element.Accept(&printer);
        entriesXml += printer.Str();
    }
    fs::create_directories(outFolder);
    std::string localization;
    if (!copyLocalization(state, outFolder, localization)) return 1;
    // The zips the plain index names are read by the packed game as by the
    // plain one: copied, at their place, and named after the game's own.
    std::string zipsXml;
    for (const PackZip& named : state.zips) {
        std::error_code error;
        const fs::path copy = outFolder / named.placed;
        fs::create_directories(copy.parent_path(), error);
        fs::copy_file(named.file, copy, fs::copy_options::overwrite_existing, error);
        if (error) {
            std::cerr << "cannot copy " << named.file << " into " << outFolder << "\n";
            return 1;
        }
        TiXmlElement element(named.kind);
        element.SetAttribute("type", "flat");
        element.LinkEndChild(new TiXmlText(named.placed));
        TiXmlPrinter printer;
        printer.SetStreamPrinting();
        element.Accept(&printer);
        zipsXml += printer.Str();
    }
    std::string indexXml = "<resources><ogre><Zip type=\"flat\">General.zip</Zip>" + zipsXml + "</ogre><quivrance>" +
                           entriesXml + "</quivrance>" + localization + "</resources>";
    if (!writeFile((outFolder / "General.zip").string(), scrambleBytes(zip.bytes())) ||
        !writeFile((outFolder / index.filename()).string(), scrambleBytes(indexXml))) {
        std::cerr << "cannot write into " << outFolder << "\n";
        return 1;
    }
    return 0;
}


}  // namespace qv::tools
