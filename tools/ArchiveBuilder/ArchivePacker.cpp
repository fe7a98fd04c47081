#include "tools/ArchiveBuilder/ArchivePacker.h"

#include <tinyxml.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

struct PackState {
    fs::path gameFolder;  // the folder of the index packed, which nothing it names may leave
    std::vector<PackEntry> entries;
    std::vector<std::pair<fs::path, bool>> folders;  // folder, recursive
    qv::resource::IndexReading reading;  // the index files being read
    std::vector<fs::path> localizations;  // the localisation file each index names
};

std::string plainText(std::string text) {
    if (text.compare(0, 10, "<resources") != 0) text = scrambleBytes(text);
    return text;
}

// The file an index names, as the plain game finds it (whatever its case
// and slashes) when it lies in the game's folder; one outside is said and
// left out, as the plain game leaves it out (IndexLocations.h).
std::optional<fs::path> inGameFolder(const PackState& state, const fs::path& index, const std::string& named,
                                     const std::string& what) {
    const std::string folder = index.has_parent_path() ? index.parent_path().string() : std::string(".");
    if (const auto inside = qv::resource::indexNameInGameFolder(state.gameFolder, folder, named))
        return state.gameFolder / *inside;
    std::cerr << index.string() << ": " << qv::resource::outsideGameFolderText(what, named, state.gameFolder) << "\n";
    return std::nullopt;
}

bool readIndex(const fs::path& index, PackState& state) {
    TiXmlDocument document;
    try {
        qv::resource::enterIndexFile(state.reading, fs::weakly_canonical(index).string(), index.string());
        std::string text;
        if (!readFile(index.string(), text)) {
            std::cerr << "cannot read " << index << "\n";
            return false;
        }
        qv::core::parseXml(document, plainText(text), index.string());
    } catch (const std::runtime_error& error) {
        std::cerr << error.what() << "\n";
        return false;
    }
    TiXmlElement* resources = document.FirstChildElement("resources");
    if (!resources) {
        std::cerr << index << " has no resources element\n";
        return false;
    }
    fs::path folder = index.parent_path();
    if (TiXmlElement* ogre = resources->FirstChildElement("ogre")) {
        for (TiXmlElement* location = ogre->FirstChildElement(); location; location = location->NextSiblingElement()) {
            std::string kind = location->ValueStr();
            if (kind == "Zip" || kind == "Arc" || !location->GetText()) continue;
            const std::string named = location->GetText();
            if (!inGameFolder(state, index, named, "location")) continue;
            const fs::path onDisk = qv::resource::locationFolderOnDisk(folder.string(), named);
            if (onDisk.empty()) {
                std::cerr << index.string() << ": "
                          << qv::resource::missingLocationText(location->Row(), folder.string(), named)
                          << "; nothing is packed (the packed game would lack its files)\n";
                return false;
            }
            const char* type = location->Attribute("type");
            state.folders.emplace_back(onDisk, type && std::string(type) == "recursive");
        }
    }
    for (TiXmlElement* include = resources->FirstChildElement("include"); include;
         include = include->NextSiblingElement("include")) {
        if (!include->GetText()) continue;
        const std::optional<fs::path> included = inGameFolder(state, index, include->GetText(), "include");
        if (included && !readIndex(*included, state)) return false;
    }
    if (TiXmlElement* quivrance = resources->FirstChildElement("quivrance")) {
        for (TiXmlElement* entry = quivrance->FirstChildElement(); entry; entry = entry->NextSiblingElement()) {
            const char* identifier = entry->Attribute("identifier");
            const char* path = entry->Attribute("path");
            std::string typeName = qv::resource::indexElementTypeName(entry->ValueStr());
            if (!identifier || !path || typeName.empty()) continue;
            const std::optional<fs::path> description =
                inGameFolder(state, index, path, std::string("path of ") + identifier);
            if (description) state.entries.push_back(PackEntry{typeName, entry->ValueStr(), identifier, *description});
        }
    }
    if (TiXmlElement* localization = resources->FirstChildElement("localization"))
        if (localization->GetText())
            if (const auto file = inGameFolder(state, index, localization->GetText(), "localization file"))
                state.localizations.push_back(*file);
    state.reading.chain.pop_back();
    return true;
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
    for (const auto& file : fs::directory_iterator(named.parent_path(), error)) {
        const std::string name = file.path().filename().string();
        const bool variant =
            name == named.filename().string() ||
            (name.size() > stem.size() + extension.size() + 1 && name.compare(0, stem.size() + 1, stem + "_") == 0 &&
             file.path().extension().string() == extension);
        if (!variant || !file.is_regular_file()) continue;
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
    state.gameFolder = qv::resource::gameFolderOfIndex(indexPath);
    if (!readIndex(index, state)) return 1;
    ZipWriter zip;
    std::set<std::string> added;
    for (const auto& location : state.folders) {
        const fs::path& folder = location.first;
        const bool recursive = location.second;
        const qv::platform::FolderPlacement placement(folder.string());
        std::error_code error;
        auto addFile = [&](const fs::directory_entry& file) {
            if (!file.is_regular_file()) return;
            // Its name in the folder, as the plain game lists it.
            std::string name = file.path().lexically_relative(folder).generic_string();
            // A file a link leads out of the folder is not the game's.
            if (placement.place(name) != qv::platform::Placement::Inside) return;
            std::string bytes;
            if (added.insert(name).second && readFile(file.path().string(), bytes)) zip.add(name, bytes);
        };
        if (recursive) {
            for (const auto& file : fs::recursive_directory_iterator(folder, error)) addFile(file);
        } else {
            for (const auto& file : fs::directory_iterator(folder, error)) addFile(file);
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
    std::string indexXml = "<resources><ogre><Zip type=\"flat\">General.zip</Zip></ogre><quivrance>" + entriesXml +
                           "</quivrance>" + localization + "</resources>";
    if (!writeFile((outFolder / "General.zip").string(), scrambleBytes(zip.bytes())) ||
        !writeFile((outFolder / index.filename()).string(), scrambleBytes(indexXml))) {
        std::cerr << "cannot write into " << outFolder << "\n";
        return 1;
    }
    return 0;
}


}  // namespace qv::tools
