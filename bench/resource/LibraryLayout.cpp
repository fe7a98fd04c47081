#include "bench/resource/LibraryLayout.h"

#include "tools/ArchiveBuilder/ZipWriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace qvbench {

namespace {
namespace fs = std::filesystem;

constexpr int kLibraryLocations = 12;  // of the library's own index; the even ones recursive
constexpr int kOtherGroups = 7;        // "General" and six more, of three folders and a zip each
constexpr int kFillerFiles = 12;       // in each folder of the other groups
constexpr int kIncludedFromTop = 3;    // other groups' indexes the game's index includes; the third includes the rest

bool isScript(const fs::path& file) {
    static const std::vector<std::string> scripts = {".material", ".program",  ".compositor",
                                                     ".fontdef",  ".overlay", ".particle"};
    return std::find(scripts.begin(), scripts.end(), file.extension().string()) != scripts.end();
}

void writeFiller(const fs::path& folder, int count) {
    fs::create_directories(folder);
    for (int index = 0; index < count; ++index)
        std::ofstream(folder / ("filler_" + std::to_string(index) + ".txt")) << "filler " << index << "\n";
}

// One index file of the game and, alike, its sections of the resources.cfg.
class IndexFile {
public:
    explicit IndexFile(const fs::path& path) : path(path) {}

    // named: the location's path from the index's folder.
    void addFolder(const std::string& named, bool recursive) {
        locations += std::string("  <FileSystem type=\"") + (recursive ? "recursive" : "flat") + "\">" + named +
                     "</FileSystem>\n";
        // The game's folder locations are in the group named after the index's path.
        section(path.string()) += std::string(recursive ? recursiveFolderKey : "FileSystem") + "=" +
                                 (path.parent_path() / named).lexically_normal().string() + "\n";
    }
    void addZip(const std::string& named) {
        locations += "  <Zip>" + named + "</Zip>\n";
        section(fs::path(named).stem().string()) +=
            "Zip=" + (path.parent_path() / named).lexically_normal().string() + plainZipSuffix + "\n";
    }
    void include(const std::string& named) { includes += " <include>" + named + "</include>\n"; }

    bool write() const {
        fs::create_directories(path.parent_path());
        std::ofstream out(path);
        out << "<resources>\n <ogre>\n" << locations << " </ogre>\n" << includes << "</resources>\n";
        return bool(out);
    }

    // The sections, by group, in the order first listed.
    const std::vector<std::pair<std::string, std::string>>& sections() const { return config; }

private:
    std::string& section(const std::string& group) {
        auto found = std::find_if(config.begin(), config.end(), [&](const auto& each) { return each.first == group; });
        if (found != config.end()) return found->second;
        return config.emplace_back(group, std::string()).second;
    }

    fs::path path;
    std::string locations, includes;
    std::vector<std::pair<std::string, std::string>> config;  // a group's lines of the resources.cfg
};
}  // namespace

