#pragma once
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "tools/ArchiveBuilder/ZipWriter.h"

namespace qv::tools {

// The zips of a packed game. The game's zip reader finds an entry by its
// file name alone, whatever its folder and letter case, so a zip holds each
// file name once: a file goes into the first zip that does not hold its name
// yet. Files added in the order the game finds them leave the first of each
// name in the first zip, which the game searches first; the others, which
// the plain game still reads (its scripts are parsed from every location),
// go into the zips after it.
class PackageLayers {
public:
    void add(const std::string& fileName, const std::string& bytes);
    std::size_t count() const { return packages.size(); }
    const ZipWriter& package(std::size_t layer) const { return packages[layer]; }
    // Where the packed index places a zip, beside it: "General.zip", then
    // "General2/General.zip"... so that each is read into the group
    // "General", also when groups are created on loading.
    static std::string placeOf(std::size_t layer);

private:
    std::vector<ZipWriter> packages;
    std::vector<std::set<std::string>> names;  // the file names of each zip, in lower case
};

// A file name as the zip reader compares it: ASCII letters in lower case.
std::string zipNameKey(const std::string& fileName);

}  // namespace qv::tools
