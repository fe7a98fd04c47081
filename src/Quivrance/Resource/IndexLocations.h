#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>

class TiXmlElement;

namespace qv::resource {

// Where the paths of a game's index files lead, as the game reads them; the
// archive tool packs by the same functions, so that a packed game reads
// what its plain game reads, and what the game refuses the tool refuses.

// The folder of an index file: its path up to its last slash of either
// kind, "." for a bare file name.
std::string indexFolderOf(const std::string& indexPath);

// The game's folder: that of the game's own index, found whatever its
// letter case, absolute, and with its links followed.
std::filesystem::path gameFolderOf(const std::string& indexPath);

// The game's data reads the game's files only: whether a path that an index
// in indexFolder names (a location, an include, a description, the
// localisation file) lies in the game's folder, by indexNameInGameFolder's
// rule below.
bool liesInGameFolder(const std::filesystem::path& gameFolder, const std::string& indexFolder,
                      const std::string& named);
// "the WHAT \"NAMED\" lies outside the game's folder GAMEFOLDER".
std::string outsideGameFolderText(const std::string& what, const std::string& named,
                                  const std::filesystem::path& gameFolder);

// An include's index file, found whatever its letter case and slashes, or
// an empty path when there is none; "line N: the include \"NAMED\" does not
// exist" is said of one that is not there, "... is a FIFO, not a file" of
// a FIFO, a device or a folder under its name.
std::filesystem::path includeFileOnDisk(const std::string& indexFolder, const std::string& named);
std::string missingIncludeText(int line, const std::string& indexFolder, const std::string& named);

// The locations (<ogre>) and the entries (<quivrance>) of an index are read
// from the list's first child on: when that is not an element (a comment
// before the first location), none is read. The first element read, or
// null.
TiXmlElement* firstListedElement(TiXmlElement* list);
// What is said of a list of elements of which that rule reads none: "line N:
// <ogre> begins with a comment: none of its elements is read (...)"; empty
// when the list has no element to lose.
std::string unreadListText(TiXmlElement* list);

// A folder location of an index (a <FileSystem> element, or any name read
// as one) names a folder relative to the index's own. One that is not there
// (a folder a build step makes, the step not run) would leave the game
// without its files in silence: the game says it once when it reads the
// index, and the archive tool refuses to pack it. An empty folder is a
// folder like any other. Both find the folder whatever its letter case and
// whichever slash separates its names, and the game reads it as the disk
// spells it, so that what the tool packs is what the plain game reads.
// A zip location (<Zip>, <Arc>) names its file exactly; one that cannot be
// read ends the game's start, as the tool's packing.

// The folder as the disk spells it, or an empty path when no folder has that
// name. An empty index folder is the working folder (an index given by its
// bare name).
std::filesystem::path locationFolderOnDisk(const std::string& indexFolder, const std::string& named);
// The file of a zip location, or an empty path when it names no file.
std::filesystem::path locationFileOnDisk(const std::string& indexFolder, const std::string& named);

// What is said of a location that is not there: "line N: the location
// folder \"NAMED\" does not exist", "line N: the location \"NAMED\" is not a
// folder" when something else has its name; for a zip location (kind "Zip"
// or "Arc"), "line N: the Zip location \"NAMED\" does not exist" or "... is
// not a file".
std::string missingLocationText(int line, const std::string& kind, const std::string& indexFolder,
                                const std::string& named);
// What is said of a zip location whose archive does not open: "line N: the
// Zip location \"NAMED\" cannot be read (REASON)", REASON being the archive's
// error without its closing full stop.
std::string unreadableLocationText(int line, const std::string& kind, const std::string& named, std::string reason);
// The same of any file of the index the game cannot read (an included index
// kept in a zip): "line N: the WHAT \"NAMED\" cannot be read (REASON)".
std::string unreadableFileText(int line, const std::string& what, const std::string& named, std::string reason);

// The locations the game's index files list, so that one listed again is
// read once: OGRE would add it again, parse every script of it once for
// each listing and search it for every name. A location is the same when it
// is of the same kind and recursion and lies on the same folder or file, its
// links followed, however it is spelled (letter case, slashes, "./", "a/../",
// another index file naming it). The first listing stands; the first repeat
// of a location is said, its further repeats are passed over without a word.
class ListedLocations {
public:
    struct Listing {
        bool repeated = false;
        // "line N: the location \"NAMED\" lists again that of line M of
        // INDEX; it is read once, however often it is listed" ("the Zip
        // location" for a zip); empty for a first listing and for repeats
        // of a location already said.
        std::string said;
    };
    // onDisk: the location's folder or file as the game reads it
    // (locationFolderOnDisk, locationFileOnDisk).
    Listing list(const std::string& kind, const std::filesystem::path& onDisk, bool recursive,
                 const std::string& indexPath, int line, const std::string& named);

private:
    struct First {
        std::string indexPath;
        int line = 0;
        bool repeatSaid = false;
    };
    std::map<std::string, First> listed;  // by kind, recursion and the path on disk
};

// A file or folder an index in indexFolder names (a location, an include, a
// localisation file or an entry's path) is joined to the index's folder, as
// locations are, and held to the game's folder by the one rule for the names
// data files choose (Platform/Files/ConfinedNames.h): a name that climbs
// above the game's folder, names a scheme or drive, or reaches a file or
// folder a symbolic link leads out of it, lies outside. The path below the
// game's folder ('/'-joined, as the disk spells it; empty for the game's
// folder itself), or nothing when the name lies outside.
std::optional<std::string> indexNameInGameFolder(const std::filesystem::path& gameFolder,
                                                 const std::string& indexFolder, const std::string& named);

}  // namespace qv::resource