std::string layOutLibrary(const std::string& library, const std::string& root, LaidOutLibrary& laidOut) {
    try {
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(library))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        fs::create_directories(root);
        // The game's index lists "General"'s locations and includes the other groups' indexes, then the library's.
        std::vector<IndexFile> indexes;
        indexes.emplace_back(fs::path(root) / "index.xml");

        // The other groups first, as a game's index lists its media before a level's: "General" and six more,
        // each over a flat folder, a recursive one three folders deep and a flat one holding some of the
        // library's non-script names (copies: the same bytes wherever the search finds them), and a zip.
        for (int group = 0; group < kOtherGroups; ++group) {
            const std::string name = group == 0 ? "General" : "Other" + std::to_string(group);
            const fs::path base = fs::path(root) / name;
            writeFiller(base / "flat", kFillerFiles);
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) writeFiller(base / "deep" / ("a" + std::to_string(a)) / ("b" + std::to_string(b)), kFillerFiles);
            writeFiller(base / "copies", 2);
            for (size_t index = size_t(group); index < files.size(); index += 5)
                if (!isScript(files[index])) fs::copy_file(files[index], base / "copies" / files[index].filename());
            // A zip of filler at its top and in a folder, with some of the library's non-script names too.
            qv::tools::ZipWriter zip;
            for (int index = 0; index < kFillerFiles; ++index) {
                const std::string text = "zipped filler " + std::to_string(index) + "\n";
                zip.add("zipped_" + std::to_string(index) + ".txt", text);
                zip.add("inner/zipped_" + std::to_string(index) + ".txt", text);
            }
            for (size_t index = size_t(group) + 2; index < files.size(); index += 7) {
                if (isScript(files[index])) continue;
                std::ifstream in(files[index], std::ios::binary);
                zip.add(files[index].filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
            }
            // Named after the group: a zip location's group is its file's name.
            const fs::path zipPath = base / (name + ".zip");
            if (!qv::tools::writeFile(zipPath.string(), qv::tools::scrambleBytes(zip.bytes())) ||
                !qv::tools::writeFile(zipPath.string() + plainZipSuffix, zip.bytes()))
                return "the zip " + zipPath.string() + " could not be written";
            // "General"'s in the game's index itself, the others' in an index of their own, which the game's
            // index includes, but for the last ones, which the one before them includes, from its folder.
            if (group != 0) {
                // Its path as the game spells it, the including index's folder and the include joined: the
                // group of its folder locations is named so.
                if (group <= kIncludedFromTop) {
                    indexes.front().include(name + "/index.xml");
                    indexes.emplace_back(base / "index.xml");
                } else {
                    indexes[kIncludedFromTop].include("../" + name + "/index.xml");
                    indexes.emplace_back(fs::path(root) / ("Other" + std::to_string(kIncludedFromTop)) / ".." / name /
                                         "index.xml");
                }
            }
            IndexFile& index = indexes.back();
            const std::string prefix = group == 0 ? name + "/" : "";
            index.addFolder(prefix + "flat", false);
            index.addFolder(prefix + "deep", true);
            index.addFolder(prefix + "copies", false);
            index.addZip(prefix + name + ".zip");
            laidOut.locations += 4;
            ++laidOut.zips;
            laidOut.folders += 1 + 1 + 3 + 9 + 1;
            laidOut.groups += 2;  // the zip's and the index's
        }

        // The library over its own locations, each file in one of them, listed by an index of its own (OGRE
        // alone finds a program's source in the program's group alone: one group).
        const fs::path libraryRoot = fs::path(root) / "Library";
        indexes.front().include("Library/index.xml");
        indexes.emplace_back(libraryRoot / "index.xml");
        ++laidOut.groups;
        for (int location = 0; location < kLibraryLocations; ++location) {
            const std::string name = "loc" + std::to_string(location);
            fs::create_directories(libraryRoot / name);
            indexes.back().addFolder(name, location % 2 == 0);
            ++laidOut.locations;
            ++laidOut.folders;
        }
        for (size_t index = 0; index < files.size(); ++index) {
            const int location = int(index % kLibraryLocations);
            fs::path folder = libraryRoot / ("loc" + std::to_string(location));
            // A recursive location's scripts below, in folders of folders.
            if (location % 2 == 0 && isScript(files[index])) {
                folder = folder / ("s" + std::to_string(index % 3)) / ("t" + std::to_string(index % 2));
                if (!fs::exists(folder)) laidOut.folders += fs::exists(folder.parent_path()) ? 1 : 2;
                fs::create_directories(folder);
            }
            fs::copy_file(files[index], folder / files[index].filename());
        }

        laidOut.indexFile = (fs::path(root) / "index.xml").string();
        laidOut.configFile = root + "/resources.cfg";
        std::ofstream config(laidOut.configFile);
        config << "# The library's locations as OGRE's samples list theirs: a section a resource group\n";
        for (const IndexFile& index : indexes) {
            if (!index.write()) return "an index file below " + root + " could not be written";
            ++laidOut.indexFiles;
            for (const auto& [group, lines] : index.sections()) config << "[" << group << "]\n" << lines;
        }
        config.close();
        return config ? "" : "the resources.cfg " + laidOut.configFile + " could not be written";
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

}  // namespace qvbench
