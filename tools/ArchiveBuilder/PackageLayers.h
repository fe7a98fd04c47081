#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "tools/ArchiveBuilder/ZipWriter.h"

namespace qv::tools {

// The zips of a packed game. The game's zip reader finds an entry by its
// file name alone, whatever its folder and letter case, so a zip holds each
// file name once: a file goes into the first zip that does not hold its name
// yet. Files added in the order the game finds them leave the first of each
// name in the first zip, which the game searches first; the others, which
// the plain game still reads (its scripts are parsed from every location,
// and a name with its folder, "b/dup.png", opens that very file), go into
// the zips after it, where OGRE's index of the recursive zips finds them by
// their path.
class PackageLayers {
public:
    // name: the entry's name, its folders included ("chars/hero.mesh").
    void add(const std::string& name, const std::string& bytes);
    std::size_t count() const { return packages.size(); }
    const ZipWriter& package(std::size_t layer) const { return packages[layer]; }
    // Where the packed index places a zip, beside it: "General.zip", then
    // "General2/General.zip"... so that each is read into the group
    // "General", also when groups are created on loading.
    static std::string placeOf(std::size_t layer);

private:
    std::vector<ZipWriter> packages;
    std::map<std::string, std::size_t> layersHolding;  // by zipNameKey: how many zips hold the name
};

// A name as the zip reader compares it: its file name without folders,
// ASCII letters in lower case.
std::string zipNameKey(const std::string& name);

}  // namespace qv::tools
