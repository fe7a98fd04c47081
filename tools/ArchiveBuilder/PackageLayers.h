#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/ArchiveBuilder/ZipWriter.h"

namespace qv::tools {

// The zips of a packed game. The game's zip reader finds an entry by its
// file name alone, whatever its folder and letter case, so a zip holds each
// file name once: a file goes into the first zip after the last that holds
// its name. Files added in the order the game finds them leave the first of each
// name in the first zip, which the game searches first; the others, which
// the plain game still reads (its scripts are parsed from every location,
// and a name with its folder, "b/dup.png", opens that very file), go into
// the zips after it, where OGRE's index of the recursive zips finds them by
// their path.
class PackageLayers {
public:
    // Where a file's bytes went.
    struct Placed {
        std::size_t layer = 0;
        std::size_t entry = 0;  // in that layer's zip
    };

    // name: the entry's name, its folders included ("chars/hero.mesh").
    Placed add(const std::string& name, const std::string& bytes);
    // The same of the file at path, read as a stream (ZipWriter::addFile);
    // nothing, and why, when it cannot be read or is too large.
    std::optional<Placed> addFile(const std::string& name, const std::string& path, std::string& why);
    // Another name of bytes placed before (a script the plain game reaches by
    // a link too, which it parses once): in the same zip, an entry
    // repeating those bytes (ZipWriter::addName), so that the game parses
    // them once there too. False, and
    // nothing added, when that zip cannot hold the name in its turn: it holds
    // the file name for other bytes, or the name's place comes after it (a
    // zip after it holds a file of the name met earlier).
    bool addName(const std::string& name, const Placed& bytes);
    std::size_t count() const { return packages.size(); }
    const ZipWriter& package(std::size_t layer) const { return packages[layer].zip; }
    // Where the packed index places a zip, beside it: "General.zip", then
    // "General2/General.zip"... so that each is read into the group
    // "General", also when groups are created on loading.
    static std::string placeOf(std::size_t layer);

private:
    std::optional<Placed> placed(const std::string& name,
                                 const std::function<std::optional<std::size_t>(ZipWriter&)>& added);

    struct Layer {
        ZipWriter zip;
        std::map<std::string, std::size_t> bytesOf;  // by zipNameKey: the entry whose bytes the name finds
    };
    std::vector<Layer> packages;
    // By zipNameKey: the first zip a file of the name may go into, the one
    // after the last that holds the name.
    std::map<std::string, std::size_t> firstFreeLayer;
};

// A name as the zip reader compares it: its file name without folders,
// ASCII letters in lower case.
std::string zipNameKey(const std::string& name);

}  // namespace qv::tools
