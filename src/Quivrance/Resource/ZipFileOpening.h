#pragma once
// The game's zips (its index's <Zip> locations, an index kept in a zip, a
// package's own zip) are opened once where their name leads at the open,
// judged by the confinement rule (Platform/Files/ConfinedFiles.h), and read
// through that descriptor: zziplib is handed the descriptor, never a name.
// OGRE makes a zip archive from a location's name alone, so whoever holds the
// name to a folder (the index reader to the game's folder, a package to the
// folder the game runs in) places it first; a name placed nowhere (a tool's,
// a test's zip) is held to its own folder.
//
// A zip closed to make room (ZipArchive keeps few open) is opened again the
// same way, and must be the very file whose directory was read: the same
// device and inode, size and modification time as at its first open. Another
// file there (a zip written over it by another name, a link swapped in) or
// its bytes written anew is refused, so that the directory read from one file
// never reads the bytes of another; a change of its metadata alone (a chmod,
// a hard link made to it, its access time set) reads on.

#include <sys/stat.h>

#include <memory>
#include <string>

#include "Platform/Files/ConfinedFiles.h"
#include "Platform/Files/OwnedDescriptor.h"

namespace qv::resource {

// Where a zip is opened from.
struct ZipPlace {
    std::shared_ptr<const qv::platform::ConfinedFolder> folder;
    std::string folderName;  // the folder as messages name it
    std::string path;        // below it, '/'-joined
};

// The place of the zip OGRE will load under archiveName (the location's
// name as it is given to OGRE), replacing an earlier one.
void placeZip(const std::string& archiveName, ZipPlace place);
// The place given, or the name's own folder and file name.
ZipPlace zipPlaceOf(const std::string& archiveName);

// The file one zip archive reads.
class ZipFile {
public:
    struct Opened {
        enum class Refusal { None, Missing, Outside, NotAFile, Changed };
        qv::platform::OwnedDescriptor descriptor;  // read-only, when opened
        Refusal refusal = Refusal::None;
        std::string reason;  // what is said of a refusal: "there is no such file"...
    };

    explicit ZipFile(ZipPlace place);

    // The first open: what it opens is the file the archive reads from then on.
    Opened open();
    // Opened again where the name leads now: refused (Changed) when it is
    // not the file of the first open, saying what differs.
    Opened reopen() const;

    // The file as the first open found it.
    const struct stat& status() const { return first; }

private:
    Opened opened() const;

    ZipPlace place;
    struct stat first {};
};

}  // namespace qv::resource
