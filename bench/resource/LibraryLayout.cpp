#include "bench/resource/LibraryLayout.h"

#include "tools/ArchiveBuilder/ZipWriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace qvbench {

namespace {
namespace fs = std::filesystem;

constexpr int kLibraryLocations = 12;  // of the library's own group; the even ones recursive
constexpr int kOtherGroups = 7;        // "General" and six more, of three locations each
constexpr int kFillerFiles = 12;       // in each folder of the other groups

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
}  // namespace

std::string layOutLibrary(const std::string& library, const std::string& root, LaidOutLibrary& laidOut) {
    try {
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(library))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        fs::create_directories(root);
        std::ofstream layout(root + "/layout.txt");
        auto addLocation = [&](const std::string& group, const fs::path& folder, bool recursive) {
            layout << group << " FileSystem " << (recursive ? "recursive " : "flat ") << folder.string() << "\n";
            ++laidOut.locations;
        };

        // The other groups first, as the game's own index lists its media before a level's: "General" and six
        // more, each over a flat folder, a recursive one three folders deep and a flat one holding some of the
        // library's non-script names (copies: the same bytes wherever the search finds them).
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
            const fs::path zipPath = base / "packed.zip";
            if (!qv::tools::writeFile(zipPath.string(), qv::tools::scrambleBytes(zip.bytes())) ||
                !qv::tools::writeFile(zipPath.string() + plainZipSuffix, zip.bytes()))
                return "the zip " + zipPath.string() + " could not be written";
            addLocation(name, base / "flat", false);
            addLocation(name, base / "deep", true);
            addLocation(name, base / "copies", false);
            layout << name << " Zip flat " << zipPath.string() << "\n";
            ++laidOut.locations;
            ++laidOut.zips;
            laidOut.folders += 1 + 1 + 3 + 9 + 1;
            ++laidOut.groups;
        }

        // The library over its own group's locations, each file in one of them.
        for (int location = 0; location < kLibraryLocations; ++location) {
            const fs::path folder = fs::path(root) / "Library" / ("loc" + std::to_string(location));
            fs::create_directories(folder);
            addLocation("Library", folder, location % 2 == 0);
            ++laidOut.folders;
        }
        ++laidOut.groups;
        for (size_t index = 0; index < files.size(); ++index) {
            const int location = int(index % kLibraryLocations);
            fs::path folder = fs::path(root) / "Library" / ("loc" + std::to_string(location));
            // A recursive location's scripts below, in folders of folders.
            if (location % 2 == 0 && isScript(files[index])) {
                folder = folder / ("s" + std::to_string(index % 3)) / ("t" + std::to_string(index % 2));
                if (!fs::exists(folder)) laidOut.folders += fs::exists(folder.parent_path()) ? 1 : 2;
                fs::create_directories(folder);
            }
            fs::copy_file(files[index], folder / files[index].filename());
        }
        laidOut.layoutFile = root + "/layout.txt";
        layout.close();
        return layout ? "" : "the layout file " + laidOut.layoutFile + " could not be written";
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

}  // namespace qvbench
